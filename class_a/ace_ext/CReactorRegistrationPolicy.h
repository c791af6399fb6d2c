#pragma once

#include "ace_ext/CReactorEventHandle.h"
#include "ace_ext/CReactorHandleSet.h"
#include "ace_ext/CReactorNotify.h"
#include "platform/poll_wait.h"
#include "standard/CException.h"

#include <ace/Event_Handler.h>
#include <ace/Event_Handler_Handle_Timeout_Upcall.h>
#include <ace/Guard_T.h>
#include <ace/Monotonic_Time_Policy.h>
#include <ace/Reactor.h>
#include <ace/Recursive_Thread_Mutex.h>
#include <ace/Sig_Handler.h>
#include <ace/Timer_Heap_T.h>
#include <ace/Timer_Queue_T.h>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

namespace hlx {

// The timer queue that a registry creates for itself: it runs on the monotonic clock, so that a step
// of the wall clock neither fires timers early nor holds them back.
using CReactorTimerHeap = ACE_Timer_Heap_T<ACE_Event_Handler*, ACE_Event_Handler_Handle_Timeout_Upcall,
                                           ACE_SYNCH_RECURSIVE_MUTEX, ACE_Monotonic_Time_Policy>;

// The reactor's registry of event handlers: a dense table of slots, each holding a handler and the
// handle it is registered under, with the interest kept in the wait and suspend sets. It also holds
// what the rest of the reactor shares: the timer queue, the signal handler, the notification pipe
// and the state-changed flag that stops a dispatch pass once a handler has changed the registry.
// TOKEN guards the table; the pointer types decide how handlers, sets, timers and the notifier are
// reached (never owned).
template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
class CReactorRegistrationPolicy {
public:
    using token_t = TOKEN;
    using handler_ptr_t = EHPTR;
    using handle_set_ptr_t = HSPTR;
    using timer_queue_ptr_t = TQPTR;
    using notify_ptr_t = NPTR;

    // The largest table; the reactor opens with this many slots.
    static constexpr int32_t kMaxTableSize = 1024;

    explicit CReactorRegistrationPolicy(ACE_Timer_Queue* timerQueue = nullptr)
        : m_sets(new CReactorHandleSetMgr), m_defaultTimerQueue(timerQueue) {}
    virtual ~CReactorRegistrationPolicy();
    CReactorRegistrationPolicy(const CReactorRegistrationPolicy&) = delete;
    CReactorRegistrationPolicy& operator=(const CReactorRegistrationPolicy&) = delete;

    // Installs the timer queue (its own when none is given), a new notifier, the signal handler, and
    // a table of size free slots. 0, or -1 for more than kMaxTableSize slots.
    int open(size_t size, ACE_Sig_Handler* signalHandler, ACE_Timer_Queue* timerQueue);
    // Removes every registration (each handler gets handle_close with ALL_EVENTS) and frees the table.
    int close();

    // Registers an event: the handler's handle_signal runs when the event behind the handle is
    // signalled. The slot index, or -1.
    int32_t bind(EHPTR handler, ACE_HANDLE eventHandle, bool autoReset);
    // Registers the interest of mask for an I/O handle (the handler's own for -1). 0, or -1 with
    // errno EINVAL (no handle or handler), EBADF (not open), ENOMEM (table full) or EEXIST (another
    // handler holds the handle).
    int registerHandler(ACE_HANDLE handle, EHPTR handler, uint32_t mask);
    // The handler registered for the handle and its slot; a null pointer with errno ENOENT.
    EHPTR find(ACE_HANDLE handle, int32_t* index = nullptr);
    // Clears the mask's interest; the registration ends when none is left (an event's with any
    // removal). Unless the mask holds DONT_CALL the handler gets handle_close (handle, mask). 0, or
    // -1 for a handle without registration.
    int removeHandler(ACE_HANDLE handle, uint32_t mask);
    int usesEventAssociations() const { return 1; }

    EHPTR handlerAt(int32_t index) const { return _inTable(index) ? m_slots[index].handler : EHPTR(); }
    ACE_HANDLE handleAt(int32_t index) const {
        return _inTable(index) ? m_slots[index].eventHandle.keyHandle() : ACE_INVALID_HANDLE;
    }
    const CReactorEventHandle& eventHandleAt(int32_t index) const { return m_slots.at(index).eventHandle; }

