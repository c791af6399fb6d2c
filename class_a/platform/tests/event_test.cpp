/*
 * Checks an event's two reset modes through zero-length waits, which report the state at once
 * without blocking. It also covers the event's descriptor in a poll list and a signal from a
 * second thread. Wait times are in microseconds.
 */
#include "platform/event.h"
#include "platform/poll_wait.h"

#include <gtest/gtest.h>
#include <thread>

using namespace hlx::platform;

TEST(Event, ManualResetStaysSignalledUntilReset) {
    CEvent event(true);
    ASSERT_GE(event.handle(), 0);
    EXPECT_EQ(event.error(), 0);
    EXPECT_FALSE(event.wait(0));
    EXPECT_EQ(event.signal(), 0);
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(0));
    EXPECT_EQ(event.reset(), 0);
    EXPECT_FALSE(event.wait(0));
}

TEST(Event, AutoResetIsTakenByOneWait) {
    CEvent event(false, true);
    EXPECT_FALSE(event.manualReset());
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0));
    event.signal();
    event.signal();
    // Two signals before a wait still make one.
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0));
}

TEST(Event, PollSeesTheSignalAndConsumeTakesIt) {
    CEvent event(false);
    CPollList list;
    list.add(event.handle(), kFdRead);
    EXPECT_EQ(list.wait(0), 0);
    event.signal();
    EXPECT_EQ(list.wait(0), 1);
    // Polling leaves the signal in place; consuming it is what makes the descriptor unready again.
    EXPECT_TRUE(CEvent::consume(event.handle()));
    EXPECT_FALSE(CEvent::consume(event.handle()));
    EXPECT_EQ(list.wait(0), 0);
}

TEST(Event, WaitEndsWhenAnotherThreadSignals) {
    CEvent event(false);
    std::thread signaller([&] { event.signal(); });
    EXPECT_TRUE(event.wait(5000000));
    signaller.join();
    int64_t start = monotonicMicroseconds();
    EXPECT_FALSE(event.wait(20000));
    // The measured time may fall 1000 microseconds short of the 20000 asked for, which tolerates
    // clock and timer rounding.
    EXPECT_GE(monotonicMicroseconds() - start, 19000);
}
