#include "kestrel_sqlite/CSQLiteLogSettler.h"

#include <utility>

CSQLiteLogSettler::CSQLiteLogSettler(CSQLiteLogReport report, std::chrono::milliseconds tick)
    : m_report(std::move(report)), m_tick(tick), m_thread([this] { _run(); }) {}

CSQLiteLogSettler::~CSQLiteLogSettler() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CSQLiteLogSettler::_run() {
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_wake.wait_for(guard, m_tick, [this] { return m_stopping; })) {
        guard.unlock();
        for (const auto& path : CSQLitePathLogs::paths())
            path->settleNow(m_report);
        guard.lock();
    }
}
