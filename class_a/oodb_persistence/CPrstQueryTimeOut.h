#pragma once

#include "standard/CException.h"

#include <ace/Event_Handler.h>
#include <cstdint>
#include <string>

class ACE_Reactor;
class CMasterController;
class CPrstDBSession;

// The commit time-out of a console session: a one-shot timer on the reactor of the session's task,
// armed around a database operation and cancelled after it. When it expires first, it sets the
// session's state to 1 and ends the write left open on the table of one class (through that class's
// sample object), so that a session left idle holds no transaction. Its calls and its expiry all run
// on the task's thread; it takes no lock. One timer at a time; the reactor must outlive it.
class CPrstQueryTimeOut : public ACE_Event_Handler {
public:
    CPrstQueryTimeOut(ACE_Reactor* reactor, const std::string& className, CMasterController* masterController);
    // Cancels its timer, whatever the session's state: a pending one would call a destroyed handler.
    ~CPrstQueryTimeOut() override;
    CPrstQueryTimeOut(const CPrstQueryTimeOut&) = delete;
    CPrstQueryTimeOut& operator=(const CPrstQueryTimeOut&) = delete;

    void setSession(CPrstDBSession* session) { m_session = session; }
    CPrstDBSession* session() const { return m_session; }
    // 0 (or less) never arms.
    void setTimeOut(int32_t seconds) { m_seconds = seconds; }
    int32_t timeOut() const { return m_seconds; }
    long timerId() const { return m_timerId; }
    const std::string& className() const { return m_className; }

    // Schedules the timer when the session is in the expected state, cancelling a pending one first.
    void arm(int32_t expectedState);
    // Cancels the pending timer when the session is in the expected state.
    void cancel(int32_t expectedState);
    void cancelCurrent();

    // The expiry. A failure to end the write is logged; the handler stays registered.
    int handle_timeout(const ACE_Time_Value& current, const void* act) override;

private:
    void _cancelTimer();
    void _log(int32_t severity, const hlx::CMessage& message) const;
    void _logFailure(const hlx::CException& failure) const;
    // A failure of the expiry that came as no CException.
    hlx::CException _failure(long timerId, const hlx::CMessage& reason) const;

    ACE_Reactor* m_reactor;
    long m_timerId = -1;
    CPrstDBSession* m_session = nullptr;
    std::string m_className;
    CMasterController* m_master;
    int32_t m_seconds = 0;
};
