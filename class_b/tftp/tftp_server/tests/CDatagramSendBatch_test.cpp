/*
 * Checks the batched send over real sockets. Each test follows the order the batch needs: prepare
 * sets the buffer size, next hands out a buffer, add records the bytes written with their
 * destination and optional source, and send passes everything on and empties the batch. Results
 * are read afterwards by the index that add returned, and the receiving sockets confirm what
 * really arrived, in which order and from which address.
 */
#include "loopback_socket.h"
#include "tftp_server/CDatagramIO.h"
#include "tftp_server/CDatagramSendBatch.h"
#include "tftp_server/CSourceAddress.h"

#include <arpa/inet.h>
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
    // A null buffer means the batch is full or unprepared; the helper then records a failure and
    // gives -1, which no index can equal.
    char* buffer = batch.next();
    EXPECT_NE(buffer, nullptr);
    if (buffer == nullptr)
        return -1;
    // The copy is not bounded here, so callers pass texts no longer than the size given to
    // prepare.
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
    // The second round must get the indexes 0 to 2 again, which shows that a send resets the batch
    // without another prepare.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(put(batch, "a" + std::to_string(round), first.name(), sizeof first.address), 0);
        EXPECT_EQ(put(batch, "b" + std::to_string(round), second.name(), sizeof second.address), 1);
        EXPECT_EQ(put(batch, "c" + std::to_string(round), first.name(), sizeof first.address), 2);
        EXPECT_EQ(batch.size(), 3);
        EXPECT_EQ(batch.send(sender.fd), 3);
        EXPECT_TRUE(batch.empty());
        // The results stay readable after the send, although the batch already counts as empty.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(batch.error(i), 0);
        const std::string r = std::to_string(round);
        // Datagrams for two receivers were interleaved, yet each receiver gets its own in the
        // order they were added.
        EXPECT_EQ(first.take(), "a" + r);
        EXPECT_EQ(first.take(), "c" + r);
        EXPECT_EQ(second.take(), "b" + r);
        EXPECT_EQ(first.take(), "");
    }
}

// The source of answers to a datagram sent to this address of the loopback network.
CSourceAddress sourceOf(const char* address) {
    // Builds the record a receive would have filled in, so the source can be made without a
    // datagram having arrived at that address.
    CDatagramInfo info;
    info.hasLocal = true;
    auto* local = reinterpret_cast<sockaddr_in*>(&info.local);
    local->sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &local->sin_addr);
    info.replyAddress = local->sin_addr;
    return CSourceAddress::replyingTo(info);
}

