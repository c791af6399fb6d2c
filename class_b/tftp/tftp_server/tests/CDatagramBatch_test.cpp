#include "loopback_socket.h"
#include "tftp_server/CDatagramBatch.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>

using hlx::test::CLoopbackSocket;

namespace {

TEST(DatagramBatch, TakesWhatWaitsUpToItsCapacityAndTellsWhenTheSocketIsEmpty) {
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
        ASSERT_EQ(batch.receive(server.fd, first, sizeof first), expected);
        ASSERT_EQ(batch.capacity(), CDatagramBatch::kCapacity);
        EXPECT_EQ(batch.data(0), first);
        for (int i = 0; i < expected; ++i, ++seen) {
            const CDatagramInfo& info = batch.info(i);
            const std::string text(batch.data(i), static_cast<size_t>(info.length));
            EXPECT_EQ(text, seen == 2 ? std::string(16, 'x') : "d" + std::to_string(seen));
            EXPECT_EQ(info.truncated, seen == 2);
            ASSERT_EQ(info.fromLength, sizeof(sockaddr_in));
            EXPECT_EQ(reinterpret_cast<const sockaddr_in&>(info.from).sin_port, client.address.sin_port);
            ASSERT_TRUE(info.hasLocal);
            EXPECT_EQ(reinterpret_cast<const sockaddr_in&>(info.local).sin_addr.s_addr, htonl(INADDR_LOOPBACK));
            EXPECT_EQ(info.replyAddress.s_addr, htonl(INADDR_LOOPBACK));
        }
    }
    EXPECT_EQ(batch.receive(server.fd, first, sizeof first), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST(DatagramBatch, ItsBuffersTogetherHoldABoundedNumberOfBytes) {
    EXPECT_EQ(CDatagramBatch::capacityFor(516), CDatagramBatch::kCapacity);
    EXPECT_EQ(CDatagramBatch::capacityFor(1472), CDatagramBatch::kCapacity);
    EXPECT_EQ(CDatagramBatch::capacityFor(65468), 8);
    EXPECT_EQ(CDatagramBatch::capacityFor(CDatagramBatch::kBytes + 1), 1);

    // A batch of large buffers takes no more than that many datagrams at a time.
    CLoopbackSocket server;
    CLoopbackSocket client;
    for (int i = 0; i < 10; ++i)
        client.sendTo(server, "d" + std::to_string(i));
    CDatagramBatch batch;
    std::string first(65468, '\0');
    EXPECT_EQ(batch.receive(server.fd, first.data(), first.size()), 8);
    EXPECT_EQ(batch.capacity(), 8);
    EXPECT_EQ(batch.receive(server.fd, first.data(), first.size()), 2);
}

} // namespace
