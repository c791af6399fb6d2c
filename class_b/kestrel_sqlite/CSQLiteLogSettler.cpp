#include "kestrel_sqlite/CSQLiteLogSettler.h"

#include "extended/CMasterController.h"

#include <utility>

CSQLiteLogSettler::CSQLiteLogSettler(CSQLiteLogReport report, std::chrono::milliseconds tick, CMasterController* host)
    : m_report(std::move(report)), m_tick(tick), m_host(host), m_thread([this] { _run(); }) {}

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
    if (m_host != nullptr) {
        try {
            m_host->taskRegistry()->registerTask("sqlite-log-settler");
            registered = true;
        } catch (...) {
            // Its lines name no task then.
        }
    }
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_wake.wait_for(guard, m_tick, [this] { return m_stopping; })) {
        guard.unlock();
        for (const auto& path : CSQLitePathLogs::paths())
            path->settleNow(m_report);
        guard.lock();
    }
    guard.unlock();
    if (registered) {
        try {
            m_host->taskRegistry()->deregisterTask();
        } catch (...) {
            // Registered by this thread, it is there.
        }
    }
}
