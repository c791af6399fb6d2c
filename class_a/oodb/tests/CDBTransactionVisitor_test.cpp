#include "oodb/CDBDataPtr.h"
#include "oodb/CDBForeignKeyValue.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBTransactionVisitor.h"
#include "record_fakes.h"
#include "table_fakes.h"
#include "test_support/hlx_test.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace oodb_test;

namespace {

// A prototype of table "hosts" whose pool the tests fill, and a visitor to walk it.
class VisitorWalk : public ::testing::Test {
protected:
    // Records under the keys, each held by the pool alone.
    std::vector<CDBResultClone*> pooled(const std::vector<int32_t>& keys) {
        std::vector<CDBResultClone*> records;
        for (int32_t key : keys) {
            CDBResultClone* record = prototype.newClone(0);
            prototype.store(key, record);
            records.push_back(record);
        }
        return records;
    }
    // The keys of the records that first and the following nexts hand out.
    std::vector<uint32_t> walk() {
        std::vector<uint32_t> keys;
        for (CDBResultClone* record = visitor.first(true, &prototype); record != nullptr; record = visitor.next(true))
            keys.push_back(record->pk());
        return keys;
    }

    CDBResultPrototype prototype{"hosts", nullptr};
    CFakeVisitor visitor;
};

// A list that counts its destruction.
struct CListWatch {
    int destroyed = 0;
    CDBResultList* newList(CDBResultPrototype& prototype) {
        auto* list = new CDBResultList();
        list->push_back(new CCountedRecord(&prototype, destroyed));
        return list;
    }
};

} // namespace

TEST_F(VisitorWalk, AnEmptyPoolGivesNothingAndCountsNothing) {
    EXPECT_EQ(visitor.first(true, &prototype), nullptr);
    EXPECT_EQ(visitor.count(), 0);
    EXPECT_EQ(visitor.visitedPrototype(), &prototype);
    EXPECT_EQ(visitor.next(true), nullptr);
    EXPECT_EQ(visitor.next(true), nullptr);
}

TEST_F(VisitorWalk, TheWalkGoesOverThePoolInKeyOrderAndCountsItsSteps) {
    const std::vector<CDBResultClone*> records = pooled({30, 10, 20});
    EXPECT_EQ(visitor.first(true, &prototype), records[1]);
    EXPECT_EQ(visitor.count(), 0);
    EXPECT_EQ(visitor.next(true), records[2]);
    EXPECT_EQ(visitor.next(true), records[0]);
    EXPECT_EQ(visitor.next(true), nullptr);
    EXPECT_EQ(visitor.count(), 3);
    EXPECT_EQ(visitor.next(true), nullptr);

    // Without fetch nothing is handed out, though the walk moves on.
    EXPECT_EQ(visitor.first(false, &prototype), nullptr);
    visitor.setCount(0);
    EXPECT_EQ(visitor.next(false), nullptr);
    EXPECT_EQ(visitor.next(true), records[0]);
    EXPECT_EQ(visitor.count(), 2);
}

TEST_F(VisitorWalk, TheRecordLimitEndsTheWalk) {
    const std::vector<CDBResultClone*> records = pooled({1, 2, 3, 4});
    visitor.setRecordLimit(2);
    EXPECT_EQ(visitor.first(true, &prototype), records[0]);
    EXPECT_EQ(visitor.next(true), records[1]);
    EXPECT_EQ(visitor.next(true), nullptr);
    EXPECT_EQ(visitor.count(), 2);
}

