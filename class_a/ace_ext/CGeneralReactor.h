/*
 * Turns calls on ACE's reactor interface into calls on an implementation object and on the
 * registration that it holds. The implementation opens, closes, waits and dispatches; the
 * registration keeps handlers, masks, timers, signals and the notification pipe. A reactor goes
 * from open through repeated handle_events to close, and each pass fills a dispatch set in wait
 * and hands the same set to dispatch. Overloads that take a handler or a set of handles come down
 * to the ones for a single handle. The pass state is plain data for the thread that runs the loop,
 * while the deactivation flag is atomic because other threads may set it.
 */
#pragma once

#include "ace_ext/CGeneralReactorBase.h"
#include "ace_ext/CReactorDispatchPolicy.h"
#include "ace_ext/CReactorHandleSet.h"
#include "ace_ext/CReactorImplPolicy.h"
#include "ace_ext/CReactorNotify.h"
#include "ace_ext/CReactorPollWaitPolicy.h"
#include "ace_ext/CReactorRegistrationPolicy.h"
#include "platform/system_error.h"
#include "standard/CException.h"
#include "standard/CGeneralPtr.h"

#include <ace/Handle_Set.h>
#include <ace/Reactor.h>
#include <ace/Sig_Handler.h>
#include <ace/Signal.h>
#include <ace/Thread.h>
#include <ace/Token.h>
#include <atomic>
#include <memory>

namespace hlx {

// The pointers of the single-thread composition: no count, no lock, never owning.
template <class T>
using CReactorSTPtr =
    CGeneralPtr<T, CSTNotOwnerPolicy, CNoMethodLockPolicy, CNoObjectLockPolicy, CConstructorDeepCopyPolicy, CLockProxy>;

// The server's composition: a reactor serves the one thread that runs its event loop.
using CDefaultReactorRegistration =
    CReactorRegistrationPolicy<ACE_Noop_Token, CReactorSTPtr<ACE_Event_Handler>, CReactorSTPtr<CReactorHandleSet>,
                               CReactorSTPtr<ACE_Timer_Queue>, CReactorSTPtr<CReactorNotify>>;
using CDefaultReactorImpl =
    CReactorImplPolicy<CReactorPollWaitPolicy<CDefaultReactorRegistration>, CDefaultReactorRegistration,
                       CReactorDispatchPolicy<CDefaultReactorRegistration>>;

// ACE's reactor interface over the framework's policies: the event demultiplexer that every waiting
// thread runs, inside an ACE_Reactor that deletes it. It forwards what the design supports to its
// implementation and refuses the rest by throwing. Handlers and timers run on the thread that calls
// handle_events; other threads may only wake it (notify, wakeup_all_threads, deactivate).
template <class IMPL = CDefaultReactorImpl>
class CGeneralReactor : public CGeneralReactorBase {
public:
    using impl_t = IMPL;
    using registration_t = typename IMPL::registration_t;
    using handler_ptr_t = typename registration_t::handler_ptr_t;
    using handle_set_ptr_t = typename registration_t::handle_set_ptr_t;
    using timer_queue_ptr_t = typename registration_t::timer_queue_ptr_t;

    // Takes the implementation (the default composition when null) and opens the reactor, so that a
    // constructed reactor is open with its notification pipe registered, or the constructor threw.
    // Every reactor has its own notification pipe; the last two arguments have no effect.
    explicit CGeneralReactor(IMPL* impl = nullptr, ACE_Sig_Handler* signalHandler = nullptr,
                             ACE_Timer_Queue* timerQueue = nullptr, int disableNotifyPipe = 0,
                             ACE_Reactor_Notify* notify = nullptr, bool maskSignals = true, int queueingOrder = -1);
    ~CGeneralReactor() override;
    CGeneralReactor(const CGeneralReactor&) = delete;
    CGeneralReactor& operator=(const CGeneralReactor&) = delete;

    int open(size_t size, bool restart = false, ACE_Sig_Handler* signalHandler = nullptr,
             ACE_Timer_Queue* timerQueue = nullptr, int disableNotifyPipe = 0,
             ACE_Reactor_Notify* notify = nullptr) override;
    int current_info(ACE_HANDLE, size_t&) override;
    int set_sig_handler(ACE_Sig_Handler* signalHandler) override;
    int timer_queue(ACE_Timer_Queue* timerQueue) override;
    ACE_Timer_Queue* timer_queue() const override { return _registration()->timerQueuePtr().get(); }
    int close() override;
    int work_pending(const ACE_Time_Value& maxWaitTime = ACE_Time_Value::zero) override;