    // Moving the interest between the wait and the suspend set; both return 0.
    int suspendHandler(ACE_HANDLE handle);
    int resumeHandler(ACE_HANDLE handle);

    // Both set errno EINVAL for the handle -1.
    bool isHandleInRange(ACE_HANDLE handle) const;
    bool isInvalidHandle(ACE_HANDLE handle) const;

    // The wait set (0), the suspend set (1) or the ready set (2). A pointer may hold its set locked
    // (the multi-thread composition): code that holds several takes the token first, then the sets in
    // this order.
    HSPTR createHandleSetPtr(int32_t type);
    CReactorHandleSet* createDispatchSet() const { return m_sets->createHandleSet(); }

    void setTimerQueue(ACE_Timer_Queue* timerQueue);
    TQPTR timerQueuePtr() const { return m_timerQueue; }
    NPTR notifyPtr() const { return m_notify; }
    void setSignalHandler(ACE_Sig_Handler* signalHandler);
    ACE_Sig_Handler* signalHandler() const { return m_signalHandler; }

    void setStateChanged(bool changed) { m_stateChanged = changed; }
    bool isStateChanged() const { return m_stateChanged; }

    // Slots in use: the index of the last occupied slot plus one.
    int32_t usedCount() const { return static_cast<int32_t>(m_used); }
    int32_t capacity() const { return static_cast<int32_t>(m_capacity); }

    int requeuePosition() {
        ACE_Guard<TOKEN> guard(m_token);
        return m_requeuePosition;
    }
    void requeuePosition(int position) {
        ACE_Guard<TOKEN> guard(m_token);
        m_requeuePosition = position;
    }
    TOKEN& token() { return m_token; }

    // Timers whose time has come; which of them fire is decided again when the queue expires.
    int32_t countDueTimers(TQPTR timerQueue);

    // The wait objects of a pass: every registration whose interest in the dispatch set asks for
    // network events, in slot order.
    void createWaitObjects(const CReactorHandleSet& dispatchSet, CReactorWaitObjects& objects) const;
    // Loads the dispatch set with what the wait reported, position by position.
    void setSignalled(CReactorHandleSet& dispatchSet, CReactorWaitObjects& objects);

protected:
    struct CSlot {
        EHPTR handler;
        CReactorEventHandle eventHandle;
    };

    // Where a registration goes: its own slot, a free slot, a new slot at the end, or nowhere
    // because another handler holds the handle.
    enum slot_choice_t { kOwnSlot, kFreeSlot, kAppend, kRefused };
    struct CSlotChoice {
        slot_choice_t choice;
        int32_t index;
    };

