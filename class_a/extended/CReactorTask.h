#pragma once

#include "ace_ext/CReactorNotify.h"
#include "extended/CTask.h"

#include <ace/OS_NS_sys_time.h>
#include <ace/Reactor.h>
#include <ace/Thread.h>
#include <ace/Thread_Manager.h>
#include <ace/Time_Value.h>
#include <atomic>
#include <cstdint>
#include <string>

// A task whose threads run the event loop of a private reactor until the task is stopped. REACTOR is
// the reactor implementation, built with its default construction, which opens it; reactor() gives the
// ACE_Reactor around it.
template <class REACTOR>
class CReactorTask : public CTask<> {
public:
    CReactorTask(const std::string& name, uint32_t threadCount)
        : CTask<>(name, threadCount), m_reactor(new ACE_Reactor(new REACTOR(), true)) {
        ACE_Task_Base::reactor(m_reactor);
    }

    ~CReactorTask() override {
        // Deleting the reactor under a running thread would pull the loop from under it.
        if (this->thr_count() > 0)
            CReactorTask::stop();
        ACE_Task_Base::reactor(nullptr);
        m_reactor->close();
        delete m_reactor;
    }

    // Sets the stop flag and wakes the threads through the reactor's notification pipe, again every two
    // seconds, until none is left. Never called on a task thread.
    int32_t stop() override {
        m_stop.store(true);
        size_t count = this->thr_count();
        while (count != 0) {
            for (size_t i = 0; i < count; ++i) {
                try {
                    m_reactor->notify(nullptr, ACE_Event_Handler::EXCEPT_MASK, nullptr);
                } catch (const hlx::CExNotifyFull&) {
                    // A full pipe wakes the thread anyway; the next pass sends again.
                }
            }
            const ACE_Time_Value deadline = ACE_OS::gettimeofday() + ACE_Time_Value(0, kWakeUpInterval);
            this->thr_mgr()->wait(&deadline);
            count = this->thr_count();
        }
        return exitCode();
    }

    int32_t threadMain() override {
        eventLoop(nullptr);
        return exitCode();
    }

    // Runs handle_events, with maxWait as the limit of each call when given, until the stop flag is seen
    // after a call; returns the last call's result. Exceptions from handlers pass through.
    virtual int32_t eventLoop(const ACE_Time_Value* maxWait) {
        m_reactor->owner(ACE_Thread::self());
        int32_t result = 0;
        do {
            result = _handleEvents(maxWait);
        } while (!m_stop.load());
        return result;
    }

protected:
    static constexpr long kWakeUpInterval = 2000000;

    bool _stopRequested() const { return m_stop.load(); }

    // One pass of the loop; handle_events counts a time limit down, so each pass gets a fresh copy.
    int32_t _handleEvents(const ACE_Time_Value* maxWait) {
        if (maxWait == nullptr)
            return m_reactor->handle_events(nullptr);
        ACE_Time_Value limit(*maxWait);
        return m_reactor->handle_events(&limit);
    }

private:
    std::atomic<bool> m_stop{false};
    ACE_Reactor* m_reactor;
};
