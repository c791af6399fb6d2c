/*
 * Exercises the pipe that wakes a reactor. notify writes one eight-byte record from any thread,
 * the reactor finds the reader readable, and handle_input consumes one record per dispatch. The
 * value 0 is a plain wake-up; another value is refused with an exception when it is read. The
 * tests also cover a full pipe, purging, closing with records pending, and several writers at
 * once. The pipe has to be opened on a reactor before notify works and refuses again after close.
 */
#include "ace_ext/CGeneralReactor.h"
#include "ace_ext/CReactorNotify.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <thread>

using namespace hlx;

namespace {
// Counts its dispatches and lets the tests look into the pipe.
class CProbeNotify : public CReactorNotify {
public:
    // Counts before forwarding, so a dispatch that ends in an exception is counted as well.
    int handle_input(ACE_HANDLE handle) override {
        ++dispatches;
        return CReactorNotify::handle_input(handle);
    }
    bool peek(uint64_t& value) { return _peekData(value); }
    int dispatches = 0;
};

// Returns the caught exception by value with its own type. A call that throws nothing fails the
// test and yields a default object, so the checks after it can still run; other exception types
// pass through.
template <class F>
CExNotifyFull caughtFull(F f) {
    try {
        f();
    } catch (CExNotifyFull& e) {
        return e;
    }
    ADD_FAILURE() << "no CExNotifyFull";
    return CExNotifyFull();
}

ACE_Time_Value zero() {
    return ACE_Time_Value::zero;
}
} // namespace

TEST(ReactorNotify, RefusesBeforeOpenAndAfterClose) {
    CDefaultReactor reactor;
    CProbeNotify pipe;
    CExNotifyFull e = caughtFull([&] { pipe.notify(0); });
    EXPECT_EQ(e.message().format(), "Failed to accept reactor notification.");
    EXPECT_EQ(e.reason().format(), "The reactor does not exist.");
    EXPECT_EQ(e.where(), "CReactorNotify::notify");
    EXPECT_EQ(e.module(), "ace_ext");
    EXPECT_EQ(e.errorCode(), 0u);

    pipe.open(&reactor);
    // 8 is the size of one uint64_t record, the number of bytes accepted.
    EXPECT_EQ(pipe.notify(0), 8);
    pipe.close();
    EXPECT_EQ(caughtFull([&] { pipe.notify(0); }).reason().format(), "The reactor does not exist.");
    EXPECT_EQ(pipe.readerHandle(), ACE_INVALID_HANDLE);
    pipe.close();
}

TEST(ReactorNotify, EachRecordCostsOneDispatch) {
    CDefaultReactor reactor;
    CProbeNotify pipe;
    pipe.open(&reactor);
    for (int i = 0; i < 3; ++i)
        pipe.notify(0);
    for (int pass = 1; pass <= 3; ++pass) {
        ACE_Time_Value none = zero();
        // Three records are waiting at first, yet a pass takes just one. The reader stays readable
        // until the last is gone, so no wake-up is merged with another.
        EXPECT_EQ(reactor.handle_events(none), 1) << pass;
        EXPECT_EQ(pipe.dispatches, pass);
    }
    ACE_Time_Value none = zero();
    EXPECT_EQ(reactor.handle_events(none), 0);
    EXPECT_EQ(pipe.dispatches, 3);
}

TEST(ReactorNotify, AFullPipeIsReportedAndRecoversAfterADrain) {
    CDefaultReactor reactor;
    CProbeNotify pipe;
    pipe.open(&reactor);
    int accepted = 0;
    CExNotifyFull full;
    bool overflowed = false;
    // Filled from another thread, as a command queue would be.
    std::thread filler([&] {
        // The upper bound stops the loop if the pipe never reports being full. The plain variables
        // shared with this thread are read after join, which makes its writes visible.
        for (int i = 0; i < 1000000 && !overflowed; ++i) {
            try {
                pipe.notify(0);
                ++accepted;
            } catch (CExNotifyFull& e) {
                full = e;
                overflowed = true;
            }
        }
    });
    filler.join();
    ASSERT_TRUE(overflowed);
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(full.message().format(), "Failed to accept reactor notification.");
    EXPECT_EQ(full.reason().format(), "Notification pipe overflow.");
    EXPECT_EQ(full.errorCode(), 0u);

    ACE_Time_Value none = zero();
    EXPECT_EQ(reactor.handle_events(none), 1);
    EXPECT_EQ(pipe.notify(0), 8);
    pipe.close();
}

