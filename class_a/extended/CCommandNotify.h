#pragma once

#include "ace_ext/CReactorNotify.h"
#include "extended/CAsyncCommand.h"
#include "extended/CICommandQueueTaskHandler.h"

#include <memory>
#include <string>

class CICommandQueueTask;
class CMasterController;

// The notification pipe of a command-queue task: each record is the address of a heap holder of one
// command, which handle_input executes on the task's thread. The holder is the queue's reference to
// the command and goes once the command has run or was discarded.
class CCommandNotify : public hlx::CReactorNotify, public CICommandQueueTaskHandler {
public:
    CCommandNotify(CMasterController* host, CICommandQueueTask* task);
    // Closes here, so that the discarding of pending commands is this class's.
    ~CCommandNotify() override;

    // One record per call: a wake-up is consumed, a command executed.
    int handle_input(ACE_HANDLE handle) override;
    // Completes every pending command unexecuted, so that no sender waits for it for ever.
    void purge() override;
    // Executes and completes the command; a failure is reported and the command still completed.
    void execute(std::unique_ptr<CAsyncCommandPtr> holder) override;

    CMasterController* host() const { return m_host; }

    // Logs an exception that a task thread caught: through the host's exception stack of the calling
    // thread, or, without a host, on standard error.
    static void report(CMasterController* host, const std::string& taskName, hlx::CException& e);

private:
    void _discard(std::unique_ptr<CAsyncCommandPtr> holder);

    CMasterController* m_host;
};
