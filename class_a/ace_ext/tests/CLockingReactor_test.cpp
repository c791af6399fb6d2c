/*
 * Runs a CMTGeneralReactor on one thread while others schedule timers, cancel them and send
 * wake-ups. The loop helper keeps calling handle_events on its own thread and counts its passes;
 * the recorder notes each timer argument and the firing thread under a mutex, so the test thread
 * can poll results while the loop still writes them. In the threaded tests the loop object is
 * declared last, so it stops and joins before the recorder and the reactor it uses are destroyed.
 */
#include "ace_ext/CMTGeneralReactor.h"
#include "platform/thread_id.h"
#include "reactor_test_support.h"
#include "test_support/hlx_test.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace hlx;

namespace {
// Records the timers that fire and the thread they fire on.
class CTimerRecorder : public ACE_Event_Handler {
public:
    int handle_timeout(const ACE_Time_Value&, const void* argument) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_fired.push_back(reinterpret_cast<intptr_t>(argument));
        m_threads.push_back(platform::threadId());
        return 0;
    }
    // Hands out a copy, because the loop thread may append again as soon as the lock is released.
    std::vector<intptr_t> fired() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_fired;
    }
    std::vector<uint32_t> threads() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_threads;
    }

private:
    std::mutex m_lock;
    std::vector<intptr_t> m_fired;
    std::vector<uint32_t> m_threads;
};

// The event loop on a thread of its own, each pass limited by the given time (none when null).
class CLoopThread {
public:
    CLoopThread(CMTGeneralReactor& reactor, const ACE_Time_Value* limit) : m_reactor(reactor) {
        // The thread starts in the constructor body, when the atomics declared after m_thread are
        // already initialised. The loop keeps the limit pointer itself, so the value behind it
        // must outlive this object.
        m_thread = std::thread([this, limit] {
            m_id = platform::threadId();
            while (!m_done.load()) {
                if (limit == nullptr) {
                    m_reactor.handle_events();
                } else {
                    ACE_Time_Value each(*limit);
                    m_reactor.handle_events(&each);
                }
                ++m_passes;
            }
        });
        // One wake-up that the loop has handled shows that it is running.
        m_reactor.notify();
        // m_id is stored before the first pass is counted, so id() is valid once this wait
        // succeeds.
        test::waitUntil([this] { return m_passes.load() > 0; });
    }
    ~CLoopThread() {
        // The flag has to be set before the wake-up. The other way round, the loop could use up
        // the notify, still read false and enter another unlimited wait, and join would hang.
        m_done.store(true);
        m_reactor.notify();
        m_thread.join();
    }

    uint32_t id() const { return m_id.load(); }

private:
    CMTGeneralReactor& m_reactor;
    std::thread m_thread;
    std::atomic<uint32_t> m_id{0};
    std::atomic<int> m_passes{0};
    std::atomic<bool> m_done{false};
};
} // namespace

TEST(LockingReactor, ServesSocketsTimersAndWakeUps) {
    std::vector<test::CCall> log;
    test::CRecordingHandler handler(&log);
    test::CSocketPair pair;
    {
        // The inner scope destroys the reactor before the log is compared, while the handler and
        // the sockets it was given still exist.
        CMTGeneralReactor reactor;
        ASSERT_EQ(reactor.register_handler(pair.reader(), &handler, ACE_Event_Handler::READ_MASK), 0);
        pair.send();
        ACE_Time_Value limit(1);
        EXPECT_EQ(reactor.handle_events(limit), 1);
        reactor.schedule_timer(&handler, nullptr, ACE_Time_Value::zero);
        // The expired timer does run, as the log shows, but it adds nothing to the returned count.
        EXPECT_EQ(reactor.handle_events(limit), 0);
        std::thread waker([&] { reactor.notify(); });
        EXPECT_EQ(reactor.handle_events(), 1);
        waker.join();
        reactor.renew();
    }
    EXPECT_EQ(log, (std::vector<test::CCall>{{"input", pair.reader(), 0},
                                             {"timeout", 0, 0},
                                             {"close", pair.reader(), ACE_Event_Handler::ALL_EVENTS_MASK}}));
}

TEST(LockingReactor, ATimerFromAnotherThreadFiresOnTheLoopThreadOnceANotifyWakesIt) {
    CMTGeneralReactor reactor;
    CTimerRecorder timers;
    CLoopThread loop(reactor, nullptr);
    // Give the loop the time to enter its wait, which has no limit: nothing is due.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::thread([&] { reactor.schedule_timer(&timers, reinterpret_cast<void*>(7), ACE_Time_Value::zero); }).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(timers.fired().empty()) << "scheduling woke the loop";

    std::thread([&] { reactor.notify(); }).join();
    ASSERT_TRUE(test::waitUntil([&] { return !timers.fired().empty(); }));
    EXPECT_EQ(timers.fired(), std::vector<intptr_t>{7});
    EXPECT_EQ(timers.threads(), std::vector<uint32_t>{loop.id()});
}

TEST(LockingReactor, TimersCancelledFromOtherThreadsNeverFire) {
    CMTGeneralReactor reactor;
    CTimerRecorder timers;
    const ACE_Time_Value pass(0, 10000);
    CLoopThread loop(reactor, &pass);

    // Two threads at once: each schedules timers that are due at once and timers due later, and
    // cancels the later ones while the loop runs the others.
    constexpr int kEach = 50;
    auto work = [&](intptr_t base) {
        std::vector<long> later;
        for (int i = 0; i < kEach; ++i) {
            reactor.schedule_timer(&timers, reinterpret_cast<void*>(base + i), ACE_Time_Value::zero);
            // Negated arguments mark the timers to be cancelled: with base 1000 the due ones carry
            // 1000 to 1049 and the later ones -1000 to -1049, so the sign tells them apart below.
            // The cancels must happen within the 300 ms delay.
            later.push_back(reactor.schedule_timer(&timers, reinterpret_cast<void*>(-(base + i)), ACE_Time_Value(0, 300000)));
        }
        for (long id : later)
            EXPECT_EQ(reactor.cancel_timer(id), 1);
        reactor.notify();
    };
    std::thread first(work, 1000);
    std::thread second(work, 2000);
    first.join();
    second.join();

    ASSERT_TRUE(test::waitUntil([&] { return timers.fired().size() >= 2 * kEach; }));
    // Twice the 300 ms delay, so a timer that had escaped its cancel would have fired by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::vector<intptr_t> fired = timers.fired();
    EXPECT_EQ(fired.size(), static_cast<size_t>(2 * kEach));
    for (intptr_t argument : fired)
        EXPECT_GT(argument, 0) << "a cancelled timer fired";
    for (uint32_t thread : timers.threads())
        EXPECT_EQ(thread, loop.id());
}
