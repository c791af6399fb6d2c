/*
 * Runs a one-shot reactor timer around a write: arm schedules it, cancel and cancelCurrent
 * withdraw it, and handle_timeout acts when it fires first. m_timerId links them: -1 means that no
 * timer is pending, and both _cancelTimer and handle_timeout put it back to -1. Nothing is armed
 * without a session, so setSession and setTimeOut come before arm. Messages go to the master's
 * logger and are dropped when there is none.
 */
#include "oodb_persistence/CPrstQueryTimeOut.h"

#include "extended/CLog.h"
#include "extended/CMasterController.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstUserBase.h"
#include "standard/CException.h"

#include <ace/Reactor.h>
#include <ace/Time_Value.h>
#include <exception>

CPrstQueryTimeOut::CPrstQueryTimeOut(ACE_Reactor* reactor, const std::string& className,
                                     CMasterController* masterController)
    : ACE_Event_Handler(reactor), m_reactor(reactor), m_className(className), m_master(masterController) {}

CPrstQueryTimeOut::~CPrstQueryTimeOut() {
    // Cancels by handler, so no timer id is needed; the 1 tells the reactor not to call
    // handle_close on an object that is being destroyed.
    if (m_reactor != nullptr)
        m_reactor->cancel_timer(this, 1);
}

void CPrstQueryTimeOut::arm(int32_t expectedState) {
    if (m_session == nullptr || m_reactor == nullptr || m_seconds <= 0 || expectedState != m_session->state())
        return;
    // A second timer could never be cancelled, and would end whatever write is open when it fires.
    if (m_timerId != -1)
        _cancelTimer();
    // No interval is given, so the timer fires once. A failure returns -1, the same value as "no
    // timer", so cancel then has nothing to do.
    m_timerId = m_reactor->schedule_timer(this, nullptr, ACE_Time_Value(m_seconds));
    if (m_timerId == -1) {
        _log(hlx::CException::error, HLX_MSG("Cannot set up query time-out of %1 seconds.").push(m_seconds));
        return;
    }
    _log(hlx::CException::debug, HLX_MSG("Setting up query time-out of %1 seconds, timer id = %2.")
                                     .push(m_seconds)
                                     .push(static_cast<int64_t>(m_timerId)));
}

void CPrstQueryTimeOut::cancel(int32_t expectedState) {
    // In another state the timer stays pending: after arm(2), a cancel(3) with the session in
    // state 3 passes this test, but a cancel(2) does not.
    if (m_session == nullptr || m_timerId == -1 || expectedState != m_session->state())
        return;
    _cancelTimer();
}

void CPrstQueryTimeOut::cancelCurrent() {
    if (m_session != nullptr)
        cancel(m_session->state());
}

int CPrstQueryTimeOut::handle_timeout(const ACE_Time_Value&, const void*) {
    // The reactor has already dropped a one-shot timer that fires. The id is cleared first, so
    // that no later arm or cancel uses the stale one; the copy serves the messages.
    const long fired = m_timerId;
    m_timerId = -1;
    if (m_session == nullptr)
        return 0;
    _log(hlx::CException::debug,
         HLX_MSG("Executing query time out, timer id = %1.").push(static_cast<int64_t>(fired)));
    // Set before the write is ended, so the session is in state 1 even when the steps below fail.
    m_session->setState(1);
    // An exception leaving a handler would end the task's thread.
    try {
        CPrstAbstractFactory* factory = m_session->abstractFactory();
        // Raised inside the try, so a missing factory ends up in the log like other failures.
        if (factory == nullptr)
            hlx::raise<CPrstException<11>>(HLX_SITE("CPrstQueryTimeOut::handle_timeout"),
                                           HLX_MSG("Unable to find prototype for class '%1'.").push(m_className),
                                           HLX_MSG("No such prototype."));
        factory->sample(m_className)->_setWriteAccess();
    } catch (const hlx::CException& e) {
        _logFailure(e);
    } catch (const std::exception& e) {
        _logFailure(_failure(fired, hlx::CMessage(e.what(), HLX_MODULE)));
    } catch (...) {
        _logFailure(_failure(fired, HLX_MSG("Unknown exception.")));
    }
    // A return of -1 would make the reactor remove the handler and call handle_close.
    return 0;
}

void CPrstQueryTimeOut::_cancelTimer() {
    _log(hlx::CException::debug,
         HLX_MSG("Cancel query time out, timer id = %1.").push(static_cast<int64_t>(m_timerId)));
    // Cancels this one id; the null pointer declines the timer's argument, and the 1 again
    // suppresses handle_close.
    m_reactor->cancel_timer(m_timerId, nullptr, 1);
    m_timerId = -1;
}

// A failing logger fails nothing here: the expiry runs inside the reactor's loop.
void CPrstQueryTimeOut::_log(int32_t severity, const hlx::CMessage& message) const {
    try {
        if (CLog* log = m_master != nullptr ? m_master->logger() : nullptr)
            log->log(static_cast<hlx::CException::severity_t>(severity), message, 0);
    } catch (...) {
    }
}

// Gives foreign exceptions the same form as the module's own, so that _logFailure handles one
// type. The id is passed in because m_timerId is already -1 by then.
hlx::CException CPrstQueryTimeOut::_failure(long timerId, const hlx::CMessage& reason) const {
    hlx::CException failure;
    failure.setClassName(hlx::typeNameOf(this));
    failure.setFile(__FILE__);
    failure.setLine(__LINE__);
    failure.setMessage(HLX_MSG("Cannot execute query time out, timer id = %1.").push(static_cast<int64_t>(timerId)));
    failure.setReason(reason);
    failure.setWhere("CPrstQueryTimeOut::handle_timeout");
    failure.setObject(this);
    return failure;
}

// Logged as this module's error, wherever it was raised.
void CPrstQueryTimeOut::_logFailure(const hlx::CException& failure) const {
    CLog* log = m_master != nullptr ? m_master->logger() : nullptr;
    if (log == nullptr)
        return;
    // The caught exception is const, so severity and module are overwritten on a copy.
    hlx::CException logged(failure);
    logged.setSeverity(hlx::CException::error);
    logged.setModule(HLX_MODULE);
    try {
        log->logOne(logged);
    } catch (...) {
    }
}
