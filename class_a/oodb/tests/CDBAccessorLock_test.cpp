/*
 * Exercises the database lock that accessors share through one controller: how holds nest, how a
 * timer breaks a hold that lasts too long, and how the thread that lost it recovers. An accessor's
 * lock() takes the lock and arms a timer on the timeout manager's reactor. When it fires, the
 * handler frees the lock and marks the thread, whose next lock() through an accessor consumes the
 * mark. The manager's open count is static, so tests compare it with an earlier reading or first
 * require it to be zero. Further tests cover reference counts, descending keys, flags, swap and
 * copy.
 */
#include "backend_fakes.h"
#include "oodb/CDBAccessorTimeOutACT.h"
#include "oodb/CDBAccessorTimeOutHndl.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBTimeOutMgr.h"
#include "platform/thread_id.h"
#include "test_support/hlx_test.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <ace/Reactor.h>
#include <ace/Timer_Queue.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace oodb_test;
using hlx::test::kSlowdown;

namespace {

// Milliseconds as a reactor delay.
ACE_Time_Value millis(int ms) {
    // ACE_Time_Value takes seconds and microseconds, so 1500 ms becomes 1 s and 500 * 1000 =
    // 500000 us.
    return ACE_Time_Value(ms / 1000, (ms % 1000) * 1000);
}

// Runs f on a thread of its own and waits for it.
template <class F>
void onThread(F f) {
    // The join comes before the return, so f may capture the caller's locals by reference.
    std::thread thread(f);
    thread.join();
}

// The kernel id of the manager's thread, seen by a timer that fires on it.
class CThreadProbe : public ACE_Event_Handler {
public:
    // Returning 0 tells the reactor that the handler is content; -1 would make it drop the timer
    // and call handle_close.
    int handle_timeout(const ACE_Time_Value&, const void*) override {
        thread.store(hlx::platform::threadId());
        return 0;
    }
    std::atomic<uint32_t> thread{0};
};

// Finds the manager's thread by letting it run a timer: the probe is due at once and has no repeat
// interval, and notify() wakes a reactor that is already waiting, so the new timer is seen without
// delay. Zero stands for "not fired yet", and is also what comes back, along with a test failure,
// if nothing fires within the limit.
uint32_t managerThread(CDBTimeOutMgr& manager) {
    CThreadProbe probe;
    manager.reactor()->schedule_timer(&probe, nullptr, ACE_Time_Value::zero, ACE_Time_Value::zero);
    manager.reactor()->notify();
    EXPECT_TRUE(hlx::test::waitUntil([&] { return probe.thread.load() != 0; }, 5000 * kSlowdown));
    return probe.thread.load();
}

// Linux keeps one directory per live thread under /proc/self/task, named by its kernel id, and
// removes it when the thread ends.
bool threadAlive(uint32_t id) {
    return std::filesystem::exists("/proc/self/task/" + std::to_string(id));
}

// A task that reports a failed start from its thread.
class CFailingTask : public CDBTimeOutMgr::task_t {
public:
    CFailingTask() : CDBTimeOutMgr::task_t("db-timeout-manager", 1) {}
    // The non-zero result is the failure that manager.open() turns into its "Task failed to run."
    // exception.
    int32_t threadInit() override { return 1; }
};

class LockTest : public ::testing::Test {
protected:
    // The controller gets the address of host, so host is declared first: it is built before the
    // controller and destroyed after it.
    hlx::test::CFakeTFTPController host;
    CDBController controller{&host};
};

} // namespace

TEST(CDBConstants, TheLockTimeOutIs460Seconds) {
    EXPECT_EQ(lockTimeOutSeconds(), 460);
}

