#pragma once

// Helpers shared by the test programs of every module.

#include "standard/CException.h"
#include "test_support/slowdown.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <netinet/in.h>
#include <ostream>
#include <poll.h>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hlx::test {

// The exception of type E that f throws; a test failure when it throws nothing.
template <class E = CException, class F>
E caught(F f) {
    try {
        f();
    } catch (E& e) {
        return e;
    }
    ADD_FAILURE() << "nothing thrown";
    return E();
}

// The exception that f throws, caught through the family's base; a test failure unless it is of the
// kind.
template <class Base, class Kind, class F>
CException caughtKind(F f) {
    try {
        f();
    } catch (Base& e) {
        EXPECT_NE(dynamic_cast<Kind*>(&e), nullptr) << "another kind: " << e.message().formatted();
        return e;
    }
    ADD_FAILURE() << "nothing thrown";
    return CException();
}

// The Python 3 of the system, not a per-user shim that wraps it in a shell script.
inline const char* python3() {
    return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Polls until done() holds, every 5 ms; false when it did not within the time.
template <class F>
bool waitUntil(F done, int milliseconds = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs f in a forked child, for what cannot be undone in the test process (signals, the process's
// account, its limits). Returns f's result as the child's exit status (an exception gives 99), or 128 plus
// the signal that ended the child. Assertions inside f do not reach the parent: report through the result.
template <class F>
int runInChild(F f) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        int code = 99;
        try {
            code = f();
        } catch (...) {
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A user id that no account of the account database has, as a container's ids may be.
inline uid_t uidWithoutAccount() {
    uid_t uid = 54321;
    while (::getpwuid(uid) != nullptr)
        ++uid;
    return uid;
}

// An account other than root whose primary group id is not its user id, so that a test can tell the
// account's group from a group taken by the user id's number; false when the account database has none.
inline bool accountWithAnotherGroup(uid_t& uid, gid_t& gid, std::string& name) {
    ::setpwent();
    bool found = false;
    while (const passwd* entry = ::getpwent()) {
        if (entry->pw_uid != 0 && entry->pw_gid != 0 && entry->pw_uid != entry->pw_gid) {
            uid = entry->pw_uid;
            gid = entry->pw_gid;
            name = entry->pw_name;
            found = true;
            break;
        }
    }
    ::endpwent();
    return found;
}

// Whether a UDP socket of the family can bind the port on every address at the time of asking.
inline bool udpPortFree(uint16_t port, int family = AF_INET) {
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_storage address{};
    socklen_t length = sizeof(sockaddr_in);
    if (family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
    }
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    ::close(fd);
    return bound;
}

// A UDP port that is free at the time of asking. It lies below the system's range of ephemeral ports, so
// the many client sockets of tests running side by side cannot take it before the test binds it; each
// process starts its search elsewhere, and each call moves on.
inline uint16_t freeUdpPort(int family = AF_INET) {
    constexpr uint32_t kFirst = 10000;
    constexpr uint32_t kSpan = 13000;
    static std::atomic<uint32_t> next{static_cast<uint32_t>(::getpid()) * 7919u};
    for (uint32_t attempt = 0; attempt < kSpan; ++attempt) {
        const uint16_t port = static_cast<uint16_t>(kFirst + next.fetch_add(1) % kSpan);
        if (udpPortFree(port, family))
            return port;
    }
    return 0;
}

// Whether a socket can bind ::1 here.
inline bool haveIPv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// How often the part occurs in the text, without overlaps.
inline size_t occurrences(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

// 127.0.0.1 with the port.
inline sockaddr_in loopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Binds a UDP socket to a port of 127.0.0.1 below the ephemeral range, which no vanished client of a
// parallel test can have held: that test's re-transmissions would still arrive. The port, or 0.
inline uint16_t bindLoopbackClient(int fd) {
    sockaddr_in address = loopbackAddress(0);
    for (int attempt = 0; attempt < 20; ++attempt) {
        address.sin_port = htons(freeUdpPort());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return ntohs(address.sin_port);
    }
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// The whole content of a file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The real TFTP clients the end-to-end tests drive, and the program each one runs.
enum class client_t { curl, hpa, atftp };

inline const char* programOf(client_t client) {
    switch (client) {
    case client_t::curl:
        return "curl";
    case client_t::hpa:
        return "tftp";
    default:
        return "atftp";
    }
}

// Names the client in the messages of parameterised tests.
inline void PrintTo(client_t client, std::ostream* os) {
    *os << programOf(client);
}

// A fresh folder under /tmp, removed with everything in it.
class CTempDir {
public:
    CTempDir() {
        char name[] = "/tmp/hlx_test_XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = made;
    }
    ~CTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    std::string write(const std::string& name, const std::string& content) const {
        std::string path = file(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string mkdir(const std::string& name) const {
        std::string dir = file(name);
        ::mkdir(dir.c_str(), 0755);
        return dir;
    }

private:
    std::string m_path;
};

// A datagram socket that tests receive on: a local (Unix) socket at a path, such as a syslog daemon's,
// or a UDP socket on 127.0.0.1 with a free port.
class CDatagramReceiver {
public:
    explicit CDatagramReceiver(const std::string& path) : m_path(path) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind " + path);
    }
    CDatagramReceiver() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopbackAddress(0);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot bind a UDP socket");
        m_port = ntohs(address.sin_port);
    }
    ~CDatagramReceiver() {
        ::close(m_fd);
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    CDatagramReceiver(const CDatagramReceiver&) = delete;
    CDatagramReceiver& operator=(const CDatagramReceiver&) = delete;

    // The UDP port; 0 for a local socket.
    uint16_t port() const { return m_port; }

    // The next datagram, or "<none>" when none came within the time.
    std::string receive(int milliseconds = 2000) {
        pollfd wait{m_fd, POLLIN, 0};
        if (::poll(&wait, 1, milliseconds) != 1)
            return "<none>";
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n < 0 ? std::string("<error>") : std::string(buffer, static_cast<size_t>(n));
    }

private:
    std::string m_path;
    uint16_t m_port = 0;
    int m_fd = -1;
};

} // namespace hlx::test
