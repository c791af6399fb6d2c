#include "loopback_socket.h"
#include "tftp_server/CDatagramIO.h"
#include "tftp_server/CDatagramSendBatch.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using hlx::test::CLoopbackSocket;

namespace {

// Writes the text into the batch's next buffer and adds it for the address.
int put(CDatagramSendBatch& batch, const std::string& text, const sockaddr* to, socklen_t length) {
    char* buffer = batch.next();
    EXPECT_NE(buffer, nullptr);
    if (buffer == nullptr)
        return -1;
    std::memcpy(buffer, text.data(), text.size());
    return batch.add(text.size(), to, length);
}

TEST(DatagramSendBatch, EveryDatagramReachesItsOwnAddressAndTheBatchIsUsedAgain) {
    CLoopbackSocket sender;
    CLoopbackSocket first;
    CLoopbackSocket second;
    CDatagramSendBatch batch;
    EXPECT_TRUE(batch.full()) << "nothing can be collected before prepare";
    ASSERT_TRUE(batch.prepare(516));
    EXPECT_EQ(batch.slotSize(), 516u);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(put(batch, "a" + std::to_string(round), first.name(), sizeof first.address), 0);
        EXPECT_EQ(put(batch, "b" + std::to_string(round), second.name(), sizeof second.address), 1);
        EXPECT_EQ(put(batch, "c" + std::to_string(round), first.name(), sizeof first.address), 2);
        EXPECT_EQ(batch.size(), 3);
        EXPECT_EQ(batch.send(sender.fd), 3);
        EXPECT_TRUE(batch.empty());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(batch.error(i), 0);
        const std::string r = std::to_string(round);
        EXPECT_EQ(first.take(), "a" + r);
        EXPECT_EQ(first.take(), "c" + r);
        EXPECT_EQ(second.take(), "b" + r);
        EXPECT_EQ(first.take(), "");
    }
}

TEST(DatagramSendBatch, HoldsItsCapacityAndGrowsOnlyWhenEmpty) {
    CLoopbackSocket sender;
    CLoopbackSocket receiver;
    CDatagramSendBatch batch;
    ASSERT_TRUE(batch.prepare(8));
    for (int i = 0; i < CDatagramSendBatch::kCapacity; ++i)
        put(batch, std::to_string(i), receiver.name(), sizeof receiver.address);
    EXPECT_TRUE(batch.full());
    EXPECT_EQ(batch.next(), nullptr);
    // Buffers in use are not replaced: a larger size is refused until the batch is sent.
    EXPECT_FALSE(batch.prepare(1024));
    EXPECT_TRUE(batch.prepare(8));
    EXPECT_EQ(batch.send(sender.fd), CDatagramSendBatch::kCapacity);
    for (int i = 0; i < CDatagramSendBatch::kCapacity; ++i)
        EXPECT_EQ(receiver.take(), std::to_string(i));
    ASSERT_TRUE(batch.prepare(1024));
    EXPECT_EQ(batch.slotSize(), 1024u);
    const std::string large(1024, 'z');
    put(batch, large, receiver.name(), sizeof receiver.address);
    EXPECT_EQ(batch.send(sender.fd), 1);
    EXPECT_EQ(receiver.take(), large);
}

TEST(DatagramSendBatch, DatagramsOfTheLargestSizeComeAFewAtATimeAndSmallOnesFillTheCapacity) {
    CLoopbackSocket sender;
    CLoopbackSocket receiver;
    constexpr size_t kLargest = 65468;
    CDatagramSendBatch batch;
    ASSERT_TRUE(batch.prepare(kLargest));
    // Each datagram written to the full size takes its room; the space of the batch holds four.
    int large = 0;
    for (; !batch.full(); ++large) {
        char* buffer = batch.next();
        ASSERT_NE(buffer, nullptr);
        std::memset(buffer, 'L', kLargest);
        batch.add(kLargest, receiver.name(), sizeof receiver.address);
    }
    EXPECT_EQ(large, static_cast<int>((CDatagramSendBatch::kBytes - kLargest) / (kLargest + 4) + 1));
    EXPECT_LT(large, CDatagramSendBatch::kCapacity);
    EXPECT_EQ(batch.next(), nullptr);
    // Small datagrams, with room for the largest left for each, fill the capacity.
    CDatagramSendBatch small;
    ASSERT_TRUE(small.prepare(kLargest));
    for (int i = 0; i < CDatagramSendBatch::kCapacity; ++i)
        EXPECT_EQ(put(small, "s" + std::to_string(i), receiver.name(), sizeof receiver.address), i);
    EXPECT_TRUE(small.full());
    EXPECT_EQ(small.send(sender.fd), CDatagramSendBatch::kCapacity);
    for (int i = 0; i < CDatagramSendBatch::kCapacity; ++i)
        EXPECT_EQ(receiver.take(), "s" + std::to_string(i));
}

TEST(DatagramSendBatch, ADatagramThatCannotGoIsReportedAndTheOthersStillGo) {
    CLoopbackSocket sender;
    CLoopbackSocket receiver;
    // An IPv4 socket cannot send to an IPv6 address.
    sockaddr_in6 elsewhere{};
    elsewhere.sin6_family = AF_INET6;
    elsewhere.sin6_port = htons(9);
    elsewhere.sin6_addr = in6addr_loopback;
    CDatagramSendBatch batch;
    ASSERT_TRUE(batch.prepare(64));
    put(batch, "one", receiver.name(), sizeof receiver.address);
    put(batch, "lost", reinterpret_cast<const sockaddr*>(&elsewhere), sizeof elsewhere);
    put(batch, "two", receiver.name(), sizeof receiver.address);
    put(batch, "lost too", reinterpret_cast<const sockaddr*>(&elsewhere), sizeof elsewhere);
    EXPECT_EQ(batch.send(sender.fd), 2);
    EXPECT_EQ(batch.error(0), 0);
    EXPECT_EQ(batch.error(1), EAFNOSUPPORT);
    EXPECT_EQ(batch.error(2), 0);
    EXPECT_EQ(batch.error(3), EAFNOSUPPORT);
    EXPECT_FALSE(CDatagramIO::isTransient(batch.error(1)));
    EXPECT_EQ(receiver.take(), "one");
    EXPECT_EQ(receiver.take(), "two");
}

TEST(DatagramSendBatch, AFullPeerIsReportedAsTransientForEveryDatagram) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
    const char byte = 'x';
    while (::send(pair[0], &byte, 1, MSG_DONTWAIT) == 1) {
    }
    ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    CDatagramSendBatch batch;
    ASSERT_TRUE(batch.prepare(16));
    put(batch, "a", nullptr, 0);
    put(batch, "b", nullptr, 0);
    EXPECT_EQ(batch.send(pair[0]), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(CDatagramIO::isTransient(batch.error(i))) << batch.error(i);
    }
    ::close(pair[0]);
    ::close(pair[1]);
}

} // namespace