    // One pass of the event loop: waits until a handle is ready, a timer is due or the time is up
    // (no limit for null), then dispatches. The dispatcher's result when something was found, 0
    // when the time ran out, -1 when the wait failed. The time value is only read.
    int handle_events(ACE_Time_Value* maxWaitTime = nullptr) override;
    // No separate alertable wait exists here; these forms are the same pass.
    int alertable_handle_events(ACE_Time_Value* maxWaitTime = nullptr) override { return handle_events(maxWaitTime); }
    int handle_events(ACE_Time_Value& maxWaitTime) override { return handle_events(&maxWaitTime); }
    int alertable_handle_events(ACE_Time_Value& maxWaitTime) override { return handle_events(&maxWaitTime); }

    // Only stored: handle_events does not consult it.
    int deactivated() override { return m_deactivated; }
    void deactivate(int doStop) override;

    int register_handler(ACE_Event_Handler* handler, ACE_Reactor_Mask mask) override;
    int register_handler(ACE_HANDLE ioHandle, ACE_Event_Handler* handler, ACE_Reactor_Mask mask) override;
    int register_handler(ACE_HANDLE eventHandle, ACE_HANDLE ioHandle, ACE_Event_Handler* handler,
                         ACE_Reactor_Mask mask) override;
    int register_handler(const ACE_Handle_Set& handles, ACE_Event_Handler* handler, ACE_Reactor_Mask mask) override;
    int register_handler(int signum, ACE_Event_Handler* newHandler, ACE_Sig_Action* newDisposition = nullptr,
                         ACE_Event_Handler** oldHandler = nullptr, ACE_Sig_Action* oldDisposition = nullptr) override;
    int register_handler(const ACE_Sig_Set& signals, ACE_Event_Handler* newHandler,
                         ACE_Sig_Action* newDisposition = nullptr) override;

    int remove_handler(ACE_Event_Handler* handler, ACE_Reactor_Mask mask) override;
    int remove_handler(ACE_HANDLE handle, ACE_Reactor_Mask mask) override;
    int remove_handler(const ACE_Handle_Set& handles, ACE_Reactor_Mask mask) override;
    int remove_handler(int signum, ACE_Sig_Action* newDisposition, ACE_Sig_Action* oldDisposition = nullptr,
                       int sigkey = -1) override;
    int remove_handler(const ACE_Sig_Set& signals) override;

    // Acts on the handle that get_handle returns at this moment. A registration made under another
    // handle has to be addressed by that handle, and the pointer must not be null.
    int suspend_handler(ACE_Event_Handler* handler) override { return suspend_handler(handler->get_handle()); }
    int suspend_handler(ACE_HANDLE handle) override { return _registration()->suspendHandler(handle); }
    int suspend_handler(const ACE_Handle_Set& handles) override;
    int suspend_handlers() override;
    int resume_handler(ACE_Event_Handler* handler) override { return resume_handler(handler->get_handle()); }
    int resume_handler(ACE_HANDLE handle) override { return _registration()->resumeHandler(handle); }
    int resume_handler(const ACE_Handle_Set& handles) override;
    int resume_handlers() override;
    // 0 tells a handler that it cannot take over the resuming of its own handle.
    int resumable_handler() override { return 0; }
    bool uses_event_associations() override { return _registration()->usesEventAssociations() != 0; }

    long schedule_timer(ACE_Event_Handler* handler, const void* argument, const ACE_Time_Value& delay,
                        const ACE_Time_Value& interval = ACE_Time_Value::zero) override;
    int reset_timer_interval(long timerId, const ACE_Time_Value& interval) override;
    int cancel_timer(ACE_Event_Handler* handler, int dontCallHandleClose = 1) override;
    int cancel_timer(long timerId, const void** argument = nullptr, int dontCallHandleClose = 1) override;

