/*
 * Runs a session's commit time-out on a real reactor and checks what its expiry does to an open
 * write, to the session's state and to the log. The fixture connects a first session, registers a
 * prototype for the key-value class and hands the session to a time-out of one second; each test
 * then arms it and pumps the reactor on its own thread. A second connection counts the stored
 * rows, so a write counts once it is committed. Log lines carry the timer id, which ties each
 * expiry or cancellation to the arming it belongs to.
 */
#include "oodb_persistence/testing/prst_objects.h"

#include "ace_ext/CGeneralReactor.h"
#include "extended/CExceptionFacade.h"
#include "oodb_persistence/CPrstObjectPrototype.h"
#include "oodb_persistence/CPrstQueryTimeOut.h"
#include "oodb_persistence/CPrstUserClassPtr.h"

#include <ace/Reactor.h>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace prst_test;

namespace {

// A recording log that also keeps the severity and module of every exception logged.
class TimeOutLog : public hlx::test::CRecordingLog {
public:
    struct CFailure {
        hlx::CException::severity_t severity;
        std::string module;
        std::string text;
    };
    // Copies the details of each exception in the stack, then passes the stack on so that the base
    // class still does its own recording.
    void logException(const CExceptionFacade::stack_t& stack) override {
        for (const CExceptionFacade::pointer_t& e : stack)
            failures.push_back({e.get()->severity(), e.get()->module(), e.get()->text()});
        CRecordingLog::logException(stack);
    }
    std::vector<CFailure> failures;
};

class TimeOutHost : public Host {
public:
    CLog* logger() override { return &timeOutLog; }
    TimeOutLog timeOutLog;
};

// A handler that counts its timers.
struct CountingTimerHandler : ACE_Event_Handler {
    int handle_timeout(const ACE_Time_Value&, const void*) override {
        ++fired;
        // Zero keeps the handler registered with the reactor; -1 would make it cancel the timer
        // and call handle_close.
        return 0;
    }
    int32_t fired = 0;
};

// A session's commit time-out on a reactor that the test's own thread runs, as the connector task's
// thread runs its own; the key-value class has an object prototype, as a schema's classes have.
class QueryTimeOut : public ::testing::Test {
protected:
    void SetUp() override {
        host.load();
        first = std::make_unique<Connection>(host);
        CIPrstObjectAbstractFactory* objects = first->context.abstractFactory()->objectFactory();
        CPrstObjectPtr<TstKeyValue> sample(session(), new TstKeyValue(&first->objects, false), nullptr);
        // The expiry looks the class up by this name. Without the entry it would end in the
        // "Unable to find prototype" failure that the last test provokes.
        objects->_insert(TstKeyValue::classNameConstant(),
                         CIPrstObjectPrototypePtr(new CPrstObjectPrototype<TstKeyValue>(sample, objects)));
        timeOut = std::make_unique<CPrstQueryTimeOut>(&reactor, TstKeyValue::classNameConstant(), &host);
        timeOut->setTimeOut(1);
        timeOut->setSession(session());
        // Drops whatever the set-up logged, so the tests can compare the complete list of lines.
        log().clear();
    }
    void TearDown() override {
        // The time-out goes first because it holds a pointer to the session that belongs to the
        // first connection.
        timeOut.reset();
        first.reset();
        second.reset();
    }

    CPrstDBSession* session() { return &first->context.session(); }
    TimeOutLog& log() { return host.timeOutLog; }
    CIFacadeRecorder& recorder() { return *host.recorder(); }
    // Counts through a connection of its own, opened on first use, so rows that the first session
    // has written but not committed are not included.
    int32_t storedRows() {
        if (!second)
            second = std::make_unique<Connection>(host);
        return second->sample->count("", "", 6, 1);
    }

    // The texts of the lines logged, each with its severity and module checked: debug lines of this
    // module unless it says otherwise.
    std::vector<std::string> lines(hlx::CException::severity_t severity = hlx::CException::debug) {
        std::vector<std::string> texts;
        for (const hlx::test::CRecordingLog::CLine& line : log().lines()) {
            // A mismatch is reported without stopping, since the fatal ASSERT macros cannot be
            // used in a function that returns a value.
            EXPECT_EQ(line.severity, severity) << line.text;
            EXPECT_EQ(line.module, "oodb_persistence") << line.text;
            texts.push_back(line.text);
        }
        return texts;
    }
    int32_t expiries() {
        // One local copy supplies both iterators, so they belong to the same vector.
        const std::vector<hlx::test::CRecordingLog::CLine> all = log().lines();
        return static_cast<int32_t>(std::count_if(all.begin(), all.end(), [](const auto& line) {
            // Matches the start of the text, because the timer id that follows differs from one
            // arming to the next.
            return line.text.rfind("Executing query time out", 0) == 0;
        }));
    }