// The sender address of the next datagram waiting.
std::string takeSender(const CLoopbackSocket& receiver, std::string& text) {
    char buffer[64];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got =
        ::recvfrom(receiver.fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
    // With MSG_DONTWAIT an empty socket fails at once; the word returned matches no address, so a
    // missing datagram shows up as a failed comparison instead of a hang.
    if (got < 0)
        return "nothing";
    text.assign(buffer, static_cast<size_t>(got));
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    return address;
}

TEST(DatagramSendBatch, EachDatagramLeavesFromItsOwnSource) {
    // A socket on every address: without a source the routing table picks 127.0.0.1.
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(::bind(sender, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    CLoopbackSocket receiver;
    const CSourceAddress second = sourceOf("127.0.0.2");
    const CSourceAddress third = sourceOf("127.0.0.3");
    const CSourceAddress none;
    CDatagramSendBatch batch;
    ASSERT_TRUE(batch.prepare(64));
    // The entry without a source follows two that have one, so a source left over from an earlier
    // entry would show as a wrong sender.
    const std::pair<const char*, const CSourceAddress*> sent[] = {
        {"b", &second}, {"c", &third}, {"a", &none}, {"b again", &second}};
    for (const auto& [text, source] : sent) {
        char* buffer = batch.next();
        ASSERT_NE(buffer, nullptr);
        std::memcpy(buffer, text, std::strlen(text));
        batch.add(std::strlen(text), receiver.name(), sizeof receiver.address, source->control(),
                  source->controlLength());
    }
    EXPECT_EQ(batch.send(sender), 4);
    // Outside a batch the same.
    EXPECT_EQ(CDatagramIO::send(sender, "c alone", 7, receiver.name(), sizeof receiver.address, third.control(),
                                third.controlLength()),
              7);
    // One receiver takes everything, so the list also fixes the order: the four of the batch, then
    // the single send.
    const std::pair<const char*, const char*> expected[] = {
        {"b", "127.0.0.2"}, {"c", "127.0.0.3"}, {"a", "127.0.0.1"}, {"b again", "127.0.0.2"}, {"c alone", "127.0.0.3"}};
    for (const auto& [text, from] : expected) {
        std::string got;
        EXPECT_EQ(takeSender(receiver, got), from) << text;
        EXPECT_EQ(got, text);
    }
    ::close(sender);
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
    // The size already in force is accepted even by a full batch, since no buffer has to be
    // replaced for it.
    EXPECT_TRUE(batch.prepare(8));
    EXPECT_EQ(batch.send(sender.fd), CDatagramSendBatch::kCapacity);
    for (int i = 0; i < CDatagramSendBatch::kCapacity; ++i)
        EXPECT_EQ(receiver.take(), std::to_string(i));
    ASSERT_TRUE(batch.prepare(1024));
    EXPECT_EQ(batch.slotSize(), 1024u);
    // Exactly as long as the new buffer, so the last byte of the enlarged slot is used as well.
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
    // The first datagram takes 65468 bytes and each further one 65472: four need 261884 bytes, and
    // a fifth would bring that to 327356.
    EXPECT_EQ(large, static_cast<int>((CDatagramSendBatch::kBytes - kLargest) / (kLargest + 4) + 1));
    EXPECT_LT(large, CDatagramSendBatch::kCapacity);
    EXPECT_EQ(batch.next(), nullptr);
    // Small datagrams, with room for the largest left for each, fill the capacity.
    CDatagramSendBatch small;
    ASSERT_TRUE(small.prepare(kLargest));
    // Only the bytes really written use up space, so short texts reach the capacity although each
    // buffer handed out has room for 65468 bytes.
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
    // The count covers only what went out. A failure in the middle does not end the send, so the
    // entry after it still leaves, and the failure at the end is reported too.
    EXPECT_EQ(batch.send(sender.fd), 2);
    EXPECT_EQ(batch.error(0), 0);
    EXPECT_EQ(batch.error(1), EAFNOSUPPORT);
    EXPECT_EQ(batch.error(2), 0);
    EXPECT_EQ(batch.error(3), EAFNOSUPPORT);
    // This error would come back on every attempt, so it must not be classed with those worth
    // trying again.
    EXPECT_FALSE(CDatagramIO::isTransient(batch.error(1)));
    EXPECT_EQ(receiver.take(), "one");
    EXPECT_EQ(receiver.take(), "two");
}

TEST(DatagramSendBatch, AFullPeerIsReportedAsTransientForEveryDatagram) {
    // A Unix socket pair is used because a full receiver makes its sender fail with EAGAIN,
    // whereas UDP would drop the datagram and report success.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
    const char byte = 'x';
    // Fills the peer until a send fails; the check below makes sure that it failed for lack of
    // room and not for another reason.
    while (::send(pair[0], &byte, 1, MSG_DONTWAIT) == 1) {
    }
    ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    CDatagramSendBatch batch;
    ASSERT_TRUE(batch.prepare(16));
    // The pair is already connected, so the datagrams carry no destination.
    put(batch, "a", nullptr, 0);
    put(batch, "b", nullptr, 0);
    // Nothing leaves, yet both entries must hold an error of their own, not just the first one
    // that was refused.
    EXPECT_EQ(batch.send(pair[0]), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(CDatagramIO::isTransient(batch.error(i))) << batch.error(i);
    }
    ::close(pair[0]);
    ::close(pair[1]);
}

} // namespace