    // ADD_MASK leaves the other bits of the handle alone: with READ set, scheduling WRITE asks for
    // both. The result is the mask from before the change and not a 0 for success.
    int schedule_wakeup(ACE_Event_Handler* handler, ACE_Reactor_Mask mask) override {
        return mask_ops(handler->get_handle(), mask, ACE_Reactor::ADD_MASK);
    }
    int schedule_wakeup(ACE_HANDLE handle, ACE_Reactor_Mask mask) override {
        return mask_ops(handle, mask, ACE_Reactor::ADD_MASK);
    }
    // The counterpart with CLR_MASK: taking WRITE away leaves READ, and the handle stays
    // registered.
    int cancel_wakeup(ACE_Event_Handler* handler, ACE_Reactor_Mask mask) override {
        return mask_ops(handler->get_handle(), mask, ACE_Reactor::CLR_MASK);
    }
    int cancel_wakeup(ACE_HANDLE handle, ACE_Reactor_Mask mask) override {
        return mask_ops(handle, mask, ACE_Reactor::CLR_MASK);
    }

    // A wake-up through the notification pipe, from any thread; returns 1. A handler is refused;
    // mask and time are ignored. CExNotifyFull passes to the caller.
    int notify(ACE_Event_Handler* handler = nullptr, ACE_Reactor_Mask mask = ACE_Event_Handler::EXCEPT_MASK,
               ACE_Time_Value* timeout = nullptr) override;
    // The limit is dropped, and the getter answers 0 whatever was set.
    void max_notify_iterations(int) override {}
    int max_notify_iterations() override { return 0; }
    // notify refuses handlers, so no pending notification can refer to one and there is nothing to
    // purge.
    int purge_pending_notifications(ACE_Event_Handler* = nullptr,
                                    ACE_Reactor_Mask = ACE_Event_Handler::ALL_EVENTS_MASK) override {
        return 0;
    }

    ACE_Event_Handler* find_handler(ACE_HANDLE handle) override;
    int handler(ACE_HANDLE handle, ACE_Reactor_Mask mask, ACE_Event_Handler** handler = nullptr) override;
    int handler(int signum, ACE_Event_Handler** handler = nullptr) override;
    bool initialized() override { return m_initialized; }
    // The registrations' used count; the capacity is the size given to open.
    size_t size() const override { return static_cast<size_t>(_registration()->usedCount()); }
    ACE_Lock& lock() override;
    // Sends one notification; an exception from notify reaches the caller here and in deactivate
    // too.
    void wakeup_all_threads() override { notify(nullptr, ACE_Event_Handler::EXCEPT_MASK, nullptr); }
    // Accepted without effect: the reactor records no owner thread.
    int owner(ACE_thread_t, ACE_thread_t* = nullptr) override { return 0; }
    int owner(ACE_thread_t* owner) override;
    // The flag is kept and handed back, and nothing else in the class reads it.
    bool restart() override { return m_restart; }
    bool restart(bool value) override;
    void requeue_position(int position) override { _registration()->requeuePosition(position); }
    int requeue_position() override { return _registration()->requeuePosition(); }

    // On the suspend set when it holds the handle, else on the wait set; the old mask.
    int mask_ops(ACE_Event_Handler* handler, ACE_Reactor_Mask mask, int operation) override {
        return mask_ops(handler->get_handle(), mask, operation);
    }
    int mask_ops(ACE_HANDLE handle, ACE_Reactor_Mask mask, int operation) override;
    int ready_ops(ACE_Event_Handler* handler, ACE_Reactor_Mask mask, int operation) override {
        return ready_ops(handler->get_handle(), mask, operation);
    }
    int ready_ops(ACE_HANDLE handle, ACE_Reactor_Mask mask, int operation) override;
    void dump() const override;

    // The framework's own lookups, in its smart pointers.
    virtual handler_ptr_t findHandlerPtr(ACE_HANDLE handle) { return _registration()->find(handle); }
    // 0 when the handle is registered with every group that the mask names, else -1.
    virtual int checkHandler(ACE_HANDLE handle, ACE_Reactor_Mask mask);
    // On -1 the caller's handler is left as it was.
    virtual int signalHandlerPtr(int signum, handler_ptr_t& handler);
    virtual int isSuspended(ACE_HANDLE handle);
    virtual int setTimerQueue(ACE_Timer_Queue* timerQueue) { return timer_queue(timerQueue); }
    virtual timer_queue_ptr_t timerQueuePtr() { return _registration()->timerQueuePtr(); }
    virtual void checkHandles() { m_impl->checkHandles(); }
    // In the default composition the token is ACE's no-op token, so there is no lock to hand over.
    virtual void renew() { _registration()->token().renew(_registration()->requeuePosition()); }

    using CGeneralReactorBase::registerEventHandler;
    int registerEventHandler(ACE_Event_Handler* handler, ACE_HANDLE eventHandle, bool autoReset) override;

