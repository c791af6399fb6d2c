#include "tftp_server/CDatagramBatch.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <unistd.h>

namespace {

// A UDP socket on 127.0.0.1 with a free port.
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
    void sendTo(const CLoopbackSocket& other, const std::string& text) const {
        EXPECT_EQ(::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&other.address),
                           sizeof other.address),
                  static_cast<ssize_t>(text.size()));
    }

    int fd = -1;
    sockaddr_in address{};
};

TEST(DatagramBatch, TakesWhatWaitsUpToItsCapacityAndTellsWhenTheSocketIsEmpty) {
    for (const bool arrival : {false, true}) {
        CLoopbackSocket server;
        CLoopbackSocket client;
        CDatagramIO::enableArrivalAddress(server.fd);
        const int total = CDatagramBatch::kCapacity + 3;
        for (int i = 0; i < total; ++i)
            client.sendTo(server, i == 2 ? std::string(40, 'x') : "d" + std::to_string(i));

        CDatagramBatch batch;
        char first[16];
        int seen = 0;
        for (const int expected : {CDatagramBatch::kCapacity, 3}) {
            ASSERT_EQ(batch.receive(server.fd, first, sizeof first, arrival), expected) << arrival;
            ASSERT_EQ(batch.capacity(), CDatagramBatch::kCapacity);
            EXPECT_EQ(batch.data(0), first);
            for (int i = 0; i < expected; ++i, ++seen) {
                const CDatagramInfo& info = batch.info(i);
                const std::string text(batch.data(i), static_cast<size_t>(info.length));
                EXPECT_EQ(text, seen == 2 ? std::string(16, 'x') : "d" + std::to_string(seen));
                EXPECT_EQ(info.truncated, seen == 2);
                ASSERT_EQ(info.fromLength, sizeof(sockaddr_in));
                EXPECT_EQ(reinterpret_cast<const sockaddr_in&>(info.from).sin_port, client.address.sin_port);
                EXPECT_EQ(info.hasLocal, arrival);
                if (arrival) {
                    EXPECT_EQ(reinterpret_cast<const sockaddr_in&>(info.local).sin_addr.s_addr, htonl(INADDR_LOOPBACK));
                }
            }
        }
        EXPECT_EQ(batch.receive(server.fd, first, sizeof first, arrival), -1);
        EXPECT_EQ(errno, EAGAIN);
    }
}

} // namespace
