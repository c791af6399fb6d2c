#pragma once

#include "standard/CIPAddress.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Reverse name lookups with a time limit. The resolver has none of its own, so lookups run on a few
// helper threads and the caller waits for at most the limit; a lookup that takes longer gives no name now,
// finishes in the background and fills the cache for later callers. A slow name service therefore costs
// each rule at most the limit. Results are cached per address, names for longer than failures.
class CReverseLookup {
public:
    struct CNames {
        // The first label of the name.
        std::string hostName;
        // The name as the name service gave it.
        std::string fullName;
    };

    static constexpr std::chrono::milliseconds kDefaultLimit{500};
    static constexpr std::chrono::seconds kNameLifetime{300};
    static constexpr std::chrono::seconds kFailureLifetime{60};
    static constexpr size_t kMaxThreads = 4;
    // Lookups waiting for a thread; beyond that a new address gets no name at once.
    static constexpr size_t kMaxWaiting = 64;
    static constexpr size_t kMaxEntries = 1024;

    explicit CReverseLookup(std::chrono::milliseconds limit = kDefaultLimit);
    CReverseLookup(const CReverseLookup&) = delete;
    CReverseLookup& operator=(const CReverseLookup&) = delete;
    // Waits for the lookups under way, which the resolver bounds by its own retries.
    ~CReverseLookup();

    // The names of the address, empty when it has none or the lookup did not end within the limit.
    CNames lookup(const hlx::CIPAddress& address);

    void setLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds limit();

private:
    using clock_t = std::chrono::steady_clock;

    struct CEntry {
        bool done = false;
        CNames names;
        clock_t::time_point expires;
    };

    // Drops the results, keeping the lookups under way.
    void _forgetFinished();
    void _work();
    void _startThread();
    static CNames _resolve(const hlx::CIPAddress& address);

    std::mutex m_lock;
    std::condition_variable m_queued;
    std::condition_variable m_finished;
    std::map<std::string, CEntry> m_entries;
    std::deque<hlx::CIPAddress> m_waiting;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
    std::chrono::milliseconds m_limit;
};
