#pragma once

#include "ace_ext/CReactorNotify.h"
#include "extended/CAsyncCommand.h"
#include "extended/CCommandNotify.h"
#include "extended/CExQueueFull.h"
#include "extended/CICommandQueueTask.h"
#include "extended/CMasterController.h"
#include "extended/CReactorTask.h"
#include "platform/thread_id.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// A reactor task to which any thread sends commands; they travel through the task's notification pipe
// (the pipe is the queue) and run on the task's thread, one per dispatch. With a host the task's
// threads are known by the task's name in the host's task registry, and the failures on them go to the
// host's exception stacks; without one they go to standard error.
template <class REACTOR>
class CCommandQueueTask : public CReactorTask<REACTOR>, public CICommandQueueTask {
public:
    CCommandQueueTask(CMasterController* host, const std::string& name, uint32_t threadCount)
        : CReactorTask<REACTOR>(name, threadCount), m_host(host) {}

    // Pending commands are completed without running.
    ~CCommandQueueTask() override {
        if (this->thr_count() > 0)
            CReactorTask<REACTOR>::stop();
        CCommandNotify* notifier = m_notifier.exchange(nullptr);
        if (notifier == nullptr)
            return;
        try {
            notifier->close();
        } catch (hlx::CException& e) {
            CCommandNotify::report(m_host, this->name(), e);
        }
        delete notifier;
    }

    // Opens the queue before any task thread exists, then starts the task.
    int32_t run() override {
        if (m_notifier.load() == nullptr) {
            auto notifier = std::make_unique<CCommandNotify>(m_host, this);
            notifier->open(this->reactor()->implementation());
            m_notifier.store(notifier.release());
        }
        return CTask<>::run();
    }

    // Any thread, after run(). The command is not queued when this throws.
    void sendCommand(CAsyncCommandPtr command) override {
        CCommandNotify* notifier = m_notifier.load();
        if (notifier == nullptr)
            HLX_THROW("CCommandQueueTask::sendCommand",
                      HLX_MSG("Cannot send command '%1' to task '%2'.").push(_commandName(command)).push(this->name()),
                      HLX_MSG("The task has not been started."));
        auto holder = std::make_unique<CAsyncCommandPtr>(command);
        try {
            notifier->notify(reinterpret_cast<uint64_t>(holder.get()));
        } catch (const hlx::CExNotifyFull&) {
            holder.reset();
            hlx::raise<CExQueueFull>(
                HLX_SITE("CCommandQueueTask::sendCommand"),
                HLX_MSG("Failed to send command '%1' to task '%2'.").push(_commandName(command)).push(this->name()),
                HLX_MSG("Command queue overflow."));
        }
        // The record in the pipe owns the holder now.
        holder.release();
    }

    std::string taskName() override { return this->name(); }
    bool deferCommand(CICommandQueueTaskHandler*, std::unique_ptr<CAsyncCommandPtr>&) override { return false; }
    uint32_t currentThreadIndex() override { return this->threadIndex(hlx::platform::threadId()); }

    uint32_t registerThread() override {
        const uint32_t id = CTask<>::registerThread();
        if (m_host != nullptr)
            m_host->taskRegistry()->registerTask(this->name());
        return id;
    }

    // Leaves the task registry and gives the thread's exception stack back to the host, which would
    // otherwise keep it until the host is destroyed.
    void threadExit() override {
        if (m_host == nullptr)
            return;
        try {
            m_host->taskRegistry()->deregisterTask();
        } catch (hlx::CException& e) {
            CCommandNotify::report(m_host, this->name(), e);
        }
        m_host->releaseExceptionFacade();
    }

    // The reactor loop; an hlx::CException from a dispatch is reported and the loop goes on.
    int32_t eventLoop(const ACE_Time_Value* maxWait) override {
        this->reactor()->owner(ACE_Thread::self());
        int32_t result = 0;
        for (;;) {
            try {
                result = this->_handleEvents(maxWait);
            } catch (hlx::CException& e) {
                CCommandNotify::report(m_host, this->name(), e);
            }
            if (this->_stopRequested())
                return result;
        }
    }

    CMasterController* host() const { return m_host; }

protected:
    void _reportException(hlx::CException& e) override { CCommandNotify::report(m_host, this->name(), e); }

private:
    static std::string _commandName(const CAsyncCommandPtr& command) {
        return command.get() != nullptr ? command.get()->name() : std::string();
    }

    CMasterController* m_host;
    // Set by run() on the owner's thread, read by any sender.
    std::atomic<CCommandNotify*> m_notifier{nullptr};
};
