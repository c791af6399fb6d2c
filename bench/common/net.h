#pragma once

// The few socket and process helpers both bench tools share.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace bench {

using monotonic_clock = std::chrono::steady_clock;
using instant_t = monotonic_clock::time_point;

// Owns one file descriptor.
class CFd {
public:
    CFd() = default;
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() { reset(); }
    CFd(CFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CFd& operator=(CFd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset();

private:
    int m_fd = -1;
};

// "ADDRESS:PORT" with a numeric IPv4 address or a host name; empty when it cannot be read.
std::optional<sockaddr_in> parseEndpoint(std::string_view text);
std::string toString(const sockaddr_in& address);
bool sameHost(const sockaddr_in& a, const sockaddr_in& b);

// A non-blocking UDP socket; bound when an address is given. Throws std::runtime_error on failure.
CFd openUdpSocket(const sockaddr_in* bindTo = nullptr);

// Thousands of transfers need thousands of sockets: the soft limit goes up to the hard one.
void raiseFileLimit();

// The whole content of a file. Throws std::runtime_error when it cannot be read.
std::string readWholeFile(const std::string& path);

} // namespace bench
