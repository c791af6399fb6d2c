/*
 * Drives a `CDefaultReactor` through the `ACE_Reactor` that owns it, and directly for calls that
 * belong to the implementation alone. A typical test registers recording handlers, makes a
 * descriptor, timer, event or notification ready, runs a pass, and then compares the pass's return
 * value and the shared call log with what it expects. Log entries hold the callback name, the
 * handle or timer argument, and the close mask, so one comparison checks dispatch, order and
 * arguments together. In these tests served descriptors, events and notifications count towards a
 * pass's result, while expired timers do not. Timing checks use bounds with slack instead of exact
 * durations.
 */
#include "ace_ext/CGeneralReactor.h"
#include "platform/event.h"
#include "reactor_test_support.h"
#include "test_support/hlx_test.h"

#include <ace/Handle_Set.h>
#include <ace/Reactor.h>
#include <ace/Signal.h>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <thread>

using namespace hlx;
using namespace hlx::test::masks;
using hlx::test::CCall;
using hlx::test::CRecordingHandler;
using hlx::test::CSocketPair;

namespace {
// The reactor as its owners hold it: inside an ACE_Reactor that deletes it.
class GeneralReactor : public ::testing::Test {
protected:
    // `impl` is declared before `reactor`, so the pointer is set when `reactor` receives it. The
    // `true` hands over ownership, so the fixture must not delete `impl` itself.
    GeneralReactor() : impl(new CDefaultReactor), reactor(impl, true) {}

    // Handlers outlive the reactor, whose close still calls them.
    CRecordingHandler& newHandler(ACE_HANDLE handle = ACE_INVALID_HANDLE) {
        // A deque keeps references to its elements valid when more are appended, so a test can
        // hold several handlers, and the reactor their addresses, while new ones are made.
        return handlers.emplace_back(&log, handle);
    }

    // Runs one pass bounded by a relative limit and returns what `handle_events` gives. Two
    // readable sockets give 2, and a pass that only expires a timer gives 0, the same as one that
    // times out.
    int pass(int64_t milliseconds) {
        ACE_Time_Value limit;
        limit.msec(static_cast<long>(milliseconds));
        return reactor.handle_events(limit);
    }

    // Members are destroyed in reverse order: `reactor`, then `handlers`, then `log`. Close calls
    // made while the reactor goes down therefore still find both the handler and the log it writes
    // to.
    std::vector<CCall> log;
    std::deque<CRecordingHandler> handlers;
    CDefaultReactor* impl;
    ACE_Reactor reactor;
};

// Counts only the time the calling thread spends executing. A thread blocked in a wait adds almost
// nothing, which is what separates sleeping from spinning.
double threadCpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// The result is cut to whole milliseconds, so 49.9 ms reads as 49. Lower bounds in the tests sit a
// little under the nominal delay.
int64_t elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// A UDP socket on 127.0.0.1 connected to a port where nothing listens: its next send gets a port
// unreachable back, which leaves an error pending on it.
struct CRefusedUdp {
    int fd = -1;
    CRefusedUdp() {
        int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
        // The port stays zero, so `bind` lets the system pick a free one and `getsockname` reads
        // it back. Closing the probe leaves a port number that nobody is bound to.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Connecting a UDP socket sends nothing and only fixes the peer, so it succeeds without a
        // listener. It is also what lets the later port unreachable message be reported on this
        // socket.
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    }
    ~CRefusedUdp() { ::close(fd); }
    // The send itself succeeds, because the refusal comes back only after the datagram has left.
    void provoke() const { EXPECT_EQ(::send(fd, "x", 1, 0), 1); }
    // Reading `SO_ERROR` also clears it. Without that the descriptor would stay ready and be
    // reported by the next pass again. Returning 0 keeps the handler registered.
    static int clearError(ACE_HANDLE handle) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length);
        return 0;
    }
};
} // namespace

