#include "extended/CMemTrack.h"

#include <gtest/gtest.h>

TEST(CMemTrack, OffAndEmptyWhateverTheSwitchSays) {
    for (bool on : {true, false}) {
        CMemTrack::setTracking(on);
        EXPECT_FALSE(CMemTrack::isTracking());
        EXPECT_TRUE(CMemTrack::allocations().empty());
        EXPECT_TRUE(CMemTrack::untracked().empty());
        EXPECT_TRUE(CMemTrack::totals().empty());
    }
    EXPECT_EQ(CMemTrack::toText(CMemTrack::allocations()), "");
    EXPECT_EQ(CMemTrack::toText(CMemTrack::untracked()), "");
    EXPECT_EQ(CMemTrack::toText(CMemTrack::totals()), "");
}

TEST(CMemTrack, EntriesAndTheirText) {
    CMemTrack::CEntry entry;
    EXPECT_EQ(entry.allocationAddress(), 0u);
    EXPECT_EQ(entry.typeName(), "");
    EXPECT_EQ(entry.taskIndex(), 0xFFFFFFFFu);
    entry.add();
    entry.add();
    entry.remove();
    EXPECT_EQ(entry.totalCount(), 2);
    EXPECT_EQ(entry.currentCount(), 1);

    entry.setTypeName("CState");
    entry.setAllocationAddress(0x1f0);
    entry.setTaskIndex(3);
    EXPECT_EQ(CMemTrack::toText(CMemTrack::totals_t{{"CState", entry}, {"A", CMemTrack::CEntry()}}),
              "A:0,0\nCState:2,1\n");
    EXPECT_EQ(CMemTrack::toText(CMemTrack::untracked_t{entry, entry}), "0x1f0:3:CState\n0x1f0:3:CState\n");
    EXPECT_EQ(CMemTrack::toText(CMemTrack::allocations_t{{0x1f0, entry}}), "0x1f0:3:CState\n");
}