TEST_F(LockTest, TheLastAccessorStopsTheManagerAndANewOneStartsItAgain) {
    // The count is taken as a baseline because something outside this test may already have the
    // manager open. The stop and restart of the thread can be asserted only when the baseline is
    // 0.
    const int32_t before = CDBTimeOutMgr::openCount();
    auto first = std::make_unique<CFakeAccessor>("a", &controller);
    auto second = std::make_unique<CFakeAccessor>("b", &controller);
    EXPECT_EQ(CDBTimeOutMgr::openCount(), before + 2);
    // Constructing a manager object opens nothing: with two accessors alive the count is before +
    // 2, and after one goes it is before + 1 although this object still exists.
    CDBTimeOutMgr manager;
    const uint32_t thread = managerThread(manager);
    first.reset();
    EXPECT_EQ(CDBTimeOutMgr::openCount(), before + 1);
    // With one accessor left, the same thread must still serve the reactor; a new id would mean
    // that it had been restarted.
    EXPECT_EQ(managerThread(manager), thread);
    second.reset();
    EXPECT_EQ(CDBTimeOutMgr::openCount(), before);
    if (before == 0) {
        EXPECT_FALSE(threadAlive(thread));
    }

    CFakeAccessor third("c", &controller);
    // The lock timers run on the monotonic clock, so a step of the wall clock moves none.
    timespec monotonic{};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    // The timer queue's own clock is compared with CLOCK_MONOTONIC. Two seconds of slack cover the
    // time between the two readings, while a wall clock counting from 1970 would normally be far
    // away.
    const ACE_Time_Value queueNow = manager.reactor()->timer_queue()->gettimeofday();
    EXPECT_LT(std::abs(static_cast<double>(queueNow.sec() - monotonic.tv_sec)), 2.0);
    const uint32_t again = managerThread(manager);
    EXPECT_TRUE(threadAlive(again));
    if (before == 0) {
        EXPECT_NE(again, thread);
    }
}

TEST_F(LockTest, AManagerWhoseTaskFailsToStartStaysClosed) {
    // The counts 0 and 1 below are absolute, so the test must stop here if the manager is already
    // open.
    ASSERT_EQ(CDBTimeOutMgr::openCount(), 0);
    CDBTimeOutMgr::setTaskMaker([]() -> CDBTimeOutMgr::task_t* { return new CFailingTask(); });
    CDBTimeOutMgr manager;
    hlx::CException e = hlx::test::caught([&] { manager.open(); });
    // The ordinary task comes back before the accessor below opens the manager; with CFailingTask
    // still in place that opening would fail too.
    CDBTimeOutMgr::setTaskMaker(nullptr);
    EXPECT_EQ(e.message().text(), "Failed to initialize timeout manager.");
    EXPECT_EQ(e.reason().text(), "Task failed to run.");
    EXPECT_EQ(e.where(), "CDBTimeoutMgr::open");
    EXPECT_EQ(e.module(), "oodb");
    EXPECT_EQ(e.severity(), hlx::CException::error);
    EXPECT_EQ(CDBTimeOutMgr::openCount(), 0);

    CFakeAccessor accessor("t", &controller);
    EXPECT_EQ(CDBTimeOutMgr::openCount(), 1);
}

TEST_F(LockTest, AHoldHasOneTimerWhichTheUnlockThatEndsTheHoldCancels) {
    CFakeAccessor accessor("t", &controller);
    CDBTimeOutMgr manager;
    CDBAccessorTimeOutHndl* handler = controller.timeOutHandler();
    accessor.setLockTimeOut(millis(5000));
    accessor.lock();
    accessor.lock();
    controller.restartLockTimer(millis(5000));
    // cancel_timer returns how many timers it removed for the handler, and the 1 passed to it
    // suppresses handle_close. Two locks and one restart leave a single timer: the nested lock
    // adds none and the restart replaces the old one.
    EXPECT_EQ(manager.reactor()->cancel_timer(handler, 1), 1);
    // The check above removed the timer, so it is armed again to see what the inner unlock does to
    // it.
    controller.restartLockTimer(millis(5000));
    accessor.unlock();
    // One of the two locks has been given back, so the hold goes on and its timer must still be
    // pending.
    EXPECT_EQ(manager.reactor()->cancel_timer(handler, 1), 1);
    accessor.unlock();

    accessor.setLockTimeOut(millis(50 * kSlowdown));
    accessor.lock();
    accessor.unlock();
    EXPECT_EQ(manager.reactor()->cancel_timer(handler, 1), 0);
    // The sleep is three times the time-out, so a timer that survived the unlock would have fired
    // and marked this thread by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(150 * kSlowdown));
    EXPECT_FALSE(controller.isTimedOut(hlx::platform::threadSerial()));
    // An untimed take arms nothing.
    controller.lock();
    EXPECT_EQ(manager.reactor()->cancel_timer(handler, 1), 0);
    controller.unlock();
}