TEST_F(GeneralReactor, UnsupportedOperationsAreRefused) {
    CRecordingHandler& handler = newHandler();
    CSocketPair pair;
    // Each row pairs a call with the exact origin, message and reason of the exception it must
    // raise. Overloads that share a name, such as the `handler` rows, are told apart by their
    // message.
    struct {
        const char* where;
        const char* message;
        const char* reason;
        std::function<void()> call;
    } cases[] = {
        {"CGeneralReactor::current_info", "Failed to query reactor.", "Operation not supported.",
         [&] {
             size_t size = 0;
             reactor.current_info(pair.reader(), size);
         }},
        {"CGeneralReactor::work_pending", "Failed to query reactor.", "Operation not supported.",
         [&] { reactor.work_pending(); }},
        {"CGeneralReactor::register_handler", "Failed to register reactor handler.", "Operation not supported.",
         [&] { reactor.register_handler(pair.reader(), pair.writer(), &handler, R); }},
        {"CGeneralReactor::notify", "Failed to notify reactor handler.", "Operation not supported.",
         [&] { reactor.notify(&handler); }},
        {"CGeneralReactor::handler", "Failed to find handler.", "Operation not supported.",
         [&] { reactor.find_handler(pair.reader()); }},
        {"CGeneralReactor::handler", "Failed to register reactor handler.", "Operation not supported.",
         [&] { reactor.handler(pair.reader(), R); }},
        {"CGeneralReactor::handler", "Failed to register reactor signal handler.", "Operation not supported.",
         [&] { reactor.handler(SIGUSR1); }},
        {"CGeneralReactor::lock", "Invalid reactor lock call.", "Method is deprecated.", [&] { reactor.lock(); }},
        {"CGeneralReactor::dump", "Failed to dump reactor.", "Operation not supported.",
         // ACE_Reactor::dump does not reach its implementation in this ACE build.
         [&] { impl->dump(); }},
        {"CGeneralReactor::notify", "Failed to query reactor suspension state.", "Operation not supported.",
         [&] { impl->isSuspended(pair.reader()); }},
        {"CReactorImplPolicy::checkHandles", "Failed to check reactor handles.", "Operation not supported.",
         [&] { impl->checkHandles(); }},
        {"CGeneralReactor::CGeneralReactor", "Failed to create reactor.", "Notify handler must be null.",
         [&] { CDefaultReactor refused(nullptr, nullptr, nullptr, 0, reinterpret_cast<ACE_Reactor_Notify*>(8)); }},
        {"CGeneralReactor::CGeneralReactor", "Failed to create reactor.", "Notify pipe must be zero.",
         [&] { CDefaultReactor refused(nullptr, nullptr, nullptr, 1); }},
        {"CGeneralReactor::open", "Failed to open reactor.", "Notify handler must be null.",
         [&] { impl->open(1024, false, nullptr, nullptr, 0, reinterpret_cast<ACE_Reactor_Notify*>(8)); }},
        {"CGeneralReactor::open", "Failed to open reactor.", "Notify pipe must be zero.",
         [&] { impl->open(1024, false, nullptr, nullptr, 1); }},
    };
    // `caught` runs the call and hands back its exception. The message or origin is streamed into
    // the comparisons so that a failure shows which row it belongs to.
    for (const auto& c : cases) {
        CException e = test::caught(c.call);
        EXPECT_EQ(e.where(), c.where);
        EXPECT_EQ(e.message().format(), c.message) << c.where;
        EXPECT_EQ(e.reason().format(), c.reason) << c.message;
        EXPECT_EQ(e.severity(), CException::error);
        EXPECT_EQ(e.module(), "ace_ext");
    }
    // The refusals must leave no trace: no handler was called, the reactor is still open, and the
    // refused `notify(&handler)` left no wake-up behind for this pass to count.
    EXPECT_TRUE(handler.calls().empty());
    EXPECT_TRUE(reactor.initialized());
    EXPECT_EQ(pass(0), 0);
}

TEST_F(GeneralReactor, OpensOnceAndClosesOnce) {
    EXPECT_TRUE(impl->initialized());
    // A fresh reactor already counts one entry of its own, so a test that registers two handles
    // sees a size of 3.
    EXPECT_EQ(impl->size(), 1u);
    // Opening an open reactor and closing a closed one both give -1 instead of throwing. After a
    // close it can be opened again, and the last two checks show that notifications work in the
    // reopened reactor too.
    EXPECT_EQ(impl->open(1024), -1);
    EXPECT_EQ(reactor.close(), 0);
    EXPECT_FALSE(impl->initialized());
    EXPECT_EQ(reactor.close(), -1);
    EXPECT_EQ(impl->open(1024), 0);
    EXPECT_EQ(impl->size(), 1u);
    EXPECT_EQ(reactor.notify(), 1);
    EXPECT_EQ(pass(1000), 1);
}

