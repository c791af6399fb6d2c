#pragma once

#include "extended/CAsyncCommand.h"

#include <cstdint>
#include <memory>
#include <string>

class CICommandQueueTaskHandler;

// A task that any thread can send commands to; they run on the task's thread, one after the other.
class CICommandQueueTask {
public:
    virtual ~CICommandQueueTask() = default;

    // Queues the command; throws CExQueueFull when the queue is full.
    virtual void sendCommand(CAsyncCommandPtr command) = 0;
    virtual std::string taskName() = 0;
    // Asked for every command that does not run inline. True means the hook took the holder (moved it
    // out); false makes the handler execute the command at once.
    virtual bool deferCommand(CICommandQueueTaskHandler* handler, std::unique_ptr<CAsyncCommandPtr>& holder) = 0;
    // The index of the calling task thread.
    virtual uint32_t currentThreadIndex() = 0;
};