    // Runs the reactor for the time, or until done says so.
    void run(int64_t milliseconds, const std::function<bool()>& done = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end && !(done && done())) {
            // Waits at most 20 ms per round, so that the deadline and done are looked at
            // regularly. The limit is set anew each time because handle_events reduces it by the
            // time it spent.
            ACE_Time_Value limit(0, 20000);
            reactor.handle_events(limit);
        }
    }
    void runToExpiry(int32_t count = 1) {
        // Five seconds is a ceiling for a time-out of one second. Reaching it is no failure here,
        // so the callers check the outcome themselves.
        run(5000, [&] { return expiries() >= count; });
    }
    static std::string armed(long id) {
        return "Setting up query time-out of 1 seconds, timer id = " + std::to_string(id) + ".";
    }

    // The flag true makes the reactor own its implementation and delete it. Being declared first,
    // the reactor is destroyed after the other members.
    ACE_Reactor reactor{new hlx::CSTGeneralReactor, true};
    TimeOutHost host;
    std::unique_ptr<Connection> first;
    std::unique_ptr<Connection> second;
    std::unique_ptr<CPrstQueryTimeOut> timeOut;
};

} // namespace

TEST_F(QueryTimeOut, TheExpiryEndsTheWriteLeftOpenAndSetsTheState) {
    // Opens write access by hand, which leaves the following create uncommitted: the other
    // connection counts 0 rows now and 1 after the expiry.
    first->sample->_setAccess(0, 0);
    std::unique_ptr<TstKeyValue> object = first->create("left", "open");
    EXPECT_EQ(storedRows(), 0);
    // Whatever state the session was armed in, the expiry leaves it in 1, in which the access acts.
    session()->setState(3);
    // The argument is the state the session is expected to be in, so it has to match the 3 set
    // above or nothing is armed.
    timeOut->arm(3);
    const long id = timeOut->timerId();
    // An id of -1 means that no timer is pending.
    ASSERT_NE(id, -1);
    // From here on the recorder holds the calls of the expiry alone, which is why setAccessMode
    // can be counted as exactly 1 below.
    recorder().reset();
    runToExpiry();
    EXPECT_EQ(lines(), (std::vector<std::string>{armed(id), "Executing query time out, timer id = " +
                                                                std::to_string(id) + "."}));
    EXPECT_EQ(session()->state(), 1);
    EXPECT_EQ(timeOut->timerId(), -1);
    EXPECT_EQ(recorder().calls("setAccessMode"), 1);
    EXPECT_EQ(recorder().lastArguments("setAccessMode").at(1), "2");
    EXPECT_FALSE(first->context.controller().writeAccessOpen());
    EXPECT_EQ(storedRows(), 1);
    EXPECT_TRUE(log().failures.empty());
    // Cancelled after its expiry, it does nothing.
    log().clear();
    // The expiry left the session in state 1, so the state matches and the silence comes from
    // there being no timer to cancel.
    timeOut->cancel(1);
    timeOut->cancelCurrent();
    EXPECT_TRUE(lines().empty());
}

TEST_F(QueryTimeOut, WithNoWriteOpenTheExpiryCommitsNothingAndFailsNothing) {
    const int32_t before = storedRows();
    timeOut->arm(1);
    runToExpiry();
    EXPECT_EQ(expiries(), 1);
    EXPECT_TRUE(log().failures.empty());
    EXPECT_EQ(storedRows(), before);
    // The session works on.
    first->create("after", "expiry");
    // No access was opened by hand this time, so the row is stored without any expiry.
    EXPECT_EQ(storedRows(), before + 1);
}

TEST_F(QueryTimeOut, ASecondArmReplacesThePendingTimer) {
    timeOut->arm(1);
    const long firstId = timeOut->timerId();
    run(300);
    timeOut->arm(1);
    const long secondId = timeOut->timerId();
    // The cancel line stands between the two arming lines: the old timer is withdrawn before the
    // new one is announced.
    EXPECT_EQ(lines(), (std::vector<std::string>{armed(firstId),
                                                 "Cancel query time out, timer id = " + std::to_string(firstId) + ".",
                                                 armed(secondId)}));
    // The first would have fired 700 ms from here, the second fires after 1 s.
    runToExpiry();
    // Runs on for 300 ms, so that another timer still pending has time to raise the count above 1.
    run(300);
    EXPECT_EQ(expiries(), 1);
    EXPECT_EQ(lines().back(), "Executing query time out, timer id = " + std::to_string(secondId) + ".");
}