// The timer belongs to the hold: the accessor that began it may go, even as the last one, and the
// timer still breaks the hold; the thread meets the mark at its next lock through another accessor.
TEST_F(LockTest, AnAccessorDestroyedDuringAHoldLeavesTheHoldsTimerBehindItself) {
    const uint64_t self = hlx::platform::threadSerial();
    CDBLock& lock = controller.databaseLock();
    {
        CFakeAccessor doomed("t", &controller);
        // Only this accessor carries the short time-out, and it is gone before the timer is due,
        // so the timer must not depend on it.
        doomed.setLockTimeOut(millis(30 * kSlowdown));
        doomed.lock();
    }
    // The hold's pending timer needs a running reactor, so the manager stays open even if doomed
    // was its last accessor.
    EXPECT_GE(CDBTimeOutMgr::openCount(), 1);
    // A holder of 0 means that the lock is free. This thread has not unlocked, so only the timer
    // can have freed it.
    EXPECT_TRUE(hlx::test::waitUntil([&] { return lock.holder() == 0; }, 5000 * kSlowdown));
    EXPECT_TRUE(controller.isTimedOut(self));

    CFakeAccessor other("u", &controller);
    // The lock is free but the thread is still marked; this call clears the mark and begins a
    // fresh hold that a single unlock ends.
    other.lock();
    EXPECT_FALSE(controller.isTimedOut(self));
    EXPECT_EQ(lock.holder(), self);
    other.unlock();
    EXPECT_EQ(lock.holder(), 0u);
}

TEST_F(LockTest, AHoldPastTheTimeOutIsBrokenAndTheThreadRecoversOnItsNextLock) {
    std::unique_ptr<CFakeAccessor> shortTimer;
    std::unique_ptr<CFakeAccessor> longTimer;
    // Built on a third thread, so the token's first thread is neither of the lockers.
    onThread([&] {
        shortTimer = std::make_unique<CFakeAccessor>("t", &controller);
        longTimer = std::make_unique<CFakeAccessor>("u", &controller);
    });
    // Only shortTimer gets the short limit. The second thread locks through longTimer, so its hold
    // is not broken while the steps below run.
    shortTimer->setLockTimeOut(millis(30 * kSlowdown));
    CDBLock& lock = controller.databaseLock();
    const int limit = 5000 * kSlowdown;

    std::atomic<uint64_t> firstSerial{0};
    // Orders the two threads. Step 1 says that the first hold is broken, which lets the second
    // thread lock; step 2 says that the first thread has made its outdated unlock, so the second
    // can check that it still holds the lock.
    std::atomic<int> step{0};
    std::atomic<bool> secondHolds{false};
    std::atomic<bool> firstRelocked{false};
    std::thread first([&] {
        firstSerial.store(hlx::platform::threadSerial());
        shortTimer->lock();
        EXPECT_TRUE(hlx::test::waitUntil([&] { return lock.holder() != firstSerial.load(); }, limit));
        EXPECT_TRUE(controller.isTimedOut(firstSerial.load()));
        step.store(1);
        EXPECT_TRUE(hlx::test::waitUntil([&] { return secondHolds.load(); }, limit));
        // The broken hold's unlock leaves the second thread's hold alone.
        shortTimer->unlock();
        step.store(2);
        // Blocks until the second thread unlocks. The mark from the broken hold is consumed by
        // this call, and the new hold gets a timer of its own, which the cancel below counts.
        shortTimer->lock();
        firstRelocked.store(true);
        EXPECT_FALSE(controller.isTimedOut(firstSerial.load()));
        EXPECT_EQ(lock.holder(), firstSerial.load());
        CDBTimeOutMgr manager;
        EXPECT_EQ(manager.reactor()->cancel_timer(controller.timeOutHandler(), 1), 1);
        shortTimer->unlock();
        EXPECT_EQ(lock.holder(), 0u);
    });
    std::thread second([&] {
        EXPECT_TRUE(hlx::test::waitUntil([&] { return step.load() == 1; }, limit));
        longTimer->lock();
        secondHolds.store(true);
        const uint64_t self = hlx::platform::threadSerial();
        EXPECT_TRUE(hlx::test::waitUntil([&] { return step.load() == 2; }, limit));
        EXPECT_EQ(lock.holder(), self);

        // A timer naming a thread that no longer holds the lock frees nothing.
        uint64_t hold = 0;
        lock.callerHolds(&hold);
        // The expiry pairs the first thread's serial with the number of the hold now in force, so
        // the wrong thread is the only reason for the handler to leave the lock alone.
        CDBAccessorTimeOutACT stale(firstSerial.load(), &controller, hold);
        controller.timeOutHandler()->handle_timeout(ACE_Time_Value::zero, &stale);
        EXPECT_EQ(lock.holder(), self);

        // The first thread waits for this hold.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * kSlowdown));
        // The pause gives the first thread time to reach its second lock(); had it not been made
        // to wait, the flag would be set.
        EXPECT_FALSE(firstRelocked.load());
        longTimer->unlock();
    });
    first.join();
    second.join();
}

