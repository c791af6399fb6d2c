/*
 * Feeds a dispatch policy ready sets and active counts chosen by hand, without waiting on
 * descriptors, and checks which callbacks run, in what order and what number comes back. The
 * fixture joins one registry, one dispatcher that points to it, one ready set and one call log. A
 * test registers handlers, marks handles ready and dispatches; callback results then act back on
 * the registry, where removals and set changes are checked. The ready set is not emptied between
 * dispatches, so a second call sees the same marks unless the test resets it.
 */
#include "ace_ext/CGeneralReactor.h"
#include "platform/event.h"
#include "reactor_test_support.h"

#include <gtest/gtest.h>

using namespace hlx;
using namespace hlx::test::masks;
using hlx::test::CCall;
using hlx::test::CRecordingHandler;
using hlx::test::CSocketPair;

namespace {
using Registry = CDefaultReactorRegistration;
using Ptr = Registry::handler_ptr_t;

// Dispatches hand-made ready sets, so that the count of active entries is the test's to choose.
class ReactorDispatch : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(registry.open(1024, nullptr, nullptr), 0); }

    void add(CSocketPair& pair, CRecordingHandler& handler, uint32_t mask) {
        ASSERT_EQ(registry.registerHandler(pair.reader(), Ptr(&handler), mask), 0);
    }
    void ready(ACE_HANDLE handle, uint32_t mask) { ready_.applyMask(ACE_Reactor::ADD_MASK, mask, handle); }
    void dueTimer(CRecordingHandler& handler, intptr_t tag) {
        // The time comes from the queue's own clock, so the timer is due by the next dispatch. The
        // zero interval makes it fire once.
        auto timers = registry.timerQueuePtr();
        timers->schedule(&handler, reinterpret_cast<const void*>(tag), timers->gettimeofday(), ACE_Time_Value::zero);
    }
    int dispatch(int32_t active) { return dispatcher.dispatch(active, ready_); }

    Registry registry;
    CReactorDispatchPolicy<Registry> dispatcher{&registry};
    CReactorHandleSet ready_;
    std::vector<CCall> log;
};
} // namespace

TEST_F(ReactorDispatch, OneReadableSocketGivesOne) {
    CSocketPair pair;
    CRecordingHandler handler(&log);
    add(pair, handler, R);
    ready(pair.reader(), R);
    EXPECT_EQ(dispatch(1), 1);
    EXPECT_EQ(log, (std::vector<CCall>{{"input", pair.reader(), 0}}));
}

TEST_F(ReactorDispatch, OutputComesFirstAndTheCountIsSharedByTheMasks) {
    CSocketPair pair;
    CRecordingHandler handler(&log);
    add(pair, handler, R | W | E);
    ready(pair.reader(), R | W | E);
    // The active count is a budget for callbacks. With three masks ready, a budget of 1 is spent
    // on output, 2 adds the exception, and 3 is needed to reach input.
    EXPECT_EQ(dispatch(1), 1);
    EXPECT_EQ(log, (std::vector<CCall>{{"output", pair.reader(), 0}}));

    log.clear();
    EXPECT_EQ(dispatch(2), 2);
    EXPECT_EQ(log, (std::vector<CCall>{{"output", pair.reader(), 0}, {"exception", pair.reader(), 0}}));

    log.clear();
    EXPECT_EQ(dispatch(3), 3);
    EXPECT_EQ(log.back(), (CCall{"input", pair.reader(), 0}));
}

TEST_F(ReactorDispatch, TimersRunBeforeHandlersAndKeepTheCountAboveZero) {
    CSocketPair pair;
    CRecordingHandler handler(&log);
    add(pair, handler, R);
    ready(pair.reader(), R);
    dueTimer(handler, 100);
    // The budget of 2 covers the timeout and the input. Both run, yet the result is 0, where the
    // same socket without a timer gives 1.
    EXPECT_EQ(dispatch(2), 0);
    EXPECT_EQ(log, (std::vector<CCall>{{"timeout", 100, 0}, {"input", pair.reader(), 0}}));
}

TEST_F(ReactorDispatch, ASocketReadyForTwoMasksCountsTwice) {
    CSocketPair a, b;
    CRecordingHandler ha(&log), hb(&log);
    add(a, ha, R | W);
    add(b, hb, R);
    ready(a.reader(), R | W);
    ready(b.reader(), R);
    // Both units of the budget go to the first socket, one for output and one for input, so the
    // second is not called although it is ready.
    EXPECT_EQ(dispatch(2), 2);
    EXPECT_EQ(log, (std::vector<CCall>{{"output", a.reader(), 0}, {"input", a.reader(), 0}}));
}

TEST_F(ReactorDispatch, OnlyADueTimerGivesZero) {
    CRecordingHandler handler(&log);
    dueTimer(handler, 5);
    EXPECT_EQ(dispatch(1), 0);
    EXPECT_EQ(log, (std::vector<CCall>{{"timeout", 5, 0}}));
}

