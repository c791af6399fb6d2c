/*
 * Replaces the process's host resolver with a table that a test fills, and lets the test decide
 * when a reverse lookup may finish. The test holds an address, starts the code that looks it up,
 * and the lookup then blocks on a condition variable until the release. One mutex guards both the
 * held addresses and the names, while the counters are atomic and can be read during a blocked
 * lookup.
 */
#pragma once

#include "standard/CIHostResolver.h"

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <string>

// Answers reverse lookups from a table, installed for its own lifetime. A lookup of a held address
// waits until the address is released, as a slow name service would.
class CGatedResolver : public hlx::CIHostResolver {
public:
    CGatedResolver() { m_previous = install(this); }
    ~CGatedResolver() override {
        releaseAll();
        install(m_previous);
    }

    // The address is compared as text with what inet_ntop produces, so it must be spelled that
    // way: "2001:db8::1" matches, a form with written-out zeros does not.
    void hold(const std::string& address) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_held.insert(address);
    }
    void releaseAll() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_held.clear();
        }
        // Every waiter is woken, since lookups of different addresses share this condition.
        m_released.notify_all();
    }
    void add(const std::string& address, const std::string& name) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_names[address] = name;
    }

    int getAddrInfo(const char*, const addrinfo&, addrinfo**) override { return EAI_NONAME; }
    void freeAddrInfo(addrinfo*) override {}
    int getHostName(char*, size_t) override { return -1; }

    int getNameInfo(const sockaddr* address, socklen_t, char* host, size_t hostLength, int flags) override {
        // Counted before the wait, so a test can see that a lookup has begun while it is still
        // held.
        ++lookups;
        lastFlags = flags;
        char text[INET6_ADDRSTRLEN] = {};
        if (address->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
        else
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
        std::unique_lock<std::mutex> lock(m_lock);
        // Waiting gives up the mutex, so names can be added meanwhile; the table is searched only
        // after the release and includes them.
        m_released.wait(lock, [&] { return m_held.count(text) == 0; });
        const auto found = m_names.find(text);
        if (found == m_names.end())
            return EAI_NONAME;
        std::strncpy(host, found->second.c_str(), hostLength);
        return 0;
    }

    std::atomic<int> lookups{0};
    std::atomic<int> lastFlags{0};

private:
    hlx::CIHostResolver* m_previous;
    std::mutex m_lock;
    std::condition_variable m_released;
    std::set<std::string> m_held;
    std::map<std::string, std::string> m_names;
};