TEST_F(QueryTimeOut, OnlyTheExpectedStateArmsAndCancels) {
    // The session is in state 1, so an expected state of 0 does not match and no timer is
    // scheduled.
    timeOut->arm(0);
    EXPECT_EQ(timeOut->timerId(), -1);
    EXPECT_TRUE(reactor.timer_queue()->is_empty());
    timeOut->arm(1);
    const long id = timeOut->timerId();
    timeOut->cancel(0);
    EXPECT_EQ(timeOut->timerId(), id);
    // The cancel with the wrong state logged nothing either.
    EXPECT_EQ(lines(), (std::vector<std::string>{armed(id)}));
    timeOut->cancel(1);
    EXPECT_EQ(timeOut->timerId(), -1);
    EXPECT_TRUE(reactor.timer_queue()->is_empty());
    EXPECT_EQ(lines().back(), "Cancel query time out, timer id = " + std::to_string(id) + ".");
    EXPECT_EQ(session()->state(), 1);

    // The current state cancels too; a cancelled time-out never fires.
    timeOut->arm(1);
    timeOut->cancelCurrent();
    EXPECT_EQ(timeOut->timerId(), -1);
    // Longer than the one-second time-out, so a timer still in the queue would have fired by now.
    run(1200);
    EXPECT_EQ(expiries(), 0);
}

TEST_F(QueryTimeOut, NoSecondsOrNoSessionDoNothing) {
    for (const int32_t seconds : {0, -5}) {
        timeOut->setTimeOut(seconds);
        timeOut->arm(1);
        EXPECT_EQ(timeOut->timerId(), -1);
    }
    EXPECT_TRUE(reactor.timer_queue()->is_empty());

    CPrstQueryTimeOut alone(&reactor, TstKeyValue::classNameConstant(), &host);
    alone.setTimeOut(1);
    alone.arm(1);
    EXPECT_EQ(alone.timerId(), -1);
    alone.cancel(1);
    alone.cancelCurrent();
    EXPECT_TRUE(reactor.timer_queue()->is_empty());
    // Armed, then left without its session: the expiry touches nothing.
    alone.setSession(session());
    alone.arm(1);
    alone.setSession(nullptr);
    log().clear();
    // The state is changed after arming, since arm(1) needs state 1. An ordinary expiry would set
    // it back to 1, so finding 4 afterwards shows the session was left alone.
    session()->setState(4);
    run(1200);
    EXPECT_EQ(alone.timerId(), -1);
    EXPECT_EQ(session()->state(), 4);
    EXPECT_TRUE(lines().empty());
}

TEST_F(QueryTimeOut, ATimeOutDestroyedWhileArmedIsNeverCalled) {
    timeOut->arm(1);
    // A marker again: an expiry would turn the 2 into 1.
    session()->setState(2);
    timeOut.reset();
    EXPECT_TRUE(reactor.timer_queue()->is_empty());
    run(1200);
    EXPECT_EQ(expiries(), 0);
    EXPECT_EQ(session()->state(), 2);
}

TEST_F(QueryTimeOut, AFailedExpiryIsLoggedAndTheReactorRunsOn) {
    CPrstQueryTimeOut unknown(&reactor, "TstNoSuchClass", &host);
    unknown.setSession(session());
    unknown.setTimeOut(1);
    unknown.arm(1);
    CountingTimerHandler later;
    // Due at 1.5 s, half a second after the failing expiry on the same reactor, so its firing
    // shows that the failure did not end the event loop.
    reactor.schedule_timer(&later, nullptr, ACE_Time_Value(1, 500000));
    run(5000, [&] { return later.fired > 0; });
    EXPECT_EQ(expiries(), 1);
    EXPECT_EQ(later.fired, 1);
    // Stops the test unless there is exactly one failure, as the checks below index the first.
    ASSERT_EQ(log().failures.size(), 1u);
    EXPECT_EQ(log().failures[0].severity, hlx::CException::error);
    EXPECT_EQ(log().failures[0].module, "oodb_persistence");
    EXPECT_EQ(log().failures[0].text, "Unable to find prototype for class 'TstNoSuchClass'. (No such prototype.)");

    // A commit that the database refuses.
    log().failures.clear();
    first->sample->_setAccess(0, 0);
    first->create("refused", "commit");
    // Set after the access was opened and the row written, so that the refusal meets the commit
    // made by the expiry.
    recorder().refuse("setAccessMode", "", TstKeyValue::kTable);
    timeOut->arm(1);
    // The failures were cleared but the lines were not, so the expiry of the unknown class still
    // counts as 1 and this one makes 2.
    runToExpiry(2);
    recorder().refuse("");
    ASSERT_EQ(log().failures.size(), 1u);
    EXPECT_EQ(log().failures[0].severity, hlx::CException::error);
    EXPECT_EQ(log().failures[0].module, "oodb_persistence");
    // The state returns to 1 even when the commit fails.
    EXPECT_EQ(session()->state(), 1);
    // Gives up the write that could not be committed, and the other connection still finds no
    // rows.
    first->sample->_cancelAccess();
    EXPECT_EQ(storedRows(), 0);
}