TEST_F(GeneralReactor, NotifyReturnsOneAndWakesTheNextPass) {
    ACE_Time_Value later(7);
    // The handler has to be null, since a notification aimed at a handler is refused. A mask and a
    // timeout are accepted alongside it.
    EXPECT_EQ(reactor.notify(nullptr, W, &later), 1);
    auto start = std::chrono::steady_clock::now();
    // No limit is given, so the pass would block if the wake-up written earlier were not already
    // waiting for it.
    EXPECT_EQ(reactor.handle_events(), 1);
    EXPECT_LT(elapsedMs(start), 1000);

    reactor.close();
    try {
        // On a closed reactor `notify` throws `CExNotifyFull` instead of returning an error code.
        // Only that type is caught here, so another exception fails the test.
        reactor.notify();
        ADD_FAILURE() << "notify after close";
    } catch (CExNotifyFull& e) {
        EXPECT_EQ(e.reason().format(), "The reactor does not exist.");
    }
}

TEST_F(GeneralReactor, SmallQueriesAndSettings) {
    // The value 5 is accepted but not kept: the query still gives 0.
    impl->max_notify_iterations(5);
    EXPECT_EQ(impl->max_notify_iterations(), 0);
    EXPECT_EQ(impl->purge_pending_notifications(), 0);
    ACE_thread_t old = ACE_thread_t();
    // Setting the owner reports a default thread id as the previous one, whereas the query below
    // gives the calling thread.
    EXPECT_EQ(impl->owner(ACE_Thread::self(), &old), 0);
    EXPECT_EQ(old, ACE_thread_t());
    ACE_thread_t owner = ACE_thread_t();
    EXPECT_EQ(impl->owner(&owner), 0);
    EXPECT_TRUE(ACE_OS::thr_equal(owner, ACE_Thread::self()));
    // The setter returns the earlier value, here false, and the query after it shows the new one.
    EXPECT_FALSE(impl->restart(true));
    EXPECT_TRUE(impl->restart());
    impl->requeue_position(3);
    EXPECT_EQ(impl->requeue_position(), 3);
    EXPECT_EQ(impl->resumable_handler(), 0);
    EXPECT_TRUE(impl->uses_event_associations());
    impl->deactivate(1);
    EXPECT_EQ(impl->deactivated(), 1);
    // Only stored: the pass still runs and dispatches the wake-up that deactivate wrote.
    EXPECT_EQ(pass(1000), 1);
}

TEST_F(GeneralReactor, ATimerFiresAfterItsDelay) {
    CRecordingHandler& handler = newHandler();
    // The argument 9 travels as an opaque pointer and comes back as the second field of the log
    // entry. The 50 ms delay is far below the 1 s limit, so the pass has to end at the timer and
    // not at the limit.
    ASSERT_NE(reactor.schedule_timer(&handler, reinterpret_cast<const void*>(9), ACE_Time_Value(0, 50000)), -1);
    auto start = std::chrono::steady_clock::now();
    ACE_Time_Value limit(1);
    EXPECT_EQ(reactor.handle_events(limit), 0);
    int64_t took = elapsedMs(start);
    // The clock is read after the timer was scheduled, so slightly less than 50 ms may be
    // measured.
    EXPECT_GE(took, 45);
    EXPECT_LT(took, 900);
    EXPECT_EQ(log, (std::vector<CCall>{{"timeout", 9, 0}}));
    // The caller's time is only read.
    EXPECT_EQ(limit, ACE_Time_Value(1));
}

TEST_F(GeneralReactor, ADueTimerDoesNotBlockAndGivesZero) {
    CRecordingHandler& handler = newHandler();
    reactor.schedule_timer(&handler, nullptr, ACE_Time_Value::zero);
    auto start = std::chrono::steady_clock::now();
    // No limit is passed: the timer that is already due is what keeps this call from blocking.
    EXPECT_EQ(reactor.handle_events(), 0);
    EXPECT_LT(elapsedMs(start), 500);
    EXPECT_EQ(handler.count("timeout"), 1);
}