TEST_F(LockTest, AHolderLocksAgainAndUnlocksOncePerLock) {
    CFakeAccessor accessor("t", &controller);
    accessor.lock();
    accessor.lock();
    CDBLock& lock = controller.databaseLock();
    // Locking twice on one thread does not block; it raises the count to 2, and the lock comes
    // free only when both are given back.
    EXPECT_EQ(lock.holdCount(), 2);
    accessor.unlock();
    EXPECT_EQ(lock.holder(), hlx::platform::threadSerial());
    CDBTimeOutMgr manager;
    EXPECT_EQ(manager.reactor()->cancel_timer(controller.timeOutHandler(), 1), 1);
    accessor.unlock();
    EXPECT_EQ(lock.holder(), 0u);
}

TEST_F(LockTest, AMarkIsKeptOnceAndConsumedByOneCheckThatRestartsTheHoldsTimer) {
    CFakeAccessor accessor("t", &controller);
    const uint64_t self = hlx::platform::threadSerial();
    controller.markTimedOut(self);
    // Marking a thread twice leaves one mark, so the single check below is enough to clear it.
    controller.markTimedOut(self);
    EXPECT_TRUE(controller.isTimedOut(self));
    // The controller's own lock() arms no timer, so the one cancelled below must come from the
    // check that found the mark.
    controller.lock();
    accessor._checkForLockTimeOut();
    EXPECT_FALSE(controller.isTimedOut(self));
    accessor._checkForLockTimeOut();
    CDBTimeOutMgr manager;
    EXPECT_EQ(manager.reactor()->cancel_timer(controller.timeOutHandler(), 1), 1);
    controller.unlock();
}

// Eight threads take and free the lock through two accessors while 1 ms timers break holds and
// further accessors come and go; nothing may deadlock or race.
TEST_F(LockTest, StressWithShortTimers) {
    CFakeAccessor first("a", &controller);
    CFakeAccessor second("b", &controller);
    first.setLockTimeOut(millis(1));
    second.setLockTimeOut(millis(1));
    std::atomic<bool> done{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i) {
        workers.emplace_back([&, i] {
            CFakeAccessor& accessor = i % 2 == 0 ? first : second;
            for (int round = 0; round < 200; ++round) {
                accessor.lock();
                // About a third of the rounds (67 of 200) keep the lock for at least half the 1 ms
                // time-out, so expiry and unlock can come close together, while the other rounds
                // free it at once.
                if (round % 3 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                accessor.unlock();
            }
            ++finished;
        });
    }
    std::thread churn([&] {
        while (!done.load()) {
            CFakeAccessor passing("c", &controller);
            passing.setLockTimeOut(millis(1));
            passing.lock();
            passing.unlock();
        }
    });
    // The result is kept and asserted only after the joins: churn must first be told to stop, and
    // destroying a std::thread that is still joinable ends the process.
    const bool allDone = hlx::test::waitUntil([&] { return finished.load() == 8; }, 60000 * kSlowdown);
    done.store(true);
    churn.join();
    for (auto& worker : workers)
        worker.join();
    EXPECT_TRUE(allDone);
}

TEST_F(LockTest, TheLastReleaseCallsLastReleasedOnce) {
    CFakeAccessor accessor("t", &controller);
    accessor.addRef();
    // One addRef and one release bring the count back to 0, which makes the first lastReleased
    // call.
    EXPECT_EQ(accessor.release(), 0);
    EXPECT_EQ(accessor.lastReleasedCalls.load(), 1);

    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 1000; ++n)
                accessor.addRef();
        });
    for (auto& thread : threads)
        thread.join();
    // The joined threads have to go before the vector is reused, as joining one of them a second
    // time would throw.
    threads.clear();
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 1000; ++n)
                accessor.release();
        });
    for (auto& thread : threads)
        thread.join();
    // The 8000 addRef calls are finished before the first of 8000 release calls, so the count
    // reaches 0 exactly once more and the total of lastReleased calls is 2.
    EXPECT_EQ(accessor.registrationCount(), 0);
    EXPECT_EQ(accessor.lastReleasedCalls.load(), 2);
}

