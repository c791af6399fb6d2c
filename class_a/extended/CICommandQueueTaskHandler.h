#pragma once

#include "extended/CAsyncCommand.h"

#include <ace/Event_Handler.h>
#include <memory>

class CICommandQueueTask;

// The part of a command queue's handler that executes commands for its task.
class CICommandQueueTaskHandler : public ACE_Event_Handler {
public:
    explicit CICommandQueueTaskHandler(CICommandQueueTask* task) : m_task(task) {}

    // Runs the holder's command; the holder goes when the call ends. This class does not run it.
    virtual void execute(std::unique_ptr<CAsyncCommandPtr> holder) {}

    CICommandQueueTask* task() const { return m_task; }

private:
    CICommandQueueTask* m_task;
};