TEST_F(GeneralReactor, TimersCanBeCancelledAndRescheduled) {
    CRecordingHandler& handler = newHandler();
    long id = reactor.schedule_timer(&handler, nullptr, ACE_Time_Value(0, 20000), ACE_Time_Value(5));
    // The timer first fires after 20 ms and would then repeat every 5 s. Shortening the interval
    // is what lets the second pass see another timeout within its 1 s limit.
    EXPECT_EQ(reactor.reset_timer_interval(id, ACE_Time_Value(0, 20000)), 0);
    EXPECT_EQ(pass(1000), 0);
    EXPECT_EQ(pass(1000), 0);
    EXPECT_EQ(handler.count("timeout"), 2);
    // Cancelling by handler returns the number of timers removed. The 60 ms pass then spans about
    // three intervals without a timeout, and cancelling the old id finds nothing and gives 0.
    EXPECT_EQ(reactor.cancel_timer(&handler), 1);
    EXPECT_EQ(pass(60), 0);
    EXPECT_EQ(handler.count("timeout"), 2);
    EXPECT_EQ(reactor.cancel_timer(id), 0);
}

TEST_F(GeneralReactor, TwoReadySocketsAreServedInOnePass) {
    CSocketPair a, b;
    CRecordingHandler& ha = newHandler(a.reader());
    CRecordingHandler& hb = newHandler(b.reader());
    ASSERT_EQ(reactor.register_handler(&ha, R), 0);
    ASSERT_EQ(reactor.register_handler(&hb, R), 0);
    EXPECT_EQ(ha.reactor(), &reactor);
    // Data reaches `b` first, yet `a` is served first, so dispatch does not follow the order of
    // arrival.
    b.send();
    a.send();
    EXPECT_EQ(pass(1000), 2);
    EXPECT_EQ(log, (std::vector<CCall>{{"input", a.reader(), 0}, {"input", b.reader(), 0}}));
    EXPECT_EQ(pass(0), 0);
}

TEST_F(GeneralReactor, APassStartedByAHandlerWorksAndLaterPassesStartClean) {
    CSocketPair a, b, c;
    CRecordingHandler& ha = newHandler(a.reader());
    CRecordingHandler& hb = newHandler(b.reader());
    CRecordingHandler& hc = newHandler(c.reader());
    ASSERT_EQ(reactor.register_handler(&ha, R), 0);
    ASSERT_EQ(reactor.register_handler(&hb, R), 0);
    ASSERT_EQ(reactor.register_handler(&hc, R), 0);
    // A value no successful pass returns, so a hook that never ran cannot look like a result.
    int nested = -1;
    // Runs a second pass while the outer one is still dispatching `a`. The nested pass serves `b`,
    // which was already ready, and `c`, which was written just now, hence 2.
    ha.onInput = [&](ACE_HANDLE) {
        c.send();
        nested = pass(0);
        return 0;
    };
    a.send();
    b.send();
    pass(1000);
    EXPECT_EQ(nested, 2);
    // Guards the iterator arithmetic below, which needs three entries. Only those first three are
    // compared, and the outer pass's own return value is left unchecked.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<CCall>(log.begin(), log.begin() + 3),
              (std::vector<CCall>{{"input", a.reader(), 0}, {"input", b.reader(), 0}, {"input", c.reader(), 0}}));
    log.clear();
    ha.onInput = nullptr;
    // Results left over from the interrupted outer pass would show up here as extra calls or a
    // count other than 1.
    for (int round = 0; round < 3; ++round) {
        c.send();
        EXPECT_EQ(pass(1000), 1);
        EXPECT_EQ(log, (std::vector<CCall>{{"input", c.reader(), 0}}));
        log.clear();
        EXPECT_EQ(pass(0), 0);
    }
}

TEST_F(GeneralReactor, ANotificationEndsAnUnlimitedWait) {
    // Read before the waker starts: on a busy machine part of its sleep can pass before this thread
    // goes on.
    const auto start = std::chrono::steady_clock::now();
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reactor.notify();
    });
    // This uses EXPECT and not ASSERT because an early return would destroy `waker` while it is
    // still joinable, which terminates the process.
    EXPECT_EQ(reactor.handle_events(), 1);
    EXPECT_GE(elapsedMs(start), 40);
    waker.join();
}

