/*
 * Runs CSockDgram over loopback sockets, with real datagrams between IPv4 and IPv6 ends. The tests
 * cover the dual-stack open, the mapping of addresses to the socket's family on sending, receives
 * with a time limit and scattered receives. Each socket is bound to port 0 and then asked for its
 * real address, so no fixed port has to be free. Most receives have a time limit, so a missing
 * datagram shows up as a failed check instead of a hang.
 */
#include "standard/CException.h"
#include "standard/CSockDgram.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>

using hlx::CEndpoint;
using hlx::CException;
using hlx::CIPAddress;
using hlx::CSockDgram;

namespace {
// Opens a loopback socket of the address's family on a port the system chooses.
CEndpoint openLoopback(CSockDgram& socket, const char* address) {
    CEndpoint local(CIPAddress(address), 0);
    EXPECT_EQ(socket._open(local, IPPROTO_UDP, false), 0) << std::strerror(errno);
    // The address passed to _open still says port 0; the number the system picked must be asked
    // from the socket.
    CEndpoint bound;
    EXPECT_EQ(socket.get_local_addr(bound), 0);
    return bound;
}

const ACE_Time_Value kShortWait(2);
} // namespace

TEST(CSockDgram, OpenOnPortZeroIsDualStack) {
    CSockDgram server;
    const CEndpoint requested = server.open(0);
    // The returned address is the one requested, with port 0, so the real port is read through
    // get_local_addr below.
    EXPECT_EQ(requested.string(), "[::]:0");
    EXPECT_EQ(server.family(), AF_INET6);
    CEndpoint local;
    ASSERT_EQ(server.get_local_addr(local), 0);
    EXPECT_EQ(local.protocol_family(), AF_INET6);
    EXPECT_NE(local.port(), 0);

    // Starts at a value that is neither on nor off, so an option that was not filled in cannot
    // pass for 0.
    int v6only = -1;
    int length = sizeof v6only;
    ASSERT_EQ(server.get_option(IPPROTO_IPV6, IPV6_V6ONLY, &v6only, &length), 0);
    // With IPV6_V6ONLY off, the IPv6 socket also receives IPv4 datagrams, whose senders appear as
    // ::ffff:a.b.c.d.
    EXPECT_EQ(v6only, 0);

    CSockDgram client;
    const CEndpoint clientAddress = openLoopback(client, "127.0.0.1");
    EXPECT_EQ(client.family(), AF_INET);
    const CEndpoint target(CIPAddress("127.0.0.1"), local.port());
    ASSERT_EQ(client.send("ping", 4, target), 4);

    char buffer[16];
    CEndpoint sender;
    ASSERT_EQ(server.recv(buffer, sizeof buffer, sender, 0, &kShortWait), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(sender.string(), "[::ffff:127.0.0.1]:" + std::to_string(clientAddress.port()));

    // The reply to a mapped sender reaches the IPv4 client, which sees a plain IPv4 sender.
    ASSERT_EQ(server.send("pong", 4, sender), 4);
    CEndpoint from;
    ASSERT_EQ(client.recv(buffer, sizeof buffer, from, 0, &kShortWait), 4);
    EXPECT_EQ(from.string(), "127.0.0.1:" + std::to_string(local.port()));

    // An IPv4 destination given to the IPv6 socket goes out mapped; the caller's copy stays.
    const CEndpoint plain(CIPAddress("127.0.0.1"), clientAddress.port());
    ASSERT_EQ(server.trySend("again", 5, plain), 5);
    EXPECT_EQ(plain.string(), "127.0.0.1:" + std::to_string(clientAddress.port()));
    // Given a single iovec, recv allocates the buffer itself and sets its base and length; the
    // caller owns that buffer and frees it with delete[].
    iovec vector{};
    ASSERT_EQ(client.recv(&vector, from, 0, &kShortWait), 5);
    EXPECT_EQ(std::string(static_cast<char*>(vector.iov_base), vector.iov_len), "again");
    delete[] static_cast<char*>(vector.iov_base);

    client.close();
    server.close();
}

TEST(CSockDgram, IPv4SocketMapsOrRefusesDestinations) {
    CSockDgram receiver;
    const CEndpoint receiverAddress = openLoopback(receiver, "127.0.0.1");
    CSockDgram sender;
    openLoopback(sender, "127.0.0.1");

    const CEndpoint mapped(CIPAddress("::ffff:127.0.0.1"), receiverAddress.port());
    ASSERT_EQ(sender.send("x", 1, mapped), 1);
    // The sender uses a mapped copy on the wire, so the caller's address must still be in its IPv6
    // form.
    EXPECT_EQ(mapped.ip_address().string(), "::ffff:127.0.0.1");
    char buffer[4];
    CEndpoint from;
    EXPECT_EQ(receiver.recv(buffer, sizeof buffer, from, 0, &kShortWait), 1);

    // Not an IPv4-mapped address, so it has no IPv4 form and an IPv4 socket cannot send to it.
    const CEndpoint unreachable(CIPAddress("2001:db8::1"), 1069);
    // The plain send, trySend and the send with a time limit must all refuse before anything is
    // sent, and with the same exception.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            if (attempt == 0)
                sender.send("x", 1, unreachable);
            else if (attempt == 1)
                sender.trySend("x", 1, unreachable);
            else
                sender.send("x", 1, unreachable, 0, &kShortWait);
            FAIL() << "nothing thrown";
        } catch (const CException& e) {
            EXPECT_EQ(e.where(), "CIPAddress::mapTo");
            EXPECT_EQ(e.message().formatted(), "Cannot map address 2001:db8::1 to ipv4.");
        }
        EXPECT_EQ(unreachable.string(), "[2001:db8::1]:1069");
    }
    // Nothing went out.
    EXPECT_EQ(receiver.recv(buffer, sizeof buffer, from, 0, &ACE_Time_Value::zero), -1);
    EXPECT_EQ(errno, ETIME);
    sender.close();
    receiver.close();
}

