/*
 * Runs one background thread that wakes at each tick, takes the current list of database paths and
 * settles them one by one, until the destructor raises the stop flag, wakes the thread and joins
 * it.
 */
#include "kestrel_sqlite/CSQLiteLogSettler.h"

#include <utility>

CSQLiteLogSettler::CSQLiteLogSettler(CSQLiteLogReport report, std::chrono::milliseconds tick, CTaskRegistryPtr tasks)
    : m_report(std::move(report)), m_tick(tick), m_tasks(std::move(tasks)), m_thread([this] { _run(); }) {}

CSQLiteLogSettler::~CSQLiteLogSettler() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CSQLiteLogSettler::_run() {
    bool registered = false;
    if (!m_tasks.isNull()) {
        try {
            m_tasks->registerTask("sqlite-log-settler");
            registered = true;
        } catch (...) {
            // Its lines name no task then.
        }
    }
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_wake.wait_for(guard, m_tick, [this] { return m_stopping; })) {
        // Unlocked while the paths settle: renames and reports can take time, and the destructor
        // must be able to set the flag meanwhile. The next wait tests the flag first.
        guard.unlock();
        for (const auto& path : CSQLitePathLogs::paths())
            path->settleNow(m_report);
        guard.lock();
    }
    guard.unlock();
    if (registered) {
        try {
            m_tasks->deregisterTask();
        } catch (...) {
            // Registered by this thread, it is there.
        }
    }
}
