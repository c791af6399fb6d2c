/*
 * Tests the set that keeps descriptors in read, write and exception groups. Masks are first folded
 * into those groups, then added, set, cleared or just read, and the handle's previous groups are
 * returned. Other tests cover the order within a group, moving a handle between sets, and copying.
 * The last one uses two threads to show that the lock belongs to each set, is recursive and is not
 * carried over by a copy.
 */
#include "ace_ext/CReactorHandleSet.h"
#include "reactor_test_support.h"
#include "test_support/hlx_test.h"

#include <ace/Reactor.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace hlx;
using namespace hlx::test::masks;

TEST(ReactorHandleSet, ApplyMaskActsOnTheNamedGroupsAndReturnsTheOldBits) {
    // A folds into R, and C into all three groups, so clearing C from R | W | E leaves 0.
    // DONT_CALL and TIMER_MASK name no group and change nothing. GET_MASK ignores its mask
    // argument: asked with W, it still returns R | E.
    struct {
        uint32_t before;
        int operation;
        uint32_t mask;
        uint32_t after;
    } cases[] = {
        {0, ACE_Reactor::ADD_MASK, R, R},
        {0, ACE_Reactor::ADD_MASK, A, R},
        {0, ACE_Reactor::ADD_MASK, C, R | W | E},
        {R, ACE_Reactor::ADD_MASK, W | E, R | W | E},
        {R | W | E, ACE_Reactor::SET_MASK, R, R},
        {R | W, ACE_Reactor::SET_MASK, E, E},
        {0, ACE_Reactor::SET_MASK, C, R | W | E},
        {R | W | E, ACE_Reactor::CLR_MASK, W, R | E},
        {R | W | E, ACE_Reactor::CLR_MASK, C, 0},
        {R | W, ACE_Reactor::CLR_MASK, ACE_Event_Handler::ALL_EVENTS_MASK, 0},
        {R | E, ACE_Reactor::GET_MASK, W, R | E},
        {R, ACE_Reactor::ADD_MASK, ACE_Event_Handler::DONT_CALL | ACE_Event_Handler::TIMER_MASK, R},
    };
    for (const auto& c : cases) {
        CReactorHandleSet set;
        set.applyMask(ACE_Reactor::SET_MASK, c.before, 7);
        EXPECT_EQ(set.applyMask(c.operation, c.mask, 7), c.before) << c.operation << " " << c.mask;
        EXPECT_EQ(set.getMask(7), c.after) << c.operation << " " << c.mask;
    }
}

TEST(ReactorHandleSet, RefusesUnknownMasksAndOperations) {
    CReactorHandleSet set;
    CException e = test::caught([&] { set.applyMask(5, R, 3); });
    EXPECT_EQ(e.message().format(), "Failed to apply reactor mask.");
    EXPECT_EQ(e.reason().format(), "Invalid mask.");
    EXPECT_EQ(e.where(), "CReactorHandleSet::applyMask");
    EXPECT_EQ(e.module(), "ace_ext");
    // A wait group is chosen by exactly one group bit. 0 names none, 3 is read and write together,
    // and 8 is accept, which is not folded into read here as applyMask does.
    for (uint32_t mask : {0u, 3u, 8u}) {
        e = test::caught([&] { set.getWaitObjects(mask); });
        EXPECT_EQ(e.message().format(), "Failed to get reactor wait objects.");
        EXPECT_EQ(e.reason().format(), "Invalid mask.");
    }
    EXPECT_EQ(&set.getWaitObjects(W), &set.getWaitObjects(W));
}

