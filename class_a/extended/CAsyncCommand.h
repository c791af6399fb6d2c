#pragma once

#include "standard/CGeneralPtr.h"

#include <cstdint>
#include <string>

// A piece of work that any thread hands to a command-queue task, which runs it on its own thread.
// Commands are always held through CAsyncCommandPtr, so the sender and the queue share them.
class CAsyncCommand {
public:
    explicit CAsyncCommand(const std::string& name) : m_name(name) {}
    virtual ~CAsyncCommand() = default;

    // True makes the task execute the command without asking its deferral hook.
    virtual bool runsInline() { return false; }
    // Runs on the task's thread; the argument is that thread's index within the task.
    virtual void execute(uint32_t threadIndex) = 0;
    // Releases whoever waits for the command. Also called for a command that failed or was discarded
    // without running, so that no waiter is left behind.
    virtual void complete() = 0;

    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

using CAsyncCommandPtr = hlx::CGeneralPtr<CAsyncCommand, hlx::CMTOwnerPolicy, hlx::CNoMethodLockPolicy>;