TEST_F(VisitorWalk, WithTheSkipFlagRecordsMarkedAtTheTablesEndArePassedOver) {
    const std::vector<CDBResultClone*> records = pooled({1, 2, 3, 4, 5});
    for (CDBResultClone* marked : {records[0], records[1], records[3], records[4]})
        marked->setEndOfTable(true);
    EXPECT_TRUE(prototype.skipFlag());
    // The first record is handed out whatever its marks; marked ones after it are passed over, also
    // as the last ones.
    EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(visitor.count(), 2);

    // The visitor's copy of the flag changes the walk, the prototype's stays.
    EXPECT_EQ(visitor.first(true, &prototype), records[0]);
    visitor.setSkipFlag(false);
    EXPECT_EQ(visitor.next(true), records[1]);
    EXPECT_EQ(visitor.next(true), records[2]);
    EXPECT_EQ(visitor.next(true), records[3]);
    EXPECT_TRUE(prototype.skipFlag());
    EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 3}));

    // The prototype's flag cleared: each new walk takes it.
    prototype.setSkipFlag(false);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(prototype.poolIterator().skips());

    // A default iterator stands nowhere and stays there.
    CDBResultPrototype::CPoolIterator nowhere;
    EXPECT_TRUE(nowhere.atEnd());
    nowhere.advance();
    EXPECT_EQ(nowhere.record(), nullptr);
}

TEST_F(VisitorWalk, ARecordLetGoDuringItsVisitLeavesTheWalkIntact) {
    int destroyed = 0;
    std::vector<CDBResultPtr> holders;
    for (int32_t key : {1, 2, 3}) {
        bool created = false;
        holders.push_back(prototype.adopt(key, new CCountedRecord(&prototype, destroyed), created));
        ASSERT_TRUE(created);
    }
    CDBResultClone* first = visitor.first(true, &prototype);
    EXPECT_EQ(first->pk(), 1u);
    CDBResultClone* second = visitor.next(true);
    ASSERT_EQ(second->pk(), 2u);
    // The second record's last outside holder lets it go while the walk stands on it.
    holders[1].release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(second->get("PK"), "2");
    CDBResultClone* third = visitor.next(true);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->pk(), 3u);
    // Once the walk moved on, the record went, and the pool with it.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(prototype.poolSize(), 2);
    EXPECT_EQ(visitor.next(true), nullptr);

    // Let go at the last record, the walk still ends.
    visitor.first(true, &prototype);
    visitor.next(true);
    holders[2].release();
    EXPECT_EQ(visitor.next(true), nullptr);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(prototype.poolSize(), 1);
}

TEST_F(VisitorWalk, SomeModesMayAlwaysProceedTheOthersOnlyOverAnEmptyPool) {
    for (int32_t mode = 0; mode <= 10; ++mode) {
        visitor.setMode(mode);
        EXPECT_TRUE(visitor.mayProceed(&prototype)) << mode;
    }
    pooled({1});
    const std::vector<int32_t> always = {0, 3, 6, 7, 9};
    for (int32_t mode = 0; mode <= 10; ++mode) {
        visitor.setMode(mode);
        const bool expected = std::find(always.begin(), always.end(), mode) != always.end();
        EXPECT_EQ(visitor.mayProceed(&prototype), expected) << mode;
    }
}

TEST_F(VisitorWalk, ANewResultListDeletesThePreviousOneOnce) {
    CListWatch watch;
    CDBResultList* first = watch.newList(prototype);
    visitor.setResultList(first);
    EXPECT_EQ(visitor.resultList(), first);
    visitor.setResultList(first);
    EXPECT_EQ(watch.destroyed, 0);
    visitor.setResultList(watch.newList(prototype));
    EXPECT_EQ(watch.destroyed, 1);
    visitor.clearResultList();
    EXPECT_EQ(watch.destroyed, 2);
    EXPECT_TRUE(visitor.resultList()->empty());

    {
        CFakeVisitor owner;
        owner.setResultList(watch.newList(prototype));
        EXPECT_EQ(watch.destroyed, 2);
    }
    EXPECT_EQ(watch.destroyed, 3);
    visitor.setResultList(nullptr);
    visitor.clearResultList();
    EXPECT_EQ(visitor.resultList(), nullptr);
}