TEST(ReactorNotify, ARecordOfAnotherValueIsConsumedThenRejected) {
    CDefaultReactor reactor;
    CProbeNotify pipe;
    pipe.open(&reactor);
    // notify accepts any value; the check comes on the reading side, so the exception surfaces
    // from handle_events in the loop thread. The record is removed before the throw, otherwise
    // each later pass would fail on it again.
    pipe.notify(42);
    CException e = test::caught([&] {
        ACE_Time_Value none = zero();
        reactor.handle_events(none);
    });
    EXPECT_EQ(e.message().format(), "Error reading a reactor notification pipe.");
    EXPECT_EQ(e.reason().format(), "Specialized data received out of context.");
    EXPECT_EQ(e.where(), "CReactorNotify::handle_input");
    uint64_t value = 0;
    EXPECT_FALSE(pipe.peek(value));
    ACE_Time_Value none = zero();
    EXPECT_EQ(reactor.handle_events(none), 0);
}

TEST(ReactorNotify, PurgeConsumesWakeUpsAndKeepsOtherRecords) {
    CDefaultReactor reactor;
    CProbeNotify pipe;
    pipe.open(&reactor);
    // purge takes the two leading zeros and stops at 7, which stays at the front with the last 0
    // behind it.
    for (uint64_t value : {0, 0, 7, 0})
        pipe.notify(value);
    CException e = test::caught([&] { pipe.purge(); });
    EXPECT_EQ(e.reason().format(), "Specialized data received out of context.");
    uint64_t value = 0;
    ASSERT_TRUE(pipe.peek(value));
    EXPECT_EQ(value, 7u);
    // Closing still ends everything, the refused record included.
    const size_t registrations = reactor.size();
    pipe.close();
    EXPECT_EQ(reactor.size(), registrations - 1);
    EXPECT_EQ(pipe.readerHandle(), ACE_INVALID_HANDLE);
    EXPECT_EQ(pipe.writerHandle(), ACE_INVALID_HANDLE);
}

TEST(ReactorNotify, CloseConsumesPendingWakeUpsAndUnregisters) {
    CDefaultReactor reactor;
    CProbeNotify pipe;
    pipe.open(&reactor);
    // Kept in a local because close resets readerHandle() to the invalid handle, and the lookup
    // afterwards needs the old number.
    const ACE_HANDLE reader = pipe.readerHandle();
    EXPECT_FALSE(reactor.findHandlerPtr(reader).isNull());
    pipe.notify(0);
    pipe.notify(0);
    pipe.close();
    EXPECT_TRUE(reactor.findHandlerPtr(reader).isNull());
    ACE_Time_Value none = zero();
    EXPECT_EQ(reactor.handle_events(none), 0);
    // close consumed the two records itself, without going through handle_input.
    EXPECT_EQ(pipe.dispatches, 0);
}

TEST(ReactorNotify, ConcurrentWritersAreServedOneRecordEach) {
    CDefaultReactor reactor;
    CProbeNotify pipe;
    pipe.open(&reactor);
    constexpr int kWriters = 4;
    constexpr int kRecords = 300;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&] {
            // The counter advances after an accepted record. On overflow the writer yields and
            // retries the same one, so 4 * 300 = 1200 records get through however often the pipe
            // fills up.
            for (int i = 0; i < kRecords;) {
                try {
                    pipe.notify(0);
                    ++i;
                } catch (CExNotifyFull&) {
                    std::this_thread::yield();
                }
            }
        });
    // The dispatch counter is a plain int, which works because handle_input runs inside
    // handle_events on this same thread.
    for (int passes = 0; pipe.dispatches < kWriters * kRecords && passes < 100000; ++passes) {
        ACE_Time_Value limit(1);
        reactor.handle_events(limit);
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(pipe.dispatches, kWriters * kRecords);
    pipe.close();
}