TEST(ReactorHandleSet, GroupsKeepTheOrderOfAdditionAndAnyDescriptorValue) {
    CReactorHandleSet set;
    // The second 3 neither moves nor repeats the first one, and clearing 5000 closes the gap,
    // which leaves 9, 3, 20000, 4. The large values lie beyond the usual 1024 of an fd_set.
    for (ACE_HANDLE h : {9, 3, 5000, 20000, 3, 4})
        set.applyMask(ACE_Reactor::ADD_MASK, R, h);
    set.applyMask(ACE_Reactor::CLR_MASK, R, 5000);
    EXPECT_EQ(set.getWaitObjects(R).handles(), (std::vector<ACE_HANDLE>{9, 3, 20000, 4}));
    EXPECT_TRUE(set.getWaitObjects(R).isSet(20000));
    EXPECT_FALSE(set.getWaitObjects(R).isSet(5000));
    EXPECT_FALSE(set.isSet(-1));
    EXPECT_EQ(set.count(), 4u);

    CReactorHandleSet copy;
    copy.copyFrom(set);
    EXPECT_EQ(copy.getWaitObjects(R).handles(), set.getWaitObjects(R).handles());
    set.reset();
    EXPECT_EQ(set.count(), 0u);
    EXPECT_FALSE(set.isSet(20000));
    EXPECT_EQ(copy.count(), 4u);
}

TEST(ReactorHandleSet, MoveHandleTakesOnlyWhatTheOtherSetHolds) {
    CReactorHandleSet wait, suspend;
    wait.applyMask(ACE_Reactor::ADD_MASK, R | W, 4);
    wait.applyMask(ACE_Reactor::ADD_MASK, E, 5);
    // Called on the receiving set, with the source as argument. Handle 4 arrives with both its
    // groups and leaves the source; handle 6, which the source lacks, is ignored without an error.
    suspend.moveHandle(4, wait);
    EXPECT_EQ(suspend.getMask(4), R | W);
    EXPECT_EQ(wait.getMask(4), 0u);
    suspend.moveHandle(6, wait);
    EXPECT_EQ(suspend.getMask(6), 0u);
    EXPECT_EQ(wait.getMask(5), E);
}

TEST(ReactorHandleSet, HasMaskNeedsEveryNamedGroup) {
    CReactorHandleSet set;
    set.applyMask(ACE_Reactor::ADD_MASK, R, 4);
    EXPECT_TRUE(set.hasMask(R, 4));
    EXPECT_TRUE(set.hasMask(A, 4));
    EXPECT_FALSE(set.hasMask(R | W, 4));
    // TIMER_MASK names no group, so there is no group that could be missing and the answer is
    // true.
    EXPECT_TRUE(set.hasMask(ACE_Event_Handler::TIMER_MASK, 4));
    EXPECT_FALSE(set.hasMask(R, 5));
}

TEST(ReactorHandleSet, CopiesTakeTheGroupsAndKeepTheirOwnLock) {
    CReactorHandleSet original;
    original.applyMask(ACE_Reactor::ADD_MASK, R | W, 5);
    original.lock();
    original.lock();
    std::atomic<bool> copiesFree{false};
    std::atomic<bool> copiesHoldTheGroups{false};
    std::atomic<bool> originalTaken{false};
    std::thread other([&] {
        // Both copies are made while the main thread holds the original's lock. If copying waited
        // for that lock, this thread would block here and the main thread would spin forever on
        // copiesFree.
        CReactorHandleSet copy(original);
        CReactorHandleSet target;
        target.copyFrom(original);
        copy.lock();
        target.lock();
        copy.unlock();
        target.unlock();
        copiesHoldTheGroups.store(copy.getMask(5) == (R | W) && target.getMask(5) == (R | W));
        copiesFree.store(true);
        original.lock();
        originalTaken.store(true);
        original.unlock();
    });
    while (!copiesFree.load())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The other thread is now at original.lock(). It gets through after two unlocks, matching the
    // two locks above; after the first it must still be waiting.
    EXPECT_FALSE(originalTaken.load());
    original.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(originalTaken.load()) << "the lock was taken twice and released once";
    original.unlock();
    other.join();
    EXPECT_TRUE(originalTaken.load());
    EXPECT_TRUE(copiesHoldTheGroups.load());
}
