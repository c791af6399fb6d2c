#pragma once

#include "ace_ext/CReactorEventHandle.h"
#include "ace_ext/CReactorHandleSet.h"

#include <ace/Event_Handler.h>
#include <ace/Reactor.h>
#include <ace/Time_Value.h>
#include <csignal>
#include <cstdint>
#include <memory>
#include <vector>

namespace hlx {

// One step of a dispatch pass: the timers, or the I/O handlers.
template <class POLICY>
class CReactorDispatchCmd {
public:
    using operation_t = int (POLICY::*)(CReactorHandleSet&, int32_t&, int32_t&);

    CReactorDispatchCmd(POLICY* policy, operation_t operation) : m_policy(policy), m_operation(operation) {}
    virtual ~CReactorDispatchCmd() = default;

    int execute(CReactorHandleSet& dispatchSet, int32_t& active, int32_t& dispatched) {
        return (m_policy->*m_operation)(dispatchSet, active, dispatched);
    }

private:
    POLICY* m_policy;
    operation_t m_operation;
};

// The handlers of one mask: the command's own copy of the pass's ready handles for that mask, the
// callback to call for each, and the registry's ready bits of the mask.
template <class POLICY>
class CReactorDispatchIOSetCmd {
public:
    using callback_t = int (ACE_Event_Handler::*)(ACE_HANDLE);

    CReactorDispatchIOSetCmd(callback_t callback, uint32_t mask, POLICY* policy, CReactorHandleGroup* readyBits)
        : m_callback(callback), m_mask(mask), m_policy(policy), m_readyBits(readyBits) {}
    virtual ~CReactorDispatchIOSetCmd() = default;

    void prepare(const CReactorHandleSet& dispatchSet) { m_passSet = dispatchSet.getWaitObjects(m_mask); }
    int execute(int32_t active, int32_t& dispatched) {
        return m_policy->dispatchIOSet(active, dispatched, m_mask, m_passSet, *m_readyBits, m_callback);
    }

private:
    callback_t m_callback;
    CReactorHandleGroup m_passSet;
    uint32_t m_mask;
    POLICY* m_policy;
    CReactorHandleGroup* m_readyBits;
};

// Runs the due timers and then the handlers of the ready handles of one pass: handle_output,
// handle_exception and handle_input, in this order, with one count of active entries shared by the
// three masks, and handle_signal for event registrations. A negative result removes the handler's
// interest for that mask, a positive one marks the handle in the ready set. A pass ends as soon as
// a handler has changed the registry.
template <class REG>
class CReactorDispatchPolicy {
public:
    using handler_ptr_t = typename REG::handler_ptr_t;
    using callback_t = int (ACE_Event_Handler::*)(ACE_HANDLE);

    explicit CReactorDispatchPolicy(REG* registration);
    virtual ~CReactorDispatchPolicy() = default;
    CReactorDispatchPolicy(const CReactorDispatchPolicy&) = delete;
    CReactorDispatchPolicy& operator=(const CReactorDispatchPolicy&) = delete;

    virtual int dispatchIOHandlers(CReactorHandleSet& dispatchSet, int32_t& active, int32_t& dispatched);
    virtual int dispatchIOSet(int32_t active, int32_t& dispatched, uint32_t mask, CReactorHandleGroup& passSet,
                              CReactorHandleGroup& readyBits, callback_t callback);
    virtual int dispatchTimerHandlers(CReactorHandleSet& dispatchSet, int32_t& active, int32_t& dispatched);
    // active counts the ready handles plus the due timers of the wait. Returns the number of timers
    // and handlers dispatched when none is left over, 0 when the pass stopped because the registry
    // changed or nothing more could be done.
    virtual int dispatch(int32_t active, CReactorHandleSet& dispatchSet);