TEST_F(GeneralReactor, EverythingSuspendedSleepsUntilTheTimersWithoutSpinning) {
    CRecordingHandler& handler = newHandler();
    EXPECT_EQ(reactor.suspend_handlers(), 0);
    // Nothing could end a wait without a limit.
    EXPECT_EQ(reactor.handle_events(), -1);

    reactor.schedule_timer(&handler, nullptr, ACE_Time_Value(0, 300000));
    // The wake-up is written while its reception is suspended. It must neither be counted nor make
    // the following passes return at once.
    reactor.notify();
    const double cpuBefore = threadCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    int passes = 0;
    // With a 250 ms limit and a timer at 300 ms, the passes end near 250, 300, 550, 800 and 1050
    // ms, about five in all. A loop that kept returning early would exceed both the CPU bound and
    // the limit of 8 passes.
    while (elapsedMs(start) < 1000) {
        EXPECT_GE(pass(250), 0);
        ++passes;
    }
    EXPECT_LT(threadCpuSeconds() - cpuBefore, 0.1);
    EXPECT_LE(passes, 8);
    EXPECT_EQ(handler.count("timeout"), 1);

    // The wake-up written while suspended is served after the resumption.
    EXPECT_EQ(reactor.resume_handlers(), 0);
    EXPECT_EQ(pass(1000), 1);
}

TEST_F(GeneralReactor, APeersCloseIsReportedAsInput) {
    CSocketPair pair;
    CRecordingHandler& handler = newHandler();
    // Returning -1 from the input callback makes the reactor drop the registration and call close
    // with the mask that failed, here `R`.
    handler.inputResult = -1;
    ASSERT_EQ(reactor.register_handler(pair.reader(), &handler, R), 0);
    pair.closeEnd(1);
    EXPECT_EQ(pass(1000), 1);
    EXPECT_EQ(log, (std::vector<CCall>{{"input", pair.reader(), 0}, {"close", pair.reader(), R}}));
}

TEST_F(GeneralReactor, ASocketErrorIsAnExceptionOnlyWhenAskedFor) {
    CRefusedUdp readOnly, withExcept;
    CRecordingHandler& hr = newHandler();
    CRecordingHandler& he = newHandler();
    hr.onInput = CRefusedUdp::clearError;
    he.onException = CRefusedUdp::clearError;
    ASSERT_EQ(reactor.register_handler(readOnly.fd, &hr, R), 0);
    ASSERT_EQ(reactor.register_handler(withExcept.fd, &he, R | E), 0);
    readOnly.provoke();
    withExcept.provoke();
    // Gives the port unreachable messages time to arrive, so that one pass finds both errors
    // pending.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(pass(1000), 2);
    // The exception is logged first although its socket was registered second, and that socket
    // gets no input call even though `R` was requested as well. With only `R`, the same error
    // arrives as input.
    EXPECT_EQ(log, (std::vector<CCall>{{"exception", withExcept.fd, 0}, {"input", readOnly.fd, 0}}));
    EXPECT_EQ(pass(0), 0);
}

TEST_F(GeneralReactor, ADescriptorClosedWhileRegisteredFailsThePass) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    CRecordingHandler& handler = newHandler();
    ASSERT_EQ(reactor.register_handler(fds[0], &handler, R), 0);
    ::close(fds[0]);
    ::close(fds[1]);
    // The stale registration makes the whole pass throw with `EBADF`, not just skip the handler.
    // Removing it by number still works after the close, and the next pass runs normally.
    CException e = test::caught([&] { pass(0); });
    EXPECT_EQ(e.message().format(), "Failed to enumerate network events.");
    EXPECT_EQ(e.errorCode(), uint32_t{EBADF});
    EXPECT_EQ(reactor.remove_handler(fds[0], R | DONT_CALL), 0);
    EXPECT_EQ(pass(0), 0);
}

