#pragma once

#include "ace_ext/CReactorEventHandle.h"
#include "ace_ext/CReactorHandleSet.h"

#include <ace/Time_Value.h>
#include <cstdint>

namespace hlx {

// The wait of one pass of the event loop on Linux: a single poll() over every registration whose
// interest asks for network events, in slot order, bounded by the earliest timer and the caller's
// time. Level-triggered readiness stands in for re-arming the network events before every wait.
template <class REG>
class CReactorPollWaitPolicy {
public:
    explicit CReactorPollWaitPolicy(REG* registration) : m_registration(registration) {}
    virtual ~CReactorPollWaitPolicy() = default;
    CReactorPollWaitPolicy(const CReactorPollWaitPolicy&) = delete;
    CReactorPollWaitPolicy& operator=(const CReactorPollWaitPolicy&) = delete;

    // Loads the dispatch set with the handles that became ready. Returns their number plus the
    // number of due timers, or -1 when the wait failed (the dispatch set is then empty). The
    // caller's time value is only read.
    virtual int wait(CReactorHandleSet& dispatchSet, const ACE_Time_Value* maxWait);

    int close() { return 0; }

private:
    // Negative times wait for nothing; -1 stands for no limit.
    static int64_t _microseconds(const ACE_Time_Value* limit);

    REG* m_registration;
    // Kept from pass to pass, so that a wait allocates nothing once the lists have grown; the wait
    // ends before anything is dispatched, so passes never share it.
    CReactorWaitObjects m_objects;
};

template <class REG>
int CReactorPollWaitPolicy<REG>::wait(CReactorHandleSet& dispatchSet, const ACE_Time_Value* maxWait) {
    typename REG::timer_queue_ptr_t timers = m_registration->timerQueuePtr();
    ACE_Time_Value callers;
    ACE_Time_Value local;
    ACE_Time_Value* limit = nullptr;
    if (maxWait != nullptr) {
        callers = *maxWait;
        limit = &callers;
    }
    if (timers.valid())
        limit = timers->calculate_timeout(limit, &local);

    dispatchSet.copyFrom(**m_registration->createHandleSetPtr(0));
    CReactorWaitObjects& objects = m_objects;
    objects.clear();
    m_registration->createWaitObjects(dispatchSet, objects);
    // With every handle suspended the pass still sleeps until the next timer or the caller's time;
    // without either, nothing could ever end the wait.
    if (objects.empty() && limit == nullptr) {
        dispatchSet.reset();
        return -1;
    }
    int ready = objects.poll.wait(_microseconds(limit));
    if (ready < 0) {
        dispatchSet.reset();
        return -1;
    }
    m_registration->setSignalled(dispatchSet, objects);
    return ready + m_registration->countDueTimers(timers);
}

template <class REG>
int64_t CReactorPollWaitPolicy<REG>::_microseconds(const ACE_Time_Value* limit) {
    if (limit == nullptr)
        return -1;
    if (*limit <= ACE_Time_Value::zero)
        return 0;
    constexpr time_t kLongest = INT64_MAX / 1000000 - 1;
    if (limit->sec() >= kLongest)
        return INT64_MAX;
    return static_cast<int64_t>(limit->sec()) * 1000000 + limit->usec();
}

} // namespace hlx