    // The reactor keeps ownership; the pointer is valid for as long as the reactor lives.
    IMPL* implementation() const { return m_impl.get(); }

private:
    // The constructor fills m_impl and nothing empties it later, so it is used here without a
    // check.
    registration_t* _registration() const { return m_impl->registration(); }

    // Atomic because deactivate may run on another thread than the one that asks deactivated.
    std::atomic<int32_t> m_deactivated{0};
    // True from a successful open to a successful close; it refuses a second open and makes close
    // on a closed reactor return -1.
    bool m_initialized = false;
    bool m_restart = false;
    // Declared before m_passSet and so destroyed after it: the dispatch set goes while the
    // implementation that created it still exists.
    std::unique_ptr<IMPL> m_impl;
    // The dispatch set of the outermost pass, and whether a pass is running.
    std::unique_ptr<CReactorHandleSet> m_passSet;
    // Neither atomic nor locked, since passes run on the loop's thread alone.
    bool m_inPass = false;
};

// The reactor of the server program, and of every console task (the console's single-thread
// composition).
using CDefaultReactor = CGeneralReactor<CDefaultReactorImpl>;
using CSTGeneralReactor = CDefaultReactor;

// m_impl takes the pointer before any check, so the caller's implementation is deleted even when
// the constructor throws, and the caller must not delete it again.
template <class IMPL>
CGeneralReactor<IMPL>::CGeneralReactor(IMPL* impl, ACE_Sig_Handler* signalHandler, ACE_Timer_Queue* timerQueue,
                                       int disableNotifyPipe, ACE_Reactor_Notify* notify, bool, int)
    : m_impl(impl) {
    // The arguments are part of ACE's usual parameter list. Asking for another notifier or for
    // none is refused openly, because the reactor would otherwise run with its own pipe against
    // the caller's wish.
    if (notify != nullptr)
        HLX_THROW("CGeneralReactor::CGeneralReactor", HLX_MSG("Failed to create reactor."),
                  HLX_MSG("Notify handler must be null."));
    if (disableNotifyPipe != 0)
        HLX_THROW("CGeneralReactor::CGeneralReactor", HLX_MSG("Failed to create reactor."),
                  HLX_MSG("Notify pipe must be zero."));
    if (!m_impl)
        m_impl.reset(IMPL::createDefault());
    // Tries the largest table first and ACE's default size only if that returned -1. A failed open
    // leaves m_initialized false, so the second call is not refused as a repeat. An exception from
    // the first open is not caught and ends the construction. Since open is virtual, the call in a
    // constructor reaches this class's version, not one of a derived class.
    if (open(registration_t::kMaxTableSize, false, signalHandler, timerQueue, 0, nullptr) == -1 &&
        open(ACE_DEFAULT_SELECT_REACTOR_SIZE, false, signalHandler, timerQueue, 0, nullptr) == -1)
        HLX_THROW_SYS("CGeneralReactor::CGeneralReactor", HLX_MSG("Cannot open reactor."), platform::lastError());
}

template <class IMPL>
CGeneralReactor<IMPL>::~CGeneralReactor() {
    // Destructors are noexcept by default, so an exception that left close would end the program.
    // The -1 of a reactor that was closed before needs no handling.
    try {
        close();
    } catch (...) {
        // A handler's handle_close that throws cannot stop the destruction.
    }
}

template <class IMPL>
int CGeneralReactor<IMPL>::open(size_t size, bool restart, ACE_Sig_Handler* signalHandler, ACE_Timer_Queue* timerQueue,
                                int disableNotifyPipe, ACE_Reactor_Notify* notify) {
    if (notify != nullptr)
        HLX_THROW("CGeneralReactor::open", HLX_MSG("Failed to open reactor."), HLX_MSG("Notify handler must be null."));
    if (disableNotifyPipe != 0)
        HLX_THROW("CGeneralReactor::open", HLX_MSG("Failed to open reactor."), HLX_MSG("Notify pipe must be zero."));
    // An open reactor stays as it is; it has to be closed before it can be opened with another
    // size.
    if (m_initialized)
        return -1;
    // Stored before the implementation is opened, so the new value remains even if that fails.
    m_restart = restart;
    // Any result other than 0 is reported as -1, and the notification pipe is then not touched.
    if (m_impl->open(size, signalHandler, timerQueue) != 0)
        return -1;
    // The notifier is given this reactor to work with, so the implementation has to be open
    // before. m_initialized is set last: if opening the pipe throws, initialized() stays false.
    _registration()->notifyPtr()->open(this);
    m_initialized = true;
    return 0;
}

template <class IMPL>
int CGeneralReactor<IMPL>::current_info(ACE_HANDLE, size_t&) {
    HLX_THROW("CGeneralReactor::current_info", HLX_MSG("Failed to query reactor."),
              HLX_MSG("Operation not supported."));
}

template <class IMPL>
int CGeneralReactor<IMPL>::set_sig_handler(ACE_Sig_Handler* signalHandler) {
    _registration()->setSignalHandler(signalHandler);
    return 0;
}

template <class IMPL>
int CGeneralReactor<IMPL>::timer_queue(ACE_Timer_Queue* timerQueue) {
    _registration()->setTimerQueue(timerQueue);
    return 0;
}

template <class IMPL>
int CGeneralReactor<IMPL>::close() {
    // Makes a second close harmless, such as the destructor's after an explicit one; it returns -1
    // and changes nothing.
    if (!m_initialized || !m_impl)
        return -1;
    // The reverse of open: the pipe goes first, while the registrations it was opened with still
    // exist.
    _registration()->notifyPtr()->close();
    // On failure m_initialized stays true, so the reactor still counts as open and close can be
    // called again.
    if (m_impl->close() == -1)
        return -1;
    m_initialized = false;
    return 0;
}

template <class IMPL>
int CGeneralReactor<IMPL>::work_pending(const ACE_Time_Value&) {
    // Callers that want to look without blocking can call handle_events with a zero time value,
    // which also dispatches what it finds.
    HLX_THROW("CGeneralReactor::work_pending", HLX_MSG("Failed to query reactor."),
              HLX_MSG("Operation not supported."));
}

template <class IMPL>
int CGeneralReactor<IMPL>::handle_events(ACE_Time_Value* maxWaitTime) {
    // The pass set is kept for the next pass; a pass that a handler starts during another gets its own.
    std::unique_ptr<CReactorHandleSet> own;
    CReactorHandleSet* dispatchSet;
    // A handler may call handle_events while the outer pass is still dispatching. Waiting into the
    // shared set would overwrite the results that the outer dispatch is working through, so the
    // inner pass gets a set that is deleted when it returns.
    if (m_inPass) {
        own.reset(m_impl->createDispatchSet());
        dispatchSet = own.get();
    } else {
        // Created by the first pass and then reused, which saves an allocation in every turn of
        // the loop.
        if (!m_passSet)
            m_passSet.reset(m_impl->createDispatchSet());
        dispatchSet = m_passSet.get();
    }
    // Puts the flag back on every way out, exceptions from handlers included. It restores the
    // earlier value and not false: an inner pass starts with true and leaves true, so the outer
    // one still counts as running, and only the end of the outer pass brings back false.
    struct CPass {
        bool& running;
        const bool was;
        explicit CPass(bool& flag) : running(flag), was(flag) { running = true; }
        ~CPass() { running = was; }
    } pass(m_inPass);
    int active = m_impl->wait(*dispatchSet, maxWaitTime);
    // A timeout (0) and a failed wait (-1) go to the caller as they are, without a dispatch.
    if (active < 1)
        return active;
    return m_impl->dispatch(active, *dispatchSet);
}

template <class IMPL>
void CGeneralReactor<IMPL>::deactivate(int doStop) {
    // Stored before the wake-up, so that a loop that returns from its wait and asks deactivated()
    // already sees the new value.
    m_deactivated = doStop;
    wakeup_all_threads();
}

template <class IMPL>
int CGeneralReactor<IMPL>::register_handler(ACE_Event_Handler* handler, ACE_Reactor_Mask mask) {
    // The handler has to know its handle by now, since get_handle is called on the spot, and it
    // must not be null.
    return register_handler(handler->get_handle(), handler, mask);
}

template <class IMPL>
int CGeneralReactor<IMPL>::register_handler(ACE_HANDLE ioHandle, ACE_Event_Handler* handler, ACE_Reactor_Mask mask) {
    // The default composition wraps the handler in a pointer that does not own it, so the handler
    // has to outlive its registration or be removed first.
    return _registration()->registerHandler(ioHandle, handler_ptr_t(handler), static_cast<uint32_t>(mask));
}

template <class IMPL>
int CGeneralReactor<IMPL>::register_handler(ACE_HANDLE, ACE_HANDLE, ACE_Event_Handler*, ACE_Reactor_Mask) {
    HLX_THROW("CGeneralReactor::register_handler", HLX_MSG("Failed to register reactor handler."),
              HLX_MSG("Operation not supported."));
}

template <class IMPL>
int CGeneralReactor<IMPL>::register_handler(const ACE_Handle_Set& handles, ACE_Event_Handler* handler,
                                            ACE_Reactor_Mask mask) {
    // The iterator returns ACE_INVALID_HANDLE after the last member, so an empty set gives 0 at
    // once. The loop stops at the first failure and takes nothing back: if the third of five
    // handles fails, the first two stay registered and the last two are not tried.
    ACE_Handle_Set_Iterator next(handles);
    for (ACE_HANDLE handle = next(); handle != ACE_INVALID_HANDLE; handle = next())
        if (register_handler(handle, handler, mask) == -1)
            return -1;
    return 0;
}

template <class IMPL>
int CGeneralReactor<IMPL>::register_handler(int signum, ACE_Event_Handler* newHandler, ACE_Sig_Action* newDisposition,
                                            ACE_Event_Handler** oldHandler, ACE_Sig_Action* oldDisposition) {
    // Signals go to the signal handler object and not to the table of handles, so they do not
    // count in size().
    return _registration()->signalHandler()->register_handler(signum, newHandler, newDisposition, oldHandler,
                                                              oldDisposition);
}

template <class IMPL>
int CGeneralReactor<IMPL>::register_handler(const ACE_Sig_Set& signals, ACE_Event_Handler* newHandler,
                                            ACE_Sig_Action* newDisposition) {
    int result = 0;
    // Signal numbers start at 1. Unlike the loop over handles, this one goes on after a failure:
    // if signals 1 and 15 are in the set and 1 fails, 15 is still registered and the result is -1.
    for (int signum = 1; signum < ACE_NSIG; ++signum)
        if (signals.is_member(signum) && register_handler(signum, newHandler, newDisposition, nullptr, nullptr) == -1)
            result = -1;
    return result;
}

template <class IMPL>
int CGeneralReactor<IMPL>::remove_handler(ACE_Event_Handler* handler, ACE_Reactor_Mask mask) {
    return remove_handler(handler->get_handle(), mask);
}

template <class IMPL>
int CGeneralReactor<IMPL>::remove_handler(ACE_HANDLE handle, ACE_Reactor_Mask mask) {
    // The mask says which event groups end; the bits go to the registration as an unsigned value.
    return _registration()->removeHandler(handle, static_cast<uint32_t>(mask));
}

template <class IMPL>
int CGeneralReactor<IMPL>::remove_handler(const ACE_Handle_Set& handles, ACE_Reactor_Mask mask) {
    // Stops at the first handle that fails, so the handles before it are already removed and those
    // after it are still registered.
    ACE_Handle_Set_Iterator next(handles);
    for (ACE_HANDLE handle = next(); handle != ACE_INVALID_HANDLE; handle = next())
        if (remove_handler(handle, mask) == -1)
            return -1;
    return 0;
}

template <class IMPL>
int CGeneralReactor<IMPL>::remove_handler(int signum, ACE_Sig_Action* newDisposition, ACE_Sig_Action* oldDisposition,
                                          int sigkey) {
    return _registration()->signalHandler()->remove_handler(signum, newDisposition, oldDisposition, sigkey);
}

template <class IMPL>
int CGeneralReactor<IMPL>::remove_handler(const ACE_Sig_Set& signals) {
    int result = 0;
    // Tries every signal of the set even after a failure, and passes no new disposition for any of
    // them.
    for (int signum = 1; signum < ACE_NSIG; ++signum)
        if (signals.is_member(signum) && remove_handler(signum, nullptr, nullptr, -1) == -1)
            result = -1;
    return result;
}

template <class IMPL>
int CGeneralReactor<IMPL>::suspend_handler(const ACE_Handle_Set& handles) {
    // As with registering, a failure ends the loop and the handles suspended before it stay
    // suspended.
    ACE_Handle_Set_Iterator next(handles);
    for (ACE_HANDLE handle = next(); handle != ACE_INVALID_HANDLE; handle = next())
        if (suspend_handler(handle) == -1)
            return -1;
    return 0;
}

template <class IMPL>
int CGeneralReactor<IMPL>::suspend_handlers() {
    // By the handles the registrations are held under: one handler may serve several.
    registration_t* registration = _registration();
    // Entries without a valid handler are passed over. usedCount is read again in each turn, and
    // the result of a single suspension is not looked at, so the method returns 0 in every case.
    for (int32_t i = 0; i < registration->usedCount(); ++i)
        if (registration->handlerAt(i).valid())
            registration->suspendHandler(registration->handleAt(i));
    return 0;
}

template <class IMPL>
int CGeneralReactor<IMPL>::resume_handler(const ACE_Handle_Set& handles) {
    // Handles resumed before a failure stay resumed; an empty set gives 0.
    ACE_Handle_Set_Iterator next(handles);
    for (ACE_HANDLE handle = next(); handle != ACE_INVALID_HANDLE; handle = next())
        if (resume_handler(handle) == -1)
            return -1;
    return 0;
}

template <class IMPL>
int CGeneralReactor<IMPL>::resume_handlers() {
    registration_t* registration = _registration();
    // The same walk as in suspend_handlers, and it does not ask which handles were suspended:
    // those that a caller had suspended one by one are resumed too.
    for (int32_t i = 0; i < registration->usedCount(); ++i)
        if (registration->handlerAt(i).valid())
            registration->resumeHandler(registration->handleAt(i));
    return 0;
}

template <class IMPL>
long CGeneralReactor<IMPL>::schedule_timer(ACE_Event_Handler* handler, const void* argument,
                                           const ACE_Time_Value& delay, const ACE_Time_Value& interval) {
    // The queue expects an absolute time while the caller gives a delay, so the queue's own clock
    // is added: a delay of 5 s at time 100 is due at 105. Another clock could differ from the one
    // the queue compares with. A zero interval makes the timer fire once.
    timer_queue_ptr_t timers = _registration()->timerQueuePtr();
    return timers->schedule(handler, argument, timers->gettimeofday() + delay, interval);
}

template <class IMPL>
int CGeneralReactor<IMPL>::reset_timer_interval(long timerId, const ACE_Time_Value& interval) {
    // Changes the period of a timer that exists, named by the number that schedule_timer returned.
    return _registration()->timerQueuePtr()->reset_interval(timerId, interval);
}

template <class IMPL>
int CGeneralReactor<IMPL>::cancel_timer(ACE_Event_Handler* handler, int dontCallHandleClose) {
    timer_queue_ptr_t timers = _registration()->timerQueuePtr();
    // Without a queue there are no timers, so 0 is the right count, the same answer as for a
    // handler that has none. With the default argument the handler's handle_close is not called.
    return timers.isNull() ? 0 : timers->cancel(handler, dontCallHandleClose);
}

template <class IMPL>
int CGeneralReactor<IMPL>::cancel_timer(long timerId, const void** argument, int dontCallHandleClose) {
    timer_queue_ptr_t timers = _registration()->timerQueuePtr();
    // The argument passed when scheduling comes back through argument if that is not null, so that
    // the caller can release what it points to. Nothing is written there when there is no queue.
    return timers.isNull() ? 0 : timers->cancel(timerId, argument, dontCallHandleClose);
}

template <class IMPL>
int CGeneralReactor<IMPL>::notify(ACE_Event_Handler* handler, ACE_Reactor_Mask, ACE_Time_Value*) {
    // Refused before the pipe is touched, so a call that throws has not woken anyone.
    if (handler != nullptr)
        HLX_THROW("CGeneralReactor::notify", HLX_MSG("Failed to notify reactor handler."),
                  HLX_MSG("Operation not supported."));
    _registration()->notifyPtr()->notify(0);
    return 1;
}

template <class IMPL>
ACE_Event_Handler* CGeneralReactor<IMPL>::find_handler(ACE_HANDLE) {
    // ACE's lookup is refused; findHandlerPtr does the same job and returns the framework's
    // pointer.
    HLX_THROW("CGeneralReactor::handler", HLX_MSG("Failed to find handler."), HLX_MSG("Operation not supported."));
}

template <class IMPL>
int CGeneralReactor<IMPL>::handler(ACE_HANDLE, ACE_Reactor_Mask, ACE_Event_Handler**) {
    // checkHandler answers whether a handle is registered for a mask, and findHandlerPtr gives the
    // handler.
    HLX_THROW("CGeneralReactor::handler", HLX_MSG("Failed to register reactor handler."),
              HLX_MSG("Operation not supported."));
}

template <class IMPL>
int CGeneralReactor<IMPL>::handler(int, ACE_Event_Handler**) {
    // signalHandlerPtr is the supported way to ask for a signal's handler.
    HLX_THROW("CGeneralReactor::handler", HLX_MSG("Failed to register reactor signal handler."),
              HLX_MSG("Operation not supported."));
}

template <class IMPL>
ACE_Lock& CGeneralReactor<IMPL>::lock() {
    // The return type is a reference, so there is no null to give back and a throw is the way to
    // refuse.
    HLX_THROW("CGeneralReactor::lock", HLX_MSG("Invalid reactor lock call."), HLX_MSG("Method is deprecated."));
}

// Names the calling thread, whichever it is, so code that compares the owner with itself finds a
// match on every thread. The pointer must not be null.
template <class IMPL>
int CGeneralReactor<IMPL>::owner(ACE_thread_t* owner) {
    *owner = ACE_Thread::self();
    return 0;
}

template <class IMPL>
bool CGeneralReactor<IMPL>::restart(bool value) {
    bool previous = m_restart;
    m_restart = value;
    return previous;
}

template <class IMPL>
int CGeneralReactor<IMPL>::mask_ops(ACE_HANDLE handle, ACE_Reactor_Mask mask, int operation) {
    // The number picks one of the registration's sets: 0 for waiting, 1 for suspended, 2 for
    // ready.
    handle_set_ptr_t waiting = _registration()->createHandleSetPtr(0);
    handle_set_ptr_t suspended = _registration()->createHandleSetPtr(1);
    // Changing the wait set for a suspended handle would have it waited for again, so its change
    // goes to the suspend set. A handle that is in neither set falls to the wait set.
    handle_set_ptr_t target = suspended->isSet(handle) ? suspended : waiting;
    return static_cast<int>(target->applyMask(operation, static_cast<uint32_t>(mask), handle));
}

template <class IMPL>
int CGeneralReactor<IMPL>::ready_ops(ACE_HANDLE handle, ACE_Reactor_Mask mask, int operation) {
    // Works on the ready set directly and, unlike mask_ops, does not ask whether the handle is
    // suspended.
    return static_cast<int>(
        _registration()->createHandleSetPtr(2)->applyMask(operation, static_cast<uint32_t>(mask), handle));
}

template <class IMPL>
void CGeneralReactor<IMPL>::dump() const {
    HLX_THROW("CGeneralReactor::dump", HLX_MSG("Failed to dump reactor."), HLX_MSG("Operation not supported."));
}

template <class IMPL>
int CGeneralReactor<IMPL>::checkHandler(ACE_HANDLE handle, ACE_Reactor_Mask mask) {
    // An unknown handle is settled here, before its mask is looked at.
    if (_registration()->find(handle).isNull())
        return -1;
    // Only the wait set is consulted. A handle registered for READ gives 0 for READ but -1 for
    // READ and WRITE together, and bits held on the suspend set do not count.
    return _registration()->createHandleSetPtr(0)->hasMask(static_cast<uint32_t>(mask), handle) ? 0 : -1;
}

template <class IMPL>
int CGeneralReactor<IMPL>::signalHandlerPtr(int signum, handler_ptr_t& handler) {
    ACE_Event_Handler* found = _registration()->signalHandler()->handler(signum);
    if (found == nullptr)
        return -1;
    // The raw pointer is wrapped in the registration's pointer type, which in the default
    // composition does not keep the handler alive.
    handler = handler_ptr_t(found);
    return 0;
}

template <class IMPL>
int CGeneralReactor<IMPL>::isSuspended(ACE_HANDLE) {
    HLX_THROW("CGeneralReactor::notify", HLX_MSG("Failed to query reactor suspension state."),
              HLX_MSG("Operation not supported."));
}

template <class IMPL>
int CGeneralReactor<IMPL>::registerEventHandler(ACE_Event_Handler* handler, ACE_HANDLE eventHandle, bool autoReset) {
    // A handle given by the caller wins; the handler's own is taken only in place of an invalid
    // one. With a null handler there is nobody to ask, so bind gets the invalid handle as it is.
    if (eventHandle == ACE_INVALID_HANDLE && handler != nullptr)
        eventHandle = handler->get_handle();
    return _registration()->bind(handler_ptr_t(handler), eventHandle, autoReset);
}

} // namespace hlx