TEST(CSockDgram, PortTakenOnBothFamilies) {
    CSockDgram first;
    first.open(0);
    CEndpoint taken;
    ASSERT_EQ(first.get_local_addr(taken), 0);

    CSockDgram second;
    try {
        // The first socket holds this port for both families and is still open, so the second open
        // must fail and report EADDRINUSE as its error code.
        second.open(taken.port());
        FAIL() << "nothing thrown";
    } catch (const CException& e) {
        EXPECT_EQ(e.where(), "CSockDgram::open");
        EXPECT_EQ(e.errorCode(), static_cast<uint32_t>(EADDRINUSE));
        EXPECT_EQ(e.text(),
                  std::string("Failed to open a datagram socket. (") + CException::errorText(EADDRINUSE) + ")");
        EXPECT_EQ(e.className(), "class hlx::CSockDgram *");
    }
    // A failed open must not leave a handle behind.
    EXPECT_EQ(second.get_handle(), ACE_INVALID_HANDLE);
    first.close();
}

TEST(CSockDgram, ReuseFlagSetsTheOption) {
    for (bool reuse : {false, true}) {
        CSockDgram socket;
        ASSERT_EQ(socket._open(CEndpoint(CIPAddress("127.0.0.1"), 0), IPPROTO_UDP, reuse), 0);
        int value = -1;
        int length = sizeof value;
        ASSERT_EQ(socket.get_option(SOL_SOCKET, SO_REUSEADDR, &value, &length), 0);
        // Any non-zero value counts as set, so the check does not depend on the exact number the
        // system returns.
        EXPECT_EQ(value != 0, reuse);
        socket.close();
    }
}

TEST(CSockDgram, TimedReceiveAndScatter) {
    CSockDgram receiver;
    const CEndpoint address = openLoopback(receiver, "::1");
    char buffer[8];
    CEndpoint from;
    // 20000 microseconds, or 20 ms: long enough to go through the waiting path without slowing the
    // test.
    const ACE_Time_Value brief(0, 20000);
    EXPECT_EQ(receiver.recv(buffer, sizeof buffer, from, 0, &brief), -1);
    EXPECT_EQ(errno, ETIME);
    iovec one{};
    EXPECT_EQ(receiver.recv(&one, from, 0, &brief), -1);
    EXPECT_EQ(errno, ETIME);

    CSockDgram sender;
    const CEndpoint senderAddress = openLoopback(sender, "::1");
    ASSERT_EQ(sender.send("headbody", 8, address, 0, &kShortWait), 8);
    char head[4];
    char body[8];
    // The buffers fill in order: of the 8 bytes the first 4 fill head and the other 4 go to body,
    // which keeps 4 bytes unused.
    iovec parts[2] = {{head, sizeof head}, {body, sizeof body}};
    ASSERT_EQ(receiver.recv(parts, 2, from), 8);
    EXPECT_EQ(std::string(head, 4), "head");
    EXPECT_EQ(std::string(body, 4), "body");
    EXPECT_EQ(from, senderAddress);

    // An empty datagram is consumed, not left to make the socket readable for ever.
    ASSERT_EQ(sender.send("", 0, address), 0);
    ASSERT_EQ(receiver.recv(&one, from, 0, &kShortWait), 0);
    // No buffer is handed over for an empty datagram, so there is nothing to delete here.
    EXPECT_EQ(one.iov_base, nullptr);
    // A second receive must time out; if the empty datagram were still queued, it would return 0
    // again.
    EXPECT_EQ(receiver.recv(&one, from, 0, &brief), -1);
    sender.close();
    receiver.close();
}

TEST(CSockDgram, RetryWaitIsConfigurable) {
    CSockDgram socket;
    EXPECT_EQ(socket.sendRetryWait(), CSockDgram::kDefaultSendRetryWaitMs);
    socket.setSendRetryWait(250);
    // Copying carries the configured wait along. A socket that was never opened reports family 0.
    CSockDgram copy(socket);
    EXPECT_EQ(copy.sendRetryWait(), 250);
    EXPECT_EQ(copy.family(), 0);
}
