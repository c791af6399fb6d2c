/*
 * Resolves addresses to names on up to four worker threads while callers wait for a bounded time.
 * A caller finds or creates the cache entry for the address, queues the address and sleeps on
 * m_finished; a worker takes it from the queue, resolves it unlocked, fills the entry and wakes
 * the callers. Callers asking for the same address share one entry. One mutex guards the entries,
 * the queue, the threads and the limit.
 */
#include "tftp_base/CReverseLookup.h"

#include "standard/CEndpoint.h"
#include "standard/CIHostResolver.h"

#include <netdb.h>
#include <system_error>

CReverseLookup::CReverseLookup(std::chrono::milliseconds limit) : m_limit(limit) {}

CReverseLookup::~CReverseLookup() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_queued.notify_all();
    // Joined without the lock, which the workers need to see m_stopping and return. Addresses
    // still queued are dropped.
    for (std::thread& thread : m_threads)
        thread.join();
}

void CReverseLookup::setLimit(std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_limit = limit;
}

std::chrono::milliseconds CReverseLookup::limit() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_limit;
}

// Under the lock.
void CReverseLookup::_forgetFinished() {
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = it->second.done ? m_entries.erase(it) : std::next(it);
}

CReverseLookup::CNames CReverseLookup::lookup(const hlx::CIPAddress& address) {
    const std::string key = address.string();
    std::unique_lock<std::mutex> lock(m_lock);
    const clock_t::time_point now = clock_t::now();
    auto found = m_entries.find(key);
    if (found != m_entries.end() && found->second.done && found->second.expires <= now) {
        m_entries.erase(found);
        found = m_entries.end();
    }
    if (found == m_entries.end()) {
        // Nothing is cached here, so a later call for the address tries again.
        if (m_waiting.size() >= kMaxWaiting)
            return CNames();
        // Entries under way stay, so the map can exceed the maximum by those.
        if (m_entries.size() >= kMaxEntries)
            _forgetFinished();
        m_entries.emplace(key, CEntry());
        m_waiting.push_back(address);
        _startThread();
        // With no worker at all nobody would finish the entry, and later callers would wait on it
        // in vain.
        if (m_threads.empty()) {
            m_waiting.pop_back();
            m_entries.erase(key);
            return CNames();
        }
        m_queued.notify_one();
    }
    const auto finished = [&] {
        const auto entry = m_entries.find(key);
        // Another caller may have erased the finished entry during the wait, so it is looked up by
        // key each time and its absence also ends the wait.
        return entry == m_entries.end() || entry->second.done;
    };
    m_finished.wait_until(lock, now + m_limit, finished);
    const auto entry = m_entries.find(key);
    if (entry == m_entries.end() || !entry->second.done)
        return CNames();
    return entry->second.names;
}

// Under the lock.
void CReverseLookup::_startThread() {
    // A notified worker counts as idle until it gets the lock, so the idle count is compared with
    // the queue: one idle worker and two queued addresses start a second thread.
    if (m_idle >= m_waiting.size() || m_threads.size() >= kMaxThreads)
        return;
    try {
        m_threads.emplace_back(&CReverseLookup::_work, this);
    } catch (const std::system_error&) {
        // The threads already there take the lookup, or it runs out of time.
    }
}

void CReverseLookup::_work() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        ++m_idle;
        m_queued.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        --m_idle;
        if (m_stopping)
            return;
        const hlx::CIPAddress address = m_waiting.front();
        m_waiting.pop_front();
        // The resolver can block for long; callers must be able to time out and queue more
        // meanwhile.
        lock.unlock();
        const CNames names = _resolve(address);
        lock.lock();
        CEntry& entry = m_entries[address.string()];
        entry.done = true;
        entry.names = names;
        entry.expires = clock_t::now() + (names.fullName.empty() ? std::chrono::seconds(kFailureLifetime)
                                                                 : std::chrono::seconds(kNameLifetime));
        m_finished.notify_all();
    }
}

CReverseLookup::CNames CReverseLookup::_resolve(const hlx::CIPAddress& address) {
    CNames names;
    if (!address.isValid())
        return names;
    const hlx::CEndpoint endpoint(address, 0);
    char host[NI_MAXHOST];
    // Without NI_NAMEREQD the resolver would hand back the address text as a name.
    if (hlx::CIHostResolver::instance().getNameInfo(static_cast<const sockaddr*>(endpoint.raw_addr()),
                                                    static_cast<socklen_t>(endpoint.raw_len()), host, sizeof host,
                                                    NI_NAMEREQD) != 0)
        return names;
    host[sizeof host - 1] = '\0';
    names.fullName = host;
    names.hostName = names.fullName.substr(0, names.fullName.find('.'));
    return names;
}
