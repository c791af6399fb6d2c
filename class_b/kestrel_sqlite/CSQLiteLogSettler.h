#pragma once

#include "kestrel_sqlite/CSQLitePathLogs.h"
#include "standard/CTaskRegistry.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A thread that settles the log files of every database path this process keeps (CSQLitePathLogs),
// a few times a second, with or without a request: a file moved onto a path while the old file's
// sessions are idle has the old file's log and index renamed aside within a tick, so that no other
// program that opens the path then reads the new file through them, and a file moved back gets its
// own back. A path whose opening lock another thread holds is tried again at the next tick. The
// thread is joined when the object goes.
class CSQLiteLogSettler {
public:
    static constexpr std::chrono::milliseconds kTick{250};

    // With a task registry, the thread is registered as a task of its own, which its log lines name.
    // The thread asks nothing of the host itself: the host may already be going (its destructor
    // unloads the plug-ins) while the thread ticks until it is joined.
    explicit CSQLiteLogSettler(CSQLiteLogReport report, std::chrono::milliseconds tick = kTick,
                               CTaskRegistryPtr tasks = CTaskRegistryPtr());
    CSQLiteLogSettler(const CSQLiteLogSettler&) = delete;
    CSQLiteLogSettler& operator=(const CSQLiteLogSettler&) = delete;
    ~CSQLiteLogSettler();

private:
    void _run();

    const CSQLiteLogReport m_report;
    const std::chrono::milliseconds m_tick;
    CTaskRegistryPtr m_tasks;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};
