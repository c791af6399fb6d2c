#pragma once

#include "ace_ext/CReactorHandleSet.h"
#include "standard/CException.h"

#include <ace/Sig_Handler.h>
#include <ace/Time_Value.h>
#include <ace/Timer_Queuefwd.h>
#include <cstddef>

namespace hlx {

// The reactor's implementation: owns the wait, registration and dispatch policies and carries the
// steps of one pass of the event loop between them.
template <class WAIT, class REG, class DISPATCH>
class CReactorImplPolicy {
public:
    using wait_t = WAIT;
    using registration_t = REG;
    using dispatch_t = DISPATCH;

    // Takes all three.
    CReactorImplPolicy(WAIT* wait, REG* registration, DISPATCH* dispatch)
        : m_wait(wait), m_registration(registration), m_dispatch(dispatch) {}
    virtual ~CReactorImplPolicy() {
        delete m_registration;
        delete m_wait;
        delete m_dispatch;
    }
    CReactorImplPolicy(const CReactorImplPolicy&) = delete;
    CReactorImplPolicy& operator=(const CReactorImplPolicy&) = delete;

    // The default composition: a registry without a timer queue of its own yet, and the dispatch
    // and wait policies over it.
    static CReactorImplPolicy* createDefault() {
        REG* registration = new REG(nullptr);
        DISPATCH* dispatch = new DISPATCH(registration);
        WAIT* wait = new WAIT(registration);
        return new CReactorImplPolicy(wait, registration, dispatch);
    }

    int open(size_t size, ACE_Sig_Handler* signalHandler, ACE_Timer_Queue* timerQueue) {
        return m_registration->open(size, signalHandler, timerQueue);
    }
    int close() {
        m_dispatch->close();
        m_wait->close();
        return m_registration->close();
    }

    CReactorHandleSet* createDispatchSet() { return m_registration->createDispatchSet(); }
    int wait(CReactorHandleSet& dispatchSet, const ACE_Time_Value* maxWait) {
        return m_wait->wait(dispatchSet, maxWait);
    }
    int dispatch(int32_t active, CReactorHandleSet& dispatchSet) { return m_dispatch->dispatch(active, dispatchSet); }

    [[noreturn]] void checkHandles() {
        HLX_THROW("CReactorImplPolicy::checkHandles", HLX_MSG("Failed to check reactor handles."),
                  HLX_MSG("Operation not supported."));
    }

    WAIT* waitPolicy() const { return m_wait; }
    REG* registration() const { return m_registration; }
    DISPATCH* dispatchPolicy() const { return m_dispatch; }

private:
    WAIT* m_wait;
    REG* m_registration;
    DISPATCH* m_dispatch;
};

} // namespace hlx