TEST_F(GeneralReactor, DescriptorsAbove1024AreServed) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < 1600)
        GTEST_SKIP() << "the hard limit of open files is below 1600";
    const rlimit saved = limit;
    // Only the soft limit is raised, and never lowered: 1024 becomes 1600, while 4096 stays. The
    // test is skipped when the hard limit would not allow this.
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, 1600);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    {
        CSocketPair pair;
        const int high = 1500;
        // Places a duplicate of the reader at 1500, beyond what a `select` descriptor set of 1024
        // can hold. Both numbers refer to one socket, so sending through the pair makes 1500
        // readable, and the log must name 1500.
        ASSERT_EQ(::dup2(pair.reader(), high), high);
        CRecordingHandler& handler = newHandler();
        ASSERT_EQ(reactor.register_handler(high, &handler, R), 0);
        pair.send();
        EXPECT_EQ(pass(1000), 1);
        EXPECT_EQ(log, (std::vector<CCall>{{"input", high, 0}}));
        // The registration goes before the descriptor is closed, because a closed descriptor that
        // is still registered fails the next pass.
        reactor.remove_handler(high, R | DONT_CALL);
        ::close(high);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(GeneralReactor, EventRegistrationsWakeTheLoopAndGetHandleSignal) {
    platform::CEvent event(false);
    CRecordingHandler& handler = newHandler();
    EXPECT_EQ(impl->registerEventHandler(&handler, event), 1);
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.signal();
    });
    // Waits without a limit, so only the signal from the other thread can end it. Joining
    // afterwards keeps `event` alive while that thread uses it.
    EXPECT_EQ(reactor.handle_events(), 1);
    signaller.join();
    EXPECT_EQ(log, (std::vector<CCall>{{"signal", event.handle(), 0}}));
    // The auto-reset event was taken by the pass that reported it.
    EXPECT_EQ(pass(0), 0);
    EXPECT_EQ(reactor.remove_handler(event.handle(), ACE_Event_Handler::ALL_EVENTS_MASK | DONT_CALL), 0);
    EXPECT_TRUE(impl->findHandlerPtr(event.handle()).isNull());

    // -1 stands for the handler's own handle; a manual-reset event stays signalled.
    platform::CEvent manual(true, true);
    CRecordingHandler& own = newHandler(manual.handle());
    EXPECT_GE(impl->registerEventHandler(&own, ACE_INVALID_HANDLE, false), 0);
    EXPECT_EQ(pass(0), 1);
    EXPECT_EQ(pass(0), 1);
    // Resetting is what ends the repeated reports: the two passes before it both saw the same
    // signal.
    manual.reset();
    EXPECT_EQ(pass(0), 0);
}

TEST_F(GeneralReactor, HandleSetFormsStopAtTheFirstFailure) {
    CSocketPair a, b;
    const ACE_HANDLE notOpen = 1000;
    // The test depends on this number being unused, so that registering it fails.
    ASSERT_EQ(::fcntl(notOpen, F_GETFD), -1);
    CRecordingHandler& handler = newHandler();
    ACE_Handle_Set handles;
    handles.set_bit(a.reader());
    handles.set_bit(b.reader());
    handles.set_bit(notOpen);
    // Ascending: the first two are registered before the third fails.
    EXPECT_EQ(reactor.register_handler(handles, &handler, R), -1);
    EXPECT_EQ(impl->findHandlerPtr(a.reader()).get(), &handler);
    EXPECT_EQ(impl->findHandlerPtr(b.reader()).get(), &handler);
    // Nothing is rolled back: the reactor's own entry plus `a` and `b` make 3.
    EXPECT_EQ(impl->size(), 3u);
    // `checkHandler` gives 0 only if the active registration covers the whole mask. `R | W` fails
    // because `W` was never asked for, and a suspended handle fails even for `R`.
    EXPECT_EQ(impl->checkHandler(b.reader(), R), 0);
    EXPECT_EQ(impl->checkHandler(b.reader(), R | W), -1);

    EXPECT_EQ(reactor.suspend_handler(handles), 0);
    EXPECT_EQ(impl->checkHandler(a.reader(), R), -1);
    EXPECT_EQ(reactor.resume_handler(handles), 0);
    EXPECT_EQ(impl->checkHandler(a.reader(), R), 0);
    // Suspending and resuming the set gave 0 although `notOpen` has no registration, but removal
    // reports it with -1. The two registered handles come first and are gone by then.
    EXPECT_EQ(reactor.remove_handler(handles, R | DONT_CALL), -1);
    EXPECT_TRUE(impl->findHandlerPtr(b.reader()).isNull());
    EXPECT_TRUE(log.empty());
}

