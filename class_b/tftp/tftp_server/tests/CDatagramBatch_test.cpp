/*
 * Checks the batched receive over real loopback sockets: datagrams are queued first, then read in
 * one or more calls, and the texts, sender, arrival address and arrival time of each are compared
 * with what was sent. The batch reads into the caller's buffer for the first datagram and into
 * buffers of its own for the rest, each as large as the caller's. The last test leaves the batch
 * out and measures the kernel's receive buffer against the bound computed for it.
 */
#include "loopback_socket.h"
#include "tftp_server/CDatagramBatch.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using hlx::test::CLoopbackSocket;

namespace {

TEST(DatagramBatch, TakesWhatWaitsUpToItsCapacityAndTellsWhenTheSocketIsEmpty) {
    CLoopbackSocket server;
    CLoopbackSocket client;
    CDatagramIO::enableArrivalAddress(server.fd);
    // Three more than one call can take, so that the first receive is full and the second comes
    // back with the remaining three.
    const int total = CDatagramBatch::kCapacity + 3;
    // The third datagram has 40 bytes, more than the 16-byte buffers below, so it must arrive as
    // 16 bytes marked truncated while its neighbours stay whole.
    for (int i = 0; i < total; ++i)
        client.sendTo(server, i == 2 ? std::string(40, 'x') : "d" + std::to_string(i));

    CDatagramBatch batch;
    char first[16];
    int seen = 0;
    for (const int expected : {CDatagramBatch::kCapacity, 3}) {
        ASSERT_EQ(batch.receive(server.fd, first, sizeof first), expected);
        ASSERT_EQ(batch.capacity(), CDatagramBatch::kCapacity);
        EXPECT_EQ(batch.data(0), first);
        // The count in seen runs on across both calls, which ties the first entry of the second
        // batch to the datagram sent right after the last one of the first.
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
    // An empty socket gives -1 with EAGAIN rather than 0 or a wait, although the call passes no
    // flag for it.
    EXPECT_EQ(batch.receive(server.fd, first, sizeof first), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST(DatagramBatch, ItsBuffersTogetherHoldABoundedNumberOfBytes) {
    EXPECT_EQ(CDatagramBatch::capacityFor(516), CDatagramBatch::kCapacity);
    EXPECT_EQ(CDatagramBatch::capacityFor(1472), CDatagramBatch::kCapacity);
    EXPECT_EQ(CDatagramBatch::capacityFor(65468), 8);
    // Even a buffer larger than the whole byte budget leaves room for one datagram, so a receive
    // can always make progress.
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
    // Of the ten sent, eight were taken above; the other two stayed in the socket for this call.
    EXPECT_EQ(batch.receive(server.fd, first.data(), first.size()), 2);
}

// The read before a give-up stops at the first datagram that arrived after its pass began: each datagram
// reports the kernel's time of arrival, on a dual-stack socket beside both forms of its arrival address.
TEST(DatagramBatch, EachDatagramTellsWhenTheKernelReceivedIt) {
    for (const int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family == AF_INET ? "IPv4" : "dual-stack");
        const int server = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(server, 0);
        int off = 0;
        sockaddr_storage bound{};
        socklen_t length = 0;
        // With IPV6_V6ONLY off, the IPv6 socket also accepts the IPv4 client, whose datagrams then
        // carry their addresses in IPv4-mapped form.
        if (family == AF_INET6) {
            ::setsockopt(server, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
            auto& any = reinterpret_cast<sockaddr_in6&>(bound);
            any.sin6_family = AF_INET6;
            any.sin6_addr = in6addr_any;
            length = sizeof any;
        } else {
            auto& loopback = reinterpret_cast<sockaddr_in&>(bound);
            loopback.sin_family = AF_INET;
            loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof loopback;
        }
        ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&bound), length), 0);
        // The bind left the port at 0, so the kernel chose one; it is read back here because the
        // client needs it as its destination.
        ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&bound), &length), 0);
        CDatagramIO::enableArrivalAddress(server);
        ASSERT_TRUE(CDatagramIO::enableArrivalTime(server));
        CLoopbackSocket client;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                         : reinterpret_cast<sockaddr_in&>(bound).sin_port;

        // The two clock readings enclose the sends, so each arrival must lie between them, and
        // none may be earlier than the one before it.
        const int64_t before = CDatagramIO::realTimeNow();
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(::sendto(client.fd, "d", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 1);
        const int64_t after = CDatagramIO::realTimeNow();
        CDatagramBatch batch;
        char first[16];
        ASSERT_EQ(batch.receive(server, first, sizeof first), 3);
        int64_t previous = before;
        for (int i = 0; i < 3; ++i) {
            const CDatagramInfo& info = batch.info(i);
            EXPECT_GE(info.arrival, previous) << i;
            EXPECT_LE(info.arrival, after) << i;
            previous = info.arrival;
            ASSERT_TRUE(info.hasLocal);
            // The arrival address is expected as plain IPv4 on the dual-stack socket too, not in
            // its mapped form.
            EXPECT_EQ(info.local.ss_family, AF_INET);
            EXPECT_EQ(info.replyAddress.s_addr, htonl(INADDR_LOOPBACK));
        }
        // A socket that was not asked for the time reports none.
        CLoopbackSocket plain;
        client.sendTo(plain, "d");
        ASSERT_EQ(batch.receive(plain.fd, first, sizeof first), 1);
        // The same batch held real times a moment ago, so 0 also shows that nothing is carried
        // over from the previous receive.
        EXPECT_EQ(batch.info(0).arrival, 0);
        ::close(server);
    }
}

// The read before a give-up takes at most what the receive buffer can hold, which no flood can stretch: of
// the smallest datagrams, the kernel keeps no more than the bound says.
TEST(DatagramBatch, AReceiveBufferHoldsNoMoreDatagramsThanItsBound) {
    CLoopbackSocket server;
    CLoopbackSocket client;
    int wanted = 16 * 1024;
    ASSERT_EQ(::setsockopt(server.fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted), 0);
    int reported = 0;
    socklen_t length = sizeof reported;
    ASSERT_EQ(::getsockopt(server.fd, SOL_SOCKET, SO_RCVBUF, &reported, &length), 0);
    // The bound is taken from the size the kernel reports, since Linux grants a different figure
    // from the one requested.
    const int bound = CDatagramIO::datagramsHeld(reported);
    // Four times the bound overfills the buffer; the result is ignored because the kernel drops
    // what does not fit.
    for (int i = 0; i < 4 * bound; ++i)
        ::sendto(client.fd, "", 0, MSG_DONTWAIT, server.name(), sizeof server.address);
    int held = 0;
    char buffer[16];
    // Empty datagrams make recv return 0, so 0 counts as one held and only -1 ends the loop.
    while (::recv(server.fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0)
        ++held;
    EXPECT_GT(held, 0);
    EXPECT_LE(held, bound) << "a buffer of " << reported << " bytes";
    EXPECT_EQ(CDatagramIO::datagramsHeld(0), 1);
}

} // namespace
