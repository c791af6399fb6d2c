/*
 * Checks the locking and counting classes for their return values and for their behaviour between
 * threads. Where a thread must be seen to block, the test sleeps for 20 ms and then checks that
 * the thread has not got past the lock or event. Variables written in a thread are read after its
 * join or are atomic.
 */
#include "standard/CAtomicLong.h"
#include "standard/CGuard.h"
#include "standard/CMREvent.h"
#include "standard/CMutex.h"
#include "standard/CNRMutex.h"

#include <ace/Token.h>
#include <atomic>
#include <climits>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace hlx;

TEST(CMutex, ReacquiredByOwnerAndExcludesOthers) {
    CMutex mutex;
    EXPECT_EQ(mutex.acquire(), 0);
    EXPECT_EQ(mutex.acquire(), 0);
    EXPECT_EQ(mutex.lock(), 0);
    // release answers non-zero here, whereas CNRMutex is expected to give 0. Ownership is counted,
    // so three acquisitions need three releases.
    EXPECT_NE(mutex.release(), 0);
    EXPECT_NE(mutex.release(), 0);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        mutex.acquire();
        entered = true;
        mutex.release();
    });
    // Gives the other thread time to reach the mutex. One of the three holds is still left, so it
    // must not get in, however the threads are scheduled.
    usleep(20000);
    EXPECT_FALSE(entered);
    EXPECT_NE(mutex.release(), 0);
    other.join();
    EXPECT_TRUE(entered);
}

TEST(CNRMutex, AcquireAndReleaseThroughGuard) {
    CNRMutex mutex;
    {
        CGuard<CNRMutex> guard(mutex);
        // Locks the same mutex a second time in the same thread; the test would hang here if that
        // blocked.
        CGuard<CNRMutex> again(mutex);
    }
    EXPECT_EQ(mutex.acquire(), 0);
    EXPECT_EQ(mutex.release(), 0);

    // A guard releases when an exception leaves its scope.
    try {
        CGuard<CNRMutex> guard(mutex);
        throw 1;
    } catch (int) {
    }
    bool free = false;
    // The check needs a second thread, because the first could enter again even if its guard had
    // never released.
    std::thread([&] {
        CGuard<CNRMutex> guard(mutex);
        free = true;
    }).join();
    EXPECT_TRUE(free);
}

TEST(CGuard, NoopTokenNeverBlocks) {
    ACE_Noop_Token token;
    CGuard<ACE_Noop_Token> a(token);
    CGuard<ACE_Noop_Token> b(token);
    bool done = false;
    // Two guards are still alive on the token while this thread takes a third.
    std::thread([&] {
        CGuard<ACE_Noop_Token> c(token);
        done = true;
    }).join();
    EXPECT_TRUE(done);
}

TEST(CAtomicLong, ValuesAndWrapAround) {
    CAtomicLong index(-1);
    // The arithmetic methods return the new value, so a counter that starts at -1 hands out 0
    // first.
    EXPECT_EQ(index.increment(), 0);
    EXPECT_EQ(index.increment(), 1);

    CAtomicLong ten(10);
    EXPECT_EQ(ten.add(5), 15);
    EXPECT_EQ(ten.subtract(5), 10);
    EXPECT_EQ(ten.decrement(), 9);
    EXPECT_EQ(ten.value(), 9);
    ten.setMinusOne();
    EXPECT_EQ(ten.value(), -1);
    ten.setZero();
    EXPECT_EQ(ten.value(), 0);

    CAtomicLong low(INT32_MIN);
    // Overflow wraps in both directions: one below INT32_MIN is INT32_MAX, and one above that is
    // INT32_MIN again.
    EXPECT_EQ(low.decrement(), INT32_MAX);
    EXPECT_EQ(low.increment(), INT32_MIN);
    EXPECT_EQ(low.subtract(INT32_MIN), 0);
    EXPECT_EQ(low.add(INT32_MAX), INT32_MAX);
    EXPECT_EQ(low.add(1), INT32_MIN);
}

TEST(CAtomicLong, ConcurrentIncrementsAreNotLost) {
    CAtomicLong counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // add and subtract cancel out, so only the increments remain: 4 threads times 10000
            // gives 40000.
            for (int i = 0; i < 10000; ++i) {
                counter.increment();
                counter.add(2);
                counter.subtract(2);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter.value(), 40000);
}

TEST(CMREvent, SignalReleasesEveryWaiterAndStays) {
    CMREvent event;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            event.wait();
            ++woken;
        });
    usleep(20000);
    EXPECT_EQ(woken, 0);
    event.signal();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken, 3);
    EXPECT_EQ(event.wait(), 0) << "a manual-reset event stays signalled";
    event.reset();
    // The timeout is a point in time, not a duration: now plus 10000 microseconds. After the reset
    // nobody signals, so the wait ends with -1.
    ACE_Time_Value soon = ACE_OS::gettimeofday() + ACE_Time_Value(0, 10000);
    EXPECT_EQ(event.wait(&soon), -1);
}
