#include "ace_ext/CGeneralReactor.h"
#include "extended/CShutdownNotifier.h"

#include <ace/Reactor.h>
#include <ace/Select_Reactor.h>
#include <ace/Timer_Queue.h>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

// ACE's own reactor stands in for the engine's: the notifier only needs notify and a one-shot timer.
namespace {
class Notifier : public ::testing::Test {
protected:
    Notifier() : reactor(new ACE_Select_Reactor, true), notifier(&reactor) {}

    // Runs the loop of a service until the flag is set or the limit has passed; returns the seconds it ran.
    double runLoop(double limit) {
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::duration<double>(limit);
        while (!notifier.isShutdown() && std::chrono::steady_clock::now() < end) {
            ACE_Time_Value wait(0, 50000);
            reactor.handle_events(wait);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    ACE_Reactor reactor;
    CShutdownNotifier notifier;
};
} // namespace

TEST_F(Notifier, StartsClearAndAnswersTheReactor) {
    EXPECT_FALSE(notifier.isShutdown());
    EXPECT_FALSE(notifier.isSet());
    EXPECT_EQ(notifier.reactor(), &reactor);
    EXPECT_EQ(notifier.priority(), 0);
    EXPECT_EQ(notifier.handle_exception(ACE_INVALID_HANDLE), 0);
    EXPECT_EQ(notifier.handle_signal(15, nullptr, nullptr), 0);
    notifier.set(true);
    EXPECT_TRUE(notifier.isShutdown());
    EXPECT_EQ(notifier.handle_exception(ACE_INVALID_HANDLE), -1);
    notifier.setShutdown(false);
    EXPECT_FALSE(notifier.isSet());
}

TEST_F(Notifier, AStopFromAnotherThreadWakesTheWaitingLoop) {
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        notifier.setShutdown(true);
    });
    const auto start = std::chrono::steady_clock::now();
    ACE_Time_Value limit(10);
    while (!notifier.isShutdown() && limit > ACE_Time_Value::zero)
        reactor.handle_events(limit);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stopper.join();
    EXPECT_TRUE(notifier.isShutdown());
    EXPECT_LT(ran, 5.0);
}

TEST_F(Notifier, ClearingTheFlagWakesNothing) {
    notifier.setShutdown(false);
    ACE_Time_Value wait(0, 100000);
    EXPECT_EQ(reactor.handle_events(wait), 0);
    EXPECT_FALSE(notifier.isShutdown());
}

TEST_F(Notifier, ZeroSecondsArmNothing) {
    testing::internal::CaptureStderr();
    notifier.setAutoShutdown(0);
    const double ran = runLoop(0.3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(notifier.isShutdown());
    EXPECT_GE(ran, 0.3);
}

TEST_F(Notifier, AutoShutdownWarnsAndEndsTheLoop) {
    testing::internal::CaptureStderr();
    notifier.setAutoShutdown(1);
    const double ran = runLoop(10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: THIS APP WILL AUTO SHUTDOWN AFTER 1 SECONDS!\n"
              "WARNING: SHUTDOWN TIMER INITIATED. THIS APP IS SHUTTING DOWN.\n");
    EXPECT_TRUE(notifier.isShutdown());
    EXPECT_GE(ran, 0.9);
    EXPECT_LT(ran, 5.0);
}

TEST_F(Notifier, AnUnfiredTimerGoesWithTheNotifier) {
    testing::internal::CaptureStderr();
    {
        CShutdownNotifier shortLived(&reactor);
        shortLived.setAutoShutdown(1);
        EXPECT_FALSE(reactor.timer_queue()->is_empty());
    }
    EXPECT_TRUE(reactor.timer_queue()->is_empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: THIS APP WILL AUTO SHUTDOWN AFTER 1 SECONDS!\n");
}

TEST(NotifierOnTheEngineReactor, AStopIsNotLostWhenTheNotificationPipeIsFull) {
    ACE_Reactor reactor(new hlx::CDefaultReactor, true);
    CShutdownNotifier notifier(&reactor);
    // Nothing drains the pipe here, as when the engine is busy while stop requests pile up.
    int queued = 0;
    try {
        for (; queued < 1000000; ++queued)
            reactor.notify(nullptr, ACE_Event_Handler::EXCEPT_MASK, nullptr);
    } catch (const hlx::CException&) {
    }
    ASSERT_LT(queued, 1000000) << "the pipe never filled";

    EXPECT_NO_THROW(notifier.setShutdown(true));
    EXPECT_TRUE(notifier.isShutdown());
    // The loop of the service wakes on the full pipe and sees the flag.
    ACE_Time_Value wait(5);
    EXPECT_GE(reactor.handle_events(wait), 1);
    EXPECT_TRUE(notifier.isShutdown());
}
