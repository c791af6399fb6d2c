#pragma once

#include <ace/Event_Handler.h>
#include <atomic>

class ACE_Reactor;

// The flag that ends a service's main loop. A stop request (from any thread) or the auto-shutdown timer
// (on the reactor's thread) sets it and wakes the reactor, so that the loop around handle_events sees
// the flag at once. The reactor must outlive the notifier.
class CShutdownNotifier : public ACE_Event_Handler {
public:
    explicit CShutdownNotifier(ACE_Reactor* reactor);
    CShutdownNotifier(const CShutdownNotifier&) = delete;
    CShutdownNotifier& operator=(const CShutdownNotifier&) = delete;
    ~CShutdownNotifier() override;

    bool isShutdown() const { return m_shutdown.load(); }
    // True also wakes the reactor; false only clears the flag. Never throws: the flag is set even when
    // the reactor cannot be woken.
    void setShutdown(bool value);
    bool isSet() const { return isShutdown(); }
    void set(bool value) { setShutdown(value); }

    // Announces the shutdown on standard error and arms a one-shot timer; 0 does nothing.
    void setAutoShutdown(unsigned int seconds);

    int handle_exception(ACE_HANDLE handle) override;
    int handle_timeout(const ACE_Time_Value& now, const void* arg) override;
    int handle_signal(int signal, siginfo_t* info, ucontext_t* context) override;

private:
    std::atomic<bool> m_shutdown{false};
    std::atomic<long> m_timer{-1};
};