TEST_F(ReactorDispatch, NegativeResultsRemoveTheMasksInterest) {
    CSocketPair both, readOnly;
    CRecordingHandler hb(&log), hr(&log);
    hb.inputResult = -1;
    hr.inputResult = -1;
    add(both, hb, R | W);
    // DONT_CALL given at registration is not kept.
    add(readOnly, hr, R | ACE_Event_Handler::DONT_CALL);

    ready(both.reader(), R);
    ready(readOnly.reader(), R);
    // The pass stopped after the first removal; the handle it skipped still counts.
    EXPECT_EQ(dispatch(2), 2);
    EXPECT_EQ(log, (std::vector<CCall>{{"input", both.reader(), 0}, {"close", both.reader(), R}}));
    // The -1 from input took away R alone. W is still registered, so the handler keeps its place;
    // the read-only one below loses its last interest and disappears.
    EXPECT_EQ(registry.find(both.reader()).get(), &hb);
    EXPECT_EQ(registry.createHandleSetPtr(0)->getMask(both.reader()), W);

    log.clear();
    // Without the reset the first socket would still be marked readable and could take the single
    // active entry.
    ready_.reset();
    ready(readOnly.reader(), R);
    EXPECT_EQ(dispatch(1), 1);
    EXPECT_EQ(log, (std::vector<CCall>{{"input", readOnly.reader(), 0}, {"close", readOnly.reader(), R}}));
    EXPECT_TRUE(registry.find(readOnly.reader()).isNull());
}

TEST_F(ReactorDispatch, ARegistrationInsideACallbackStopsThePass) {
    CSocketPair a, b, c;
    CRecordingHandler ha(&log), hb(&log), hc(&log);
    add(a, ha, R);
    add(b, hb, R);
    // The lambda returns the result of registerHandler, which is 0 on success, so the pass ends
    // because the registry changed and not because of a negative result. The second socket stays
    // uncalled, but the result still counts it.
    ha.onInput = [&](ACE_HANDLE) { return registry.registerHandler(c.reader(), Ptr(&hc), R); };
    ready(a.reader(), R);
    ready(b.reader(), R);
    EXPECT_EQ(dispatch(2), 2);
    EXPECT_EQ(log, (std::vector<CCall>{{"input", a.reader(), 0}}));
    EXPECT_EQ(registry.find(c.reader()).get(), &hc);
}

TEST_F(ReactorDispatch, PositiveResultsMarkTheReadySet) {
    CSocketPair pair;
    CRecordingHandler handler(&log);
    handler.inputResult = 1;
    add(pair, handler, R);
    ready(pair.reader(), R);
    EXPECT_EQ(dispatch(1), 1);
    EXPECT_EQ(handler.count("input"), 1);
    // Set type 2 collects handles whose callback returned a positive value. The handler is called
    // once in this pass, not repeated on the spot, and stays registered.
    EXPECT_EQ(registry.createHandleSetPtr(2)->getMask(pair.reader()), R);
    EXPECT_EQ(registry.find(pair.reader()).get(), &handler);
}

TEST_F(ReactorDispatch, EventRegistrationsGetHandleSignal) {
    platform::CEvent event(true);
    CRecordingHandler handler(&log);
    // An event goes in through bind, which returns a slot number, hence the check for at least 0.
    // Its callback is handle_signal even though the ready mask is R, and its close carries mask 0
    // instead of R.
    ASSERT_GE(registry.bind(Ptr(&handler), event.handle(), false), 0);
    ready(event.handle(), R);
    EXPECT_EQ(dispatch(1), 1);
    EXPECT_EQ(log, (std::vector<CCall>{{"signal", event.handle(), 0}}));

    log.clear();
    handler.signalResult = -1;
    EXPECT_EQ(dispatch(1), 1);
    EXPECT_EQ(log, (std::vector<CCall>{{"signal", event.handle(), 0}, {"close", event.handle(), 0}}));
    EXPECT_TRUE(registry.find(event.handle()).isNull());
}

TEST_F(ReactorDispatch, HandlerExceptionsPassThroughAndRemoveNothing) {
    CSocketPair pair;
    CRecordingHandler handler;
    handler.onInput = [](ACE_HANDLE) -> int { throw std::runtime_error("handler failed"); };
    add(pair, handler, R);
    ready(pair.reader(), R);
    // Removal follows from a negative return value. A throw leaves dispatch before any result
    // exists, so the registration stays.
    EXPECT_THROW(dispatch(1), std::runtime_error);
    EXPECT_EQ(registry.find(pair.reader()).get(), &handler);
}

TEST_F(ReactorDispatch, AnIntervalTimerShorterThanItsHandlerCannotHoldTheCall) {
    // The handler takes at least 2 ms and the interval is 0.5 ms, so the next expiry has already
    // passed whenever it returns. Running timers until none is due would never finish; one call
    // per dispatch is expected.
    struct CSlowTimer : public ACE_Event_Handler {
        int calls = 0;
        int handle_timeout(const ACE_Time_Value&, const void*) override {
            ++calls;
            ::usleep(2000);
            return 0;
        }
    } slow;
    auto timers = registry.timerQueuePtr();
    timers->schedule(&slow, nullptr, timers->gettimeofday(), ACE_Time_Value(0, 500));
    EXPECT_EQ(dispatch(1), 0);
    EXPECT_EQ(slow.calls, 1);
    // The queue still holds a pointer to this local object for the next interval, and the registry
    // outlives the test body, so the timer has to be cancelled here.
    timers->cancel(&slow);
}