    CSlotChoice _findSlot(ACE_HANDLE handle, const EHPTR& handler, CReactorEventHandle::kind_t kind) const;
    int32_t _bindSlot(const CSlotChoice& slot, const EHPTR& handler, const CReactorEventHandle& eventHandle);
    int32_t _bindHandler(const EHPTR& handler, const CReactorEventHandle& eventHandle);
    int _openTable(size_t size);
    void _createNotify();
    void _destroyNotify();
    void _addMask(ACE_HANDLE handle, uint32_t mask);
    EHPTR _unbind(ACE_HANDLE handle, CReactorHandleSet& waitSet, CReactorHandleSet& suspendSet, int32_t index);
    bool _inTable(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < m_slots.size(); }

private:
    TOKEN m_token;
    int64_t m_used = 0;
    int64_t m_capacity = 0;
    std::unique_ptr<CReactorHandleSetMgr> m_sets;
    bool m_stateChanged = false;
    std::vector<CSlot> m_slots;
    TQPTR m_timerQueue;
    NPTR m_notify;
    ACE_Sig_Handler* m_signalHandler = nullptr;
    int m_requeuePosition = -1;
    ACE_Timer_Queue* m_defaultTimerQueue = nullptr;
    CReactorNotify* m_notifyObject = nullptr;
    bool m_ownsTimerQueue = false;
    bool m_ownsSignalHandler = false;
};

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::~CReactorRegistrationPolicy() {
    m_sets.reset();
    _destroyNotify();
    if (m_ownsSignalHandler)
        delete m_signalHandler;
    if (m_ownsTimerQueue)
        delete m_defaultTimerQueue;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
int CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::open(size_t size, ACE_Sig_Handler* signalHandler,
                                                                       ACE_Timer_Queue* timerQueue) {
    setTimerQueue(timerQueue != nullptr ? timerQueue : m_defaultTimerQueue);
    _destroyNotify();
    _createNotify();
    setSignalHandler(signalHandler);
    return _openTable(size);
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
int CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::close() {
    ACE_Guard<TOKEN> guard(m_token);
    if (m_slots.empty())
        return 0;
    const int32_t end = usedCount();
    for (int32_t i = 0; i < end; ++i)
        if (handlerAt(i).valid())
            removeHandler(handleAt(i), ACE_Event_Handler::ALL_EVENTS_MASK);
    m_slots.clear();
    m_capacity = 0;
    m_used = 0;
    return 0;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
int32_t CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::bind(EHPTR handler, ACE_HANDLE eventHandle,
                                                                           bool autoReset) {
    if (isInvalidHandle(eventHandle) || handler.isNull()) {
        errno = EINVAL;
        return -1;
    }
    int32_t index = _bindHandler(handler, CReactorEventHandle(eventHandle, CReactorEventHandle::kEvent, autoReset));
    if (index < 0)
        return -1;
    createHandleSetPtr(0)->applyMask(ACE_Reactor::ADD_MASK, ACE_Event_Handler::READ_MASK, eventHandle);
    setStateChanged(true);
    return index;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
int CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::registerHandler(ACE_HANDLE handle, EHPTR handler,
                                                                                  uint32_t mask) {
    if (handle == ACE_INVALID_HANDLE && handler.valid())
        handle = handler->get_handle();
    if (isInvalidHandle(handle))
        return -1;
    if (handler.isNull()) {
        errno = EINVAL;
        return -1;
    }
    // A descriptor that is not open would only make every later wait fail.
    if (int error = platform::prepareForWait(handle); error != 0) {
        errno = error;
        return -1;
    }
    if (_bindHandler(handler, CReactorEventHandle(handle, CReactorEventHandle::kIO)) < 0)
        return -1;
    _addMask(handle, mask);
    return 0;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
EHPTR CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::find(ACE_HANDLE handle, int32_t* index) {
    ACE_Guard<TOKEN> guard(m_token);
    if (isHandleInRange(handle)) {
        for (int32_t i = 0; i < usedCount(); ++i) {
            if (m_slots[i].eventHandle.keyHandle() == handle) {
                if (index != nullptr)
                    *index = i;
                return m_slots[i].handler;
            }
        }
    }
    errno = ENOENT;
    return EHPTR();
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
int CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::removeHandler(ACE_HANDLE handle, uint32_t mask) {
    EHPTR handler;
    {
        // The token before the sets, and the sets in their order, as everywhere: where pointers
        // lock their sets, any other order could deadlock with a thread that registers.
        ACE_Guard<TOKEN> guard(m_token);
        HSPTR waitSet = createHandleSetPtr(0);
        HSPTR suspendSet = createHandleSetPtr(1);
        int32_t index = -1;
        handler = find(handle, &index);
        if (handler.isNull())
            return -1;
        suspendSet->applyMask(ACE_Reactor::CLR_MASK, mask, handle);
        waitSet->applyMask(ACE_Reactor::CLR_MASK, mask, handle);
        setStateChanged(true);

        // An event registration has one interest only, so any removal ends it.
        const bool isEvent = m_slots[index].eventHandle.kind() == CReactorEventHandle::kEvent;
        if (isEvent || (!waitSet->isSet(handle) && !suspendSet->isSet(handle)))
            _unbind(handle, **waitSet, **suspendSet, index);
    }

    if ((mask & ACE_Event_Handler::DONT_CALL) == 0)
        handler->handle_close(handle, mask);
    return 0;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
int CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::suspendHandler(ACE_HANDLE handle) {
    HSPTR waitSet = createHandleSetPtr(0);
    HSPTR suspendSet = createHandleSetPtr(1);
    suspendSet->moveHandle(handle, **waitSet);
    return 0;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
int CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::resumeHandler(ACE_HANDLE handle) {
    HSPTR waitSet = createHandleSetPtr(0);
    HSPTR suspendSet = createHandleSetPtr(1);
    waitSet->moveHandle(handle, **suspendSet);
    return 0;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
bool CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::isHandleInRange(ACE_HANDLE handle) const {
    if (handle != ACE_INVALID_HANDLE)
        return true;
    errno = EINVAL;
    return false;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
bool CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::isInvalidHandle(ACE_HANDLE handle) const {
    if (handle != ACE_INVALID_HANDLE)
        return false;
    errno = EINVAL;
    return true;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
HSPTR CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::createHandleSetPtr(int32_t type) {
    switch (type) {
    case 0:
        return HSPTR(&m_sets->handleSet0());
    case 1:
        return HSPTR(&m_sets->handleSet1());
    case 2:
        return HSPTR(&m_sets->handleSet2());
    default:
        HLX_THROW("CReactorRegistrationPolicy::createHandleSetPtr", HLX_MSG("Failed to create reactor handle set."),
                  HLX_MSG("Invalid descriptor set type."));
    }
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
void CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::setTimerQueue(ACE_Timer_Queue* timerQueue) {
    ACE_Guard<TOKEN> guard(m_token);
    const bool ownQueueGiven = m_ownsTimerQueue && timerQueue == m_defaultTimerQueue;
    if (m_ownsTimerQueue) {
        m_timerQueue = TQPTR();
        delete m_defaultTimerQueue;
        m_defaultTimerQueue = nullptr;
        m_ownsTimerQueue = false;
    }
    if (timerQueue != nullptr && !ownQueueGiven) {
        m_timerQueue = TQPTR(timerQueue);
        return;
    }
    m_defaultTimerQueue = new CReactorTimerHeap;
    m_ownsTimerQueue = true;
    m_timerQueue = TQPTR(m_defaultTimerQueue);
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
void CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::setSignalHandler(ACE_Sig_Handler* signalHandler) {
    ACE_Guard<TOKEN> guard(m_token);
    if (m_ownsSignalHandler)
        delete m_signalHandler;
    m_ownsSignalHandler = signalHandler == nullptr;
    m_signalHandler = signalHandler != nullptr ? signalHandler : new ACE_Sig_Handler;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
int32_t CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::countDueTimers(TQPTR timerQueue) {
    if (timerQueue.isNull())
        return 0;
    // One hold of the queue for the whole walk: where the pointer locks, other threads schedule and
    // cancel meanwhile.
    auto locked = *timerQueue;
    ACE_Timer_Queue& queue = *locked;
    if (queue.is_empty())
        return 0;
    const ACE_Time_Value now = queue.gettimeofday();
    int32_t due = 0;
    ACE_Timer_Queue_Iterator_T<ACE_Event_Handler*>& timers = queue.iter();
    for (timers.first(); !timers.isdone(); timers.next())
        if (timers.item()->get_timer_value() <= now)
            ++due;
    return due;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
void CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::createWaitObjects(
    const CReactorHandleSet& dispatchSet, CReactorWaitObjects& objects) const {
    for (int32_t i = 0; i < usedCount(); ++i) {
        const CSlot& slot = m_slots[i];
        if (slot.handler.isNull())
            continue;
        const uint32_t interest = slot.eventHandle.interest(dispatchSet);
        const uint32_t events = CReactorEventHandle::toNetworkEvents(interest);
        if (events != 0)
            objects.add(slot.eventHandle.keyHandle(), events, i, interest);
    }
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
void CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::setSignalled(CReactorHandleSet& dispatchSet,
                                                                                CReactorWaitObjects& objects) {
    dispatchSet.reset();
    for (size_t position = 0; position < objects.size(); ++position) {
        if (!objects.poll.ready(position))
            continue;
        CReactorEventHandle& eventHandle = m_slots[objects.slots[position]].eventHandle;
        uint32_t activated =
            eventHandle.resetAndGetActivatedMask(objects.interests[position], objects.poll.events(position));
        dispatchSet.applyMask(ACE_Reactor::ADD_MASK, activated, eventHandle.keyHandle());
    }
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
typename CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::CSlotChoice
CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::_findSlot(ACE_HANDLE handle, const EHPTR& handler,
                                                                        CReactorEventHandle::kind_t kind) const {
    int32_t firstFree = -1;
    for (int32_t i = 0; i < usedCount(); ++i) {
        const CSlot& slot = m_slots[i];
        if (slot.eventHandle.keyHandle() == handle) {
            if (slot.handler.get() == handler.get() && slot.eventHandle.kind() == kind)
                return {kOwnSlot, i};
            return {kRefused, i};
        }
        if (firstFree < 0 && slot.eventHandle.isFree())
            firstFree = i;
    }
    return firstFree >= 0 ? CSlotChoice{kFreeSlot, firstFree} : CSlotChoice{kAppend, -1};
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
int32_t
CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::_bindSlot(const CSlotChoice& slot, const EHPTR& handler,
                                                                        const CReactorEventHandle& eventHandle) {
    int32_t index = slot.index;
    switch (slot.choice) {
    case kRefused:
        errno = EEXIST;
        return -1;
    case kOwnSlot:
        return index;
    case kFreeSlot:
        break;
    case kAppend:
        if (m_used >= m_capacity) {
            errno = ENOMEM;
            return -1;
        }
        index = usedCount();
        ++m_used;
        break;
    }
    m_slots[index].handler = handler;
    m_slots[index].eventHandle = eventHandle;
    return index;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
int32_t
CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::_bindHandler(const EHPTR& handler,
                                                                           const CReactorEventHandle& eventHandle) {
    ACE_Guard<TOKEN> guard(m_token);
    return _bindSlot(_findSlot(eventHandle.keyHandle(), handler, eventHandle.kind()), handler, eventHandle);
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
int CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::_openTable(size_t size) {
    ACE_Guard<TOKEN> guard(m_token);
    if (size > static_cast<size_t>(kMaxTableSize))
        return -1;
    m_slots.assign(size, CSlot{});
    m_capacity = static_cast<int64_t>(size);
    // Slot 0 counts as in use while free, so the first registration takes it without raising the count.
    m_used = size > 0 ? 1 : 0;
    return 0;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
void CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::_createNotify() {
    m_notifyObject = new CReactorNotify;
    m_notify = NPTR(m_notifyObject);
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
void CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::_destroyNotify() {
    m_notify = NPTR();
    delete m_notifyObject;
    m_notifyObject = nullptr;
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
void CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::_addMask(ACE_HANDLE handle, uint32_t mask) {
    HSPTR waitSet = createHandleSetPtr(0);
    HSPTR suspendSet = createHandleSetPtr(1);
    if (suspendSet->isSet(handle)) {
        suspendSet->applyMask(ACE_Reactor::ADD_MASK, mask, handle);
        return;
    }
    waitSet->applyMask(ACE_Reactor::ADD_MASK, mask, handle);
    setStateChanged(true);
}

template <class TOKEN, class EHPTR, class HSPTR, class TQPTR, class NPTR>
EHPTR CReactorRegistrationPolicy<TOKEN, EHPTR, HSPTR, TQPTR, NPTR>::_unbind(ACE_HANDLE handle,
                                                                            CReactorHandleSet& waitSet,
                                                                            CReactorHandleSet& suspendSet,
                                                                            int32_t index) {
    ACE_Guard<TOKEN> guard(m_token);
    CSlot& slot = m_slots[index];
    EHPTR old = slot.handler;
    // No interest may outlive the registration, whatever the removal's mask named.
    waitSet.applyMask(ACE_Reactor::CLR_MASK, ACE_Event_Handler::ALL_EVENTS_MASK, handle);
    suspendSet.applyMask(ACE_Reactor::CLR_MASK, ACE_Event_Handler::ALL_EVENTS_MASK, handle);
    slot.handler = EHPTR();
    slot.eventHandle = CReactorEventHandle();
    if (index + 1 == usedCount())
        while (m_used > 0 && m_slots[m_used - 1].eventHandle.isFree())
            --m_used;
    return old;
}

} // namespace hlx
