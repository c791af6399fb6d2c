#pragma once

#include "extended/CITask.h"
#include "standard/CAtomicLong.h"
#include "standard/CException.h"
#include "standard/CMREvent.h"
#include "standard/CNRMutex.h"

#include <ace/Synch_Traits.h>
#include <ace/Task_T.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The thread handling of a task on ACE's task: run() starts the threads and waits until the first one
// has run threadInit() under the start-up lock; a failure there becomes the exit code, and run() then
// waits for the threads to end. The thread count only sizes the thread table; the default
// startThreads() starts one thread.
template <class SYNCH = ACE_NULL_SYNCH>
class CTask : public CITask, public ACE_Task<SYNCH> {
public:
    CTask(const std::string& name, uint32_t threadCount);
    // Closes the task's thread manager, which waits for the remaining threads.
    ~CTask() override;
    CTask(const CTask&) = delete;
    CTask& operator=(const CTask&) = delete;

    int32_t run() override;
    int32_t exitCode() override;
    int32_t threadInit() override;
    // Takes the next index of the thread table for the calling thread; returns its thread id.
    virtual uint32_t registerThread();
    virtual void threadExit();
    // Non-negative when at least one thread was started.
    virtual int32_t startThreads();

    // The index of a thread in the table; throws when it is not there.
    uint32_t threadIndex(uint32_t threadId) const;
    bool isFirstThread() const;
    const std::string& name() const { return m_name; }

    int svc() override;

protected:
    // A failure on a task thread that has no caller to go to; standard error by default.
    virtual void _reportException(hlx::CException& e);

private:
    bool _findIndex(uint32_t threadId, uint32_t& index) const;

    uint32_t m_threadCount;
    std::atomic<int32_t> m_exitCode{0};
    hlx::CMREvent m_started;
    hlx::CNRMutex m_startLock;
    std::atomic<bool> m_running{false};
    // Written by the registering thread, read from any thread.
    std::unique_ptr<std::atomic<uint32_t>[]> m_threads;
    hlx::CAtomicLong m_nextIndex{-1};
    std::string m_name;
};

extern template class CTask<ACE_NULL_SYNCH>;