TEST_F(LockTest, DescendingKeysAreDistinctOnEveryThread) {
    CFakeAccessor accessor("t", &controller);
    // The first key is one below the largest int32_t, and each call gives the next lower number.
    EXPECT_EQ(accessor.nextDescendingKey(), 2147483646);
    EXPECT_EQ(accessor.nextDescendingKey(), 2147483645);

    // The outer vector has its final size before the threads start, and each thread appends only
    // to its own list, so no lock is needed here.
    std::vector<std::vector<int32_t>> keys(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < 1000; ++n)
                keys[i].push_back(accessor.nextDescendingKey());
        });
    for (auto& thread : threads)
        thread.join();
    std::set<int32_t> distinct;
    for (const auto& list : keys)
        distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), 8000u);
}

TEST_F(LockTest, FlagsOwnerAndSwap) {
    CFakeAccessor accessor("t", &controller);
    EXPECT_TRUE(accessor.canProceed(1, 2, 3));
    // Either condition alone is enough to refuse: first the refused flag, then the locked flag set
    // below.
    accessor.refused.store(true);
    EXPECT_FALSE(accessor.canProceed(1, 2, 3));
    accessor.refused.store(false);
    accessor.setLocked(true);
    EXPECT_FALSE(accessor.canProceed(1, 2, 3));
    accessor.clearLocked();
    EXPECT_TRUE(accessor.canProceed(1, 2, 3));

    accessor.claimOwner();
    EXPECT_TRUE(accessor.isOwnerThread());
    onThread([&] { EXPECT_FALSE(accessor.isOwnerThread()); });
    accessor.clearOwner();
    EXPECT_FALSE(accessor.isOwnerThread());
    // Claiming ownership is separate from registering, so this thread never counted as registered.
    EXPECT_FALSE(accessor.isRegistered());
    EXPECT_FALSE(accessor.isOnlyRegisteredThread());

    CFakeAccessor other("u", &controller);
    other.addRef();
    other.setLocked(true);
    // The swap carries the name, the registration count and the locked flag across: accessor now
    // refuses because other was locked.
    accessor.swap(other);
    EXPECT_EQ(accessor.tableName(), "u");
    EXPECT_EQ(accessor.registrationCount(), 1);
    EXPECT_FALSE(accessor.canProceed(1, 2, 3));
    EXPECT_EQ(other.tableName(), "t");

    // A copy takes the table name and the controller but starts with no registrations, although
    // its source has one.
    CFakeAccessor copy(accessor);
    EXPECT_EQ(copy.tableName(), "u");
    EXPECT_EQ(copy.registrationCount(), 0);
    EXPECT_EQ(copy.controller(), &controller);
}

// A hold taken through one accessor and freed through another takes its timer with it: the thread's
// next hold, through the second accessor, outlives the first one's time-out, and a thread waiting
// for the lock gets it only when that hold ends.
TEST_F(LockTest, AHoldsTimerEndsWithTheHoldWhicheverAccessorFreesIt) {
    CFakeAccessor shortTimer("t", &controller);
    CFakeAccessor longTimer("u", &controller);
    shortTimer.setLockTimeOut(millis(200 * kSlowdown));
    CDBLock& lock = controller.databaseLock();
    std::atomic<bool> newHold{false};
    std::atomic<bool> secondHad{false};
    std::thread first([&] {
        const uint64_t self = hlx::platform::threadSerial();
        shortTimer.lock();
        // The number is read while the first hold lasts, because the late expiry below has to name
        // a hold that is already over.
        uint64_t firstHold = 0;
        lock.callerHolds(&firstHold);
        longTimer.unlock();
        longTimer.lock();
        newHold.store(true);
        // Nor does a late expiry of the first hold break this one.
        CDBAccessorTimeOutACT late(self, &controller, firstHold);
        // The serial in this expiry is that of the present holder, so only the old hold number
        // tells the handler to ignore it.
        controller.timeOutHandler()->handle_timeout(ACE_Time_Value::zero, &late);
        EXPECT_FALSE(controller.isTimedOut(self));
        // Four times the first accessor's 200 ms time-out, so a timer left over from the first
        // hold would have fired during the sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(800 * kSlowdown));
        EXPECT_EQ(lock.holder(), self);
        EXPECT_FALSE(secondHad.load());
        longTimer.unlock();
    });
    std::thread second([&] {
        EXPECT_TRUE(hlx::test::waitUntil([&] { return newHold.load(); }, 5000 * kSlowdown));
        longTimer.lock();
        secondHad.store(true);
        longTimer.unlock();
    });
    first.join();
    second.join();
    EXPECT_TRUE(secondHad.load());
    EXPECT_EQ(lock.holder(), 0u);
}