TEST_F(GeneralReactor, MaskOperationsActOnTheSuspendSetWhileSuspended) {
    CSocketPair pair;
    CRecordingHandler& handler = newHandler(pair.reader());
    ASSERT_EQ(reactor.register_handler(&handler, R), 0);
    // The mask calls return the mask as it was before the change: `R` here, and `R | W` from the
    // cancel below.
    EXPECT_EQ(reactor.schedule_wakeup(&handler, W), static_cast<int>(R));
    EXPECT_EQ(impl->checkHandler(pair.reader(), R | W), 0);
    // An idle socket is writable at once but has nothing to read, so only the output call is
    // logged.
    EXPECT_EQ(pass(1000), 1);
    EXPECT_EQ(log, (std::vector<CCall>{{"output", pair.reader(), 0}}));
    EXPECT_EQ(reactor.cancel_wakeup(&handler, W), static_cast<int>(R | W));

    reactor.suspend_handler(&handler);
    // The mask of a suspended handle can still be edited. The check stays at -1 until the
    // resumption, after which both `R` and the added `E` are active.
    EXPECT_EQ(reactor.mask_ops(pair.reader(), E, ACE_Reactor::ADD_MASK), static_cast<int>(R));
    EXPECT_EQ(impl->checkHandler(pair.reader(), R), -1);
    reactor.resume_handler(&handler);
    EXPECT_EQ(impl->checkHandler(pair.reader(), R | E), 0);
    // The ready mask is kept apart from the registered one: it starts at 0 although `R | E` is
    // registered, and then holds just `W`.
    EXPECT_EQ(reactor.ready_ops(pair.reader(), W, ACE_Reactor::ADD_MASK), 0);
    EXPECT_EQ(reactor.ready_ops(pair.reader(), 0, ACE_Reactor::GET_MASK), static_cast<int>(W));
}

TEST_F(GeneralReactor, SignalHandlersAreReachedThroughTheSignalHandler) {
    CRecordingHandler& handler = newHandler();
    ASSERT_EQ(reactor.register_handler(SIGUSR2, &handler), 0);
    CDefaultReactor::handler_ptr_t found;
    // The lookup returns a status and fills `found`. No signal is raised, so this checks
    // registration and removal, not delivery.
    EXPECT_EQ(impl->signalHandlerPtr(SIGUSR2, found), 0);
    EXPECT_EQ(found.get(), &handler);
    ACE_Sig_Set both;
    both.sig_add(SIGUSR2);
    EXPECT_EQ(reactor.remove_handler(both), 0);
    EXPECT_EQ(impl->signalHandlerPtr(SIGUSR2, found), -1);
}

TEST_F(GeneralReactor, TimersRunOnTheMonotonicClock) {
    timespec monotonic{};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    ACE_Time_Value queueNow = reactor.timer_queue()->gettimeofday();
    // The queue's time must lie within 2 s of the monotonic clock and over 60 s from the wall
    // clock. Timers measured this way do not move when the system time is set.
    EXPECT_LT(std::abs(static_cast<double>(queueNow.sec() - monotonic.tv_sec)), 2.0);
    EXPECT_GT(std::abs(static_cast<double>(queueNow.sec() - ACE_OS::gettimeofday().sec())), 60.0);
}

TEST_F(GeneralReactor, ReplacingTheTimerQueueKeepsTimersRunning) {
    CReactorTimerHeap own;
    EXPECT_EQ(reactor.timer_queue(&own), 0);
    EXPECT_EQ(reactor.timer_queue(), &own);
    CRecordingHandler& handler = newHandler();
    reactor.schedule_timer(&handler, nullptr, ACE_Time_Value(0, 10000));
    EXPECT_EQ(pass(1000), 0);
    EXPECT_EQ(handler.count("timeout"), 1);
    // `own` is a local and is destroyed before the fixture's reactor, so it has to be taken out
    // first. Passing null makes the reactor use another queue, which both accessors then return.
    EXPECT_EQ(impl->setTimerQueue(nullptr), 0);
    EXPECT_NE(reactor.timer_queue(), &own);
    EXPECT_EQ(impl->timerQueuePtr().get(), reactor.timer_queue());
}

TEST_F(GeneralReactor, DestroyingTheOwnerClosesEveryRegistration) {
    CSocketPair pair;
    CRecordingHandler& handler = newHandler();
    {
        // A separate reactor in an inner scope lets the test look at the log after destruction,
        // which the fixture's reactor would not allow. The handler and the sockets are declared
        // outside and outlive it.
        ACE_Reactor owner(new CDefaultReactor, true);
        ASSERT_EQ(owner.register_handler(pair.reader(), &handler, R | W), 0);
    }
    // There is a single close call for the handle, and its mask is `ALL_EVENTS_MASK` instead of
    // the registered `R | W`.
    EXPECT_EQ(log, (std::vector<CCall>{{"close", pair.reader(), ACE_Event_Handler::ALL_EVENTS_MASK}}));
}
