/*
 * Turns socket addresses and endpoints into peer addresses and back, and checks that one IPv4
 * client compares equal whether it arrives in mapped IPv6 form or plain. The helper builds the
 * IPv6 form a socket would hand over.
 */
#include "tftp_server/CPeerAddress.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace {
sockaddr_in6 v6(const char* text, uint16_t port) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    inet_pton(AF_INET6, text, &address.sin6_addr);
    return address;
}
} // namespace

TEST(CPeerAddress, AnIPv4MappedAddressIsTheIPv4Address) {
    const sockaddr_in6 mapped = v6("::ffff:127.0.0.1", 4000);
    const CPeerAddress fromMapped(reinterpret_cast<const sockaddr*>(&mapped), sizeof mapped);
    const CPeerAddress plain(hlx::CEndpoint("127.0.0.1:4000"));
    EXPECT_EQ(fromMapped, plain);
    EXPECT_EQ(fromMapped.type(), 4);
    EXPECT_EQ(fromMapped.endpoint().string(), "127.0.0.1:4000");

    // Back out through a dual-stack socket it is mapped again; an IPv4 socket takes it as it is.
    sockaddr_storage out;
    socklen_t length = 0;
    ASSERT_TRUE(plain.toSockaddr(AF_INET6, out, length));
    EXPECT_EQ(length, sizeof(sockaddr_in6));
    EXPECT_EQ(CPeerAddress(reinterpret_cast<const sockaddr*>(&out), length), plain);
    // The same buffer and length serve again, so the call must overwrite the IPv6 size left by the
    // one before.
    ASSERT_TRUE(plain.toSockaddr(AF_INET, out, length));
    EXPECT_EQ(length, sizeof(sockaddr_in));

    const sockaddr_in6 real = v6("2001:db8::1", 69);
    const CPeerAddress six(reinterpret_cast<const sockaddr*>(&real), sizeof real);
    EXPECT_EQ(six.type(), 6);
    // An address that is not IPv4-mapped has no IPv4 form, so the conversion reports false.
    EXPECT_FALSE(six.toSockaddr(AF_INET, out, length));
    EXPECT_EQ(six.endpoint().string(), "[2001:db8::1]:69");
}

TEST(CPeerAddress, OrdersLikeEndpoints) {
    const CPeerAddress a(hlx::CEndpoint("10.0.0.1:5"));
    const CPeerAddress b(hlx::CEndpoint("10.0.0.1:6"));
    const CPeerAddress c(hlx::CEndpoint("10.0.0.2:1"));
    const CPeerAddress d(hlx::CEndpoint("[::1]:1"));
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < c);
    EXPECT_TRUE(c < d);
    EXPECT_FALSE(b < a);
    EXPECT_NE(a, b);
}
