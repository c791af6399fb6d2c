#include "extended/CShutdownNotifier.h"

#include <ace/Reactor.h>
#include <ace/Time_Value.h>
#include <cstdio>

CShutdownNotifier::CShutdownNotifier(ACE_Reactor* reactor) : ACE_Event_Handler(reactor, 0) {}

CShutdownNotifier::~CShutdownNotifier() {
    // A timer that has not fired would call into a destroyed object.
    const long timer = m_timer.exchange(-1);
    if (timer != -1 && reactor() != nullptr)
        reactor()->cancel_timer(timer);
}

void CShutdownNotifier::setShutdown(bool value) {
    m_shutdown.store(value);
    if (!value || reactor() == nullptr)
        return;
    // The flag is set first: a notification that cannot be queued (a full pipe is readable, so the loop
    // wakes anyway) only delays the loop until its next wake-up, and a stop must never be lost to it.
    try {
        reactor()->notify(nullptr, ACE_Event_Handler::EXCEPT_MASK, nullptr);
    } catch (...) {
    }
}

void CShutdownNotifier::setAutoShutdown(unsigned int seconds) {
    if (seconds == 0)
        return;
    std::fprintf(stderr, "WARNING: THIS APP WILL AUTO SHUTDOWN AFTER %u SECONDS!\n", seconds);
    std::fflush(stderr);
    if (reactor() != nullptr)
        m_timer.store(reactor()->schedule_timer(this, nullptr, ACE_Time_Value(static_cast<time_t>(seconds))));
}

int CShutdownNotifier::handle_timeout(const ACE_Time_Value&, const void*) {
    m_timer.store(-1);
    std::fputs("WARNING: SHUTDOWN TIMER INITIATED. THIS APP IS SHUTTING DOWN.\n", stderr);
    std::fflush(stderr);
    setShutdown(true);
    return 0;
}

int CShutdownNotifier::handle_exception(ACE_HANDLE) {
    return isShutdown() ? -1 : 0;
}

int CShutdownNotifier::handle_signal(int, siginfo_t*, ucontext_t*) {
    return 0;
}