TEST_F(VisitorWalk, AdoptedRecordsJoinThePoolUnlessTheirKeyIsTaken) {
    const std::vector<CDBResultClone*> records = pooled({5});
    CDBResultList found;
    CDBResultClone* same = prototype.newClone(0);
    same->setPk(5);
    CDBResultClone* other = prototype.newClone(0);
    other->setPk(6);
    found.push_back(same);
    found.push_back(other);
    visitor.adoptRecords(found, &prototype);
    EXPECT_EQ(prototype.poolSize(), 2);
    EXPECT_EQ(prototype.findRaw(5), records[0]);
    EXPECT_EQ(prototype.findRaw(6), other);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{5, 6}));
}

TEST_F(VisitorWalk, TheStateGoesToEachEntrysRecordAndItsForeignKeys) {
    const std::vector<CDBResultClone*> records = pooled({1, 2});
    const CDBForeignKeyClassMap classes = classesAB();
    for (CDBResultClone* record : records) {
        record->foreignKeys().fill(*record, classes);
        record->setStateNoted(true);
        visitor.append(record);
    }
    visitor.append(nullptr);
    visitor.applyState(4, visitor.entries());
    for (CDBResultClone* record : records) {
        EXPECT_TRUE(record->stateFlag());
        EXPECT_FALSE(record->isStateNoted());
        EXPECT_TRUE(record->foreignKeys().find("A").isStale());
        EXPECT_TRUE(record->foreignKeys().find("B").isStale());
    }
    visitor.applyState(0, visitor.entries());
    for (CDBResultClone* record : records) {
        EXPECT_FALSE(record->stateFlag());
        EXPECT_FALSE(record->foreignKeys().find("A").isStale());
        EXPECT_FALSE(record->foreignKeys().find("B").isStale());
    }

    for (CDBResultClone* record : records)
        record->setEndOfTable(true);
    visitor.clearEndMarks(visitor.entries());
    for (CDBResultClone* record : records)
        EXPECT_FALSE(record->isEndOfTable());
    visitor.clearList();
    EXPECT_TRUE(visitor.entries().empty());
}

TEST_F(VisitorWalk, ARecordWithoutATableHasNoTableToClaimOrRead) {
    const std::vector<CDBResultClone*> records = pooled({1});
    visitor.claimTable(records[0]);
    visitor.claimTable(nullptr);
    EXPECT_EQ(visitor.releaseTable(records[0]), nullptr);
    EXPECT_EQ(visitor.releaseTable(nullptr), nullptr);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { visitor.readRecord(static_cast<CDBResultClone*>(nullptr), nullptr); },
             [&] { visitor.writeRecord(nullptr, nullptr); }, [&] { visitor.readRecord(records[0], nullptr); },
             [&] { visitor.writeRecord(records[0], nullptr); }}) {
        hlx::CException e = hlx::test::caught(call);
        EXPECT_EQ(e.message().text(), "Cannot dereference pointer.");
        EXPECT_EQ(e.reason().text(), "Pointee is null.");
    }
}

TEST(VisitorTable, ClaimingARecordsTableMarksTheCallingThreadAsItsOwner) {
    CTableHarness harness("hosts");
    CFakeAccessor& accessor = *harness.accessor;
    const CDBTypeStringMap fields{hlx::CStringMap("PK=[__DB_TYPE_LONG__]")};
    accessor.describe(fields, fields);
    accessor.registerThread(fields, harness.session.get());
    CDBResultPrototype prototype("hosts", harness.session.get());
    prototype.setDataPtr(CDBDataPtr(&accessor, true, nullptr));
    const CDBResultPtr record(prototype.newClone(0));
    ASSERT_EQ(record->dataPtr()->accessor(), &accessor);

    CFakeVisitor visitor;
    EXPECT_FALSE(accessor.isOwnerThread());
    visitor.claimTable(record.get());
    EXPECT_TRUE(accessor.isOwnerThread());
    std::thread([&] { EXPECT_FALSE(accessor.isOwnerThread()); }).join();
    EXPECT_EQ(visitor.releaseTable(record.get()), &accessor);
    EXPECT_FALSE(accessor.isOwnerThread());
    accessor.deregisterThread();
}