    int close() { return 0; }

protected:
    void _notifyHandle(ACE_HANDLE handle, uint32_t mask, CReactorHandleGroup& readyBits, handler_ptr_t& handler,
                       bool isEvent, callback_t callback);

private:
    std::vector<std::unique_ptr<CReactorDispatchCmd<CReactorDispatchPolicy>>> m_dispatchCmds;
    std::vector<std::unique_ptr<CReactorDispatchIOSetCmd<CReactorDispatchPolicy>>> m_ioSetCmds;
    REG* m_registration;
    int32_t m_lastActive = -1;
    int32_t m_lastTotal = 0;
    // The time at which a dispatch call expires timers, taken once per call, so that an interval
    // timer shorter than its own handler cannot keep one call going for ever.
    ACE_Time_Value m_expiryTime;
};

template <class REG>
CReactorDispatchPolicy<REG>::CReactorDispatchPolicy(REG* registration) : m_registration(registration) {
    using Self = CReactorDispatchPolicy<REG>;
    m_dispatchCmds.emplace_back(new CReactorDispatchCmd<Self>(this, &Self::dispatchTimerHandlers));
    m_dispatchCmds.emplace_back(new CReactorDispatchCmd<Self>(this, &Self::dispatchIOHandlers));
    const struct {
        uint32_t mask;
        callback_t callback;
    } sets[] = {
        {ACE_Event_Handler::WRITE_MASK, &ACE_Event_Handler::handle_output},
        {ACE_Event_Handler::EXCEPT_MASK, &ACE_Event_Handler::handle_exception},
        {ACE_Event_Handler::READ_MASK, &ACE_Event_Handler::handle_input},
    };
    auto ready = m_registration->createHandleSetPtr(2);
    for (const auto& set : sets)
        m_ioSetCmds.emplace_back(
            new CReactorDispatchIOSetCmd<Self>(set.callback, set.mask, this, &ready->getWaitObjects(set.mask)));
}

template <class REG>
int CReactorDispatchPolicy<REG>::dispatch(int32_t active, CReactorHandleSet& dispatchSet) {
    for (auto& command : m_ioSetCmds)
        command->prepare(dispatchSet);
    auto timers = m_registration->timerQueuePtr();
    if (timers.valid())
        m_expiryTime = timers->gettimeofday();

    int32_t dispatched = 0;
    int result = 0;
    for (;;) {
        m_registration->setStateChanged(false);
        for (auto& command : m_dispatchCmds)
            if (command->execute(dispatchSet, active, dispatched) == -1 || active < 1)
                break;
        const int32_t total = dispatched;
        if (active < 1) {
            result = total;
            break;
        }
        if (m_registration->isStateChanged())
            break;
        const bool noProgress = m_lastActive != -1 && m_lastActive == active && m_lastTotal == total;
        m_lastActive = active;
        m_lastTotal = total;
        if (noProgress)
            break;
    }
    return result;
}

template <class REG>
int CReactorDispatchPolicy<REG>::dispatchTimerHandlers(CReactorHandleSet&, int32_t&, int32_t& dispatched) {
    auto timers = m_registration->timerQueuePtr();
    if (timers.valid() && !timers->is_empty())
        dispatched += timers->expire(m_expiryTime);
    return m_registration->isStateChanged() ? -1 : 0;
}

template <class REG>
int CReactorDispatchPolicy<REG>::dispatchIOHandlers(CReactorHandleSet&, int32_t& active, int32_t& dispatched) {
    int32_t local = 0;
    int result = 0;
    for (auto& command : m_ioSetCmds) {
        if (command->execute(active, local) == -1) {
            result = -1;
            break;
        }
    }
    active -= local;
    dispatched += local;
    return result;
}

template <class REG>
int CReactorDispatchPolicy<REG>::dispatchIOSet(int32_t active, int32_t& dispatched, uint32_t mask,
                                               CReactorHandleGroup& passSet, CReactorHandleGroup& readyBits,
                                               callback_t callback) {
    std::vector<ACE_HANDLE> done;
    for (ACE_HANDLE handle : passSet.handles()) {
        if (dispatched >= active)
            break;
        ++dispatched;
        // Once a handler has changed the registry the pass may name handles that are gone.
        if (m_registration->isStateChanged())
            continue;
        int32_t index = -1;
        handler_ptr_t handler = m_registration->find(handle, &index);
        const bool isEvent =
            handler.valid() && m_registration->eventHandleAt(index).kind() == CReactorEventHandle::kEvent;
        done.push_back(handle);
        _notifyHandle(handle, mask, readyBits, handler, isEvent, callback);
    }
    for (ACE_HANDLE handle : done)
        passSet.clr(handle);
    return dispatched > 0 && m_registration->isStateChanged() ? -1 : 0;
}

template <class REG>
void CReactorDispatchPolicy<REG>::_notifyHandle(ACE_HANDLE handle, uint32_t mask, CReactorHandleGroup& readyBits,
                                                handler_ptr_t& handler, bool isEvent, callback_t callback) {
    if (handler.isNull())
        return;
    int status = 0;
    if (isEvent) {
        // The event's descriptor travels in si_fd, the field Linux uses for descriptor signals.
        siginfo_t info{};
        info.si_fd = handle;
        mask = 0;
        status = handler->handle_signal(0, &info, nullptr);
    } else {
        status = ((**handler).*callback)(handle);
    }
    if (status < 0)
        m_registration->removeHandler(handle, mask);
    else if (status > 0)
        readyBits.set(handle);
}

} // namespace hlx
