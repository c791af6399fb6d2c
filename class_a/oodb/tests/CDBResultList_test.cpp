#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {
class ResultList : public ::testing::Test {
protected:
    ResultList() {
        for (auto& record : records)
            record = CDBResultPtr(prototype.newClone(0));
        for (const auto& record : records)
            three.push_back(record);
    }

    std::vector<int32_t> counts() const {
        std::vector<int32_t> result;
        for (const auto& record : records)
            result.push_back(record->refCount());
        return result;
    }

    CDBResultPrototype prototype{"hosts", nullptr};
    CDBResultPtr records[3];
    CDBResultList three;
};

using Counts = std::vector<int32_t>;
} // namespace

TEST_F(ResultList, EveryNewListHasRoomForAThousand) {
    const CDBResultList empty;
    const CDBResultList copied(empty);
    const CDBResultList copiedFull(three);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_FALSE(empty.flag());
    EXPECT_GE(empty.capacity(), 1000);
    EXPECT_GE(copied.capacity(), 1000);
    EXPECT_GE(copiedFull.capacity(), 1000);
}

TEST_F(ResultList, CopiesHoldTheirOwnReferences) {
    EXPECT_EQ(counts(), (Counts{2, 2, 2}));
    three.setFlag(true);
    {
        const CDBResultList copy(three);
        EXPECT_EQ(counts(), (Counts{3, 3, 3}));
        EXPECT_TRUE(copy.flag());
        EXPECT_EQ(copy.at(1), records[1]);
    }
    EXPECT_EQ(counts(), (Counts{2, 2, 2}));

    CDBResultList assigned;
    assigned.push_back(records[0].get());
    assigned = three;
    EXPECT_EQ(counts(), (Counts{3, 3, 3}));
    assigned = assigned;
    EXPECT_EQ(assigned.size(), 3);
    assigned = CDBResultList();
    EXPECT_EQ(counts(), (Counts{2, 2, 2}));
    EXPECT_FALSE(assigned.flag());
}

TEST_F(ResultList, AppendTakesTheOthersRecordsAndFlagButNotItsOwn) {
    three.append(three);
    EXPECT_EQ(three.size(), 3);
    EXPECT_FALSE(three.flag());

    CDBResultList other;
    other.push_back(records[2]);
    other.setFlag(true);
    three.append(other);
    EXPECT_EQ(three.size(), 4);
    EXPECT_EQ(three.at(3), records[2]);
    EXPECT_TRUE(three.flag());
    other.setFlag(false);
    three.append(three);
    EXPECT_TRUE(three.flag());
}

TEST_F(ResultList, ErasingReleasesAndMovesUp) {
    three.eraseAt(three.size());
    three.eraseAt(-1);
    EXPECT_EQ(three.size(), 3);

    three.eraseAt(0);
    EXPECT_EQ(three.size(), 2);
    EXPECT_EQ(three.at(0), records[1]);
    EXPECT_EQ(counts(), (Counts{1, 2, 2}));
    EXPECT_FALSE(three.contains(records[0]));
    EXPECT_TRUE(three.contains(records[2]));

    three.erase(three.begin(), three.begin() + 1);
    EXPECT_EQ(three.at(0), records[2]);
    EXPECT_EQ(counts(), (Counts{1, 1, 2}));
}

TEST_F(ResultList, ClearKeepsTheFlagAndTheRoom) {
    three.setFlag(true);
    three.clear();
    EXPECT_EQ(three.size(), 0);
    EXPECT_TRUE(three.flag());
    EXPECT_GE(three.capacity(), 1000);
    EXPECT_EQ(counts(), (Counts{1, 1, 1}));
}

// A thread's dropped lists lend their room to its next ones: whatever a list held before, a new one is
// empty with room for a thousand, a larger one keeps its own room, and every reference goes. Records
// belong to one thread, so each thread has its own.
TEST(ResultLists, ListsMadeAgainAfterOthersWereDroppedStartEmptyWithTheirRoom) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            CDBResultPrototype prototype{"hosts", nullptr};
            const CDBResultPtr record(prototype.newClone(0));
            for (int round = 0; round < 50; ++round) {
                {
                    CDBResultList full;
                    for (int i = 0; i < 1500; ++i)
                        full.push_back(record);
                    const CDBResultList copy(full);
                    EXPECT_GE(copy.capacity(), 1500);
                    CDBResultList one;
                    one.push_back(record);
                }
                const CDBResultList fresh;
                EXPECT_TRUE(fresh.empty());
                EXPECT_EQ(fresh.capacity(), 1000);
                CDBResultList one;
                one.push_back(record);
                const CDBResultList copy(one);
                EXPECT_EQ(copy.size(), 1);
                EXPECT_GE(copy.capacity(), 1000);
                EXPECT_EQ(record->refCount(), 3);
            }
            EXPECT_EQ(record->refCount(), 1);
        });
    for (std::thread& thread : threads)
        thread.join();
}
