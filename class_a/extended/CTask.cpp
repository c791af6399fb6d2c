#include "extended/CTask.h"

#include "platform/thread_id.h"

#include <ace/Thread_Manager.h>
#include <cerrno>
#include <cstdio>

template <class SYNCH>
CTask<SYNCH>::CTask(const std::string& name, uint32_t threadCount)
    : ACE_Task<SYNCH>(new ACE_Thread_Manager(0, 1, 1, 25000), nullptr), m_threadCount(threadCount),
      m_threads(new std::atomic<uint32_t>[threadCount]), m_name(name) {
    for (uint32_t i = 0; i < m_threadCount; ++i)
        m_threads[i].store(0);
}

template <class SYNCH>
CTask<SYNCH>::~CTask() {
    ACE_Thread_Manager* manager = this->thr_mgr();
    this->thr_mgr(nullptr);
    if (manager != nullptr) {
        manager->close();
        delete manager;
    }
}

template <class SYNCH>
int32_t CTask<SYNCH>::run() {
    if (m_running.load())
        HLX_THROW("CTask::run", HLX_MSG("Failed to start task."), HLX_MSG("Task is already running."));
    // Without a thread nobody would ever signal the started event.
    if (startThreads() < 0 && this->thr_count() == 0) {
        const int error = errno;
        hlx::raise(HLX_SITE("CTask::run"), HLX_MSG("Failed to start the threads of task '%1'.").push(m_name),
                   HLX_MSG("No thread could be created."), static_cast<uint32_t>(error));
    }
    m_started.wait();
    if (m_exitCode.load() != 0)
        this->wait();
    return m_exitCode.load();
}

template <class SYNCH>
int32_t CTask<SYNCH>::exitCode() {
    return m_exitCode.load();
}

template <class SYNCH>
int32_t CTask<SYNCH>::threadInit() {
    return 0;
}

template <class SYNCH>
uint32_t CTask<SYNCH>::registerThread() {
    const uint32_t id = hlx::platform::threadId();
    const int32_t index = m_nextIndex.increment();
    if (index < 0 || static_cast<uint32_t>(index) >= m_threadCount)
        HLX_THROW("CTask::registerThread", HLX_MSG("Failed to register thread %1 in task '%2'.").push(id).push(m_name),
                  HLX_MSG("The thread table is full."));
    m_threads[index].store(id);
    return id;
}

template <class SYNCH>
void CTask<SYNCH>::threadExit() {}

template <class SYNCH>
int32_t CTask<SYNCH>::startThreads() {
    return this->activate(THR_NEW_LWP | THR_JOINABLE, 1, 0, ACE_DEFAULT_THREAD_PRIORITY);
}

template <class SYNCH>
uint32_t CTask<SYNCH>::threadIndex(uint32_t threadId) const {
    uint32_t index = 0;
    if (!_findIndex(threadId, index))
        HLX_THROW("CTask::threadIndex",
                  HLX_MSG("Failed to find index for thread %1 in task '%2'.").push(threadId).push(m_name),
                  HLX_MSG("No such index."));
    return index;
}

template <class SYNCH>
bool CTask<SYNCH>::isFirstThread() const {
    return threadIndex(hlx::platform::threadId()) == 0;
}

template <class SYNCH>
bool CTask<SYNCH>::_findIndex(uint32_t threadId, uint32_t& index) const {
    for (uint32_t i = 0; i < m_threadCount; ++i) {
        if (m_threads[i].load() == threadId) {
            index = i;
            return true;
        }
    }
    return false;
}

template <class SYNCH>
int CTask<SYNCH>::svc() {
    m_startLock.acquire();
    if (m_exitCode.load() != 0) {
        m_startLock.release();
        return 0;
    }

    // An exception here fails this thread's start-up like a non-zero result; one that leaves
    // registerThread means the thread never fully registered, so it gets no threadExit.
    bool registered = false;
    bool initialised = false;
    int32_t result = -1;
    try {
        registerThread();
        registered = true;
        result = threadInit();
        initialised = true;
    } catch (hlx::CException& e) {
        _reportException(e);
    }
    // Threads pass here one at a time, so until one has started successfully the passing one is the
    // first (index 0, or the one that could not even take a slot).
    if (!m_running.load())
        m_exitCode.store(result);
    const bool proceed = m_exitCode.load() == 0 && initialised;
    // Set before run() can return, so that a second run() is refused.
    if (proceed)
        m_running.store(true);
    m_started.signal();

    if (proceed) {
        m_startLock.release();
        int32_t mainResult = -1;
        try {
            mainResult = threadMain();
        } catch (hlx::CException& e) {
            _reportException(e);
        }
        try {
            threadExit();
        } catch (hlx::CException& e) {
            _reportException(e);
        }
        return mainResult;
    }

    if (registered) {
        try {
            threadExit();
        } catch (hlx::CException& e) {
            _reportException(e);
        }
    }
    m_startLock.release();
    return 0;
}

template <class SYNCH>
void CTask<SYNCH>::_reportException(hlx::CException& e) {
    std::fprintf(stderr, "Task '%s': %s\n", m_name.c_str(), e.text().c_str());
}

template class CTask<ACE_NULL_SYNCH>;
