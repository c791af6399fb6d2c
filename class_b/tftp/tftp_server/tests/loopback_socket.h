#pragma once

// A plain UDP socket on 127.0.0.1 for the tests of the engine's datagram calls.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace hlx::test {

// Bound to a free port of 127.0.0.1; closed with the object.
struct CLoopbackSocket {
    CLoopbackSocket() {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    }
    ~CLoopbackSocket() { ::close(fd); }
    CLoopbackSocket(const CLoopbackSocket&) = delete;
    CLoopbackSocket& operator=(const CLoopbackSocket&) = delete;

    void sendTo(const CLoopbackSocket& other, const std::string& text) const {
        EXPECT_EQ(::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&other.address),
                           sizeof other.address),
                  static_cast<ssize_t>(text.size()));
    }
    // The next datagram waiting, without waiting; empty when none.
    std::string take() const {
        char buffer[2048];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        return got < 0 ? std::string() : std::string(buffer, static_cast<size_t>(got));
    }
    const sockaddr* name() const { return reinterpret_cast<const sockaddr*>(&address); }

    int fd = -1;
    sockaddr_in address{};
};

} // namespace hlx::test
