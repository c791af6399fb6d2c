#include "tftp_server/CDatagramIO.h"
#include "tftp_server/CSourceAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace {

// A received datagram's facts as the socket reports them: the address it was sent to (empty: not
// reported), its interface, and for IPv4 the address the system names for replies.
CDatagramInfo arrival(const std::string& local, uint32_t interface = 0, const std::string& reply = "") {
    CDatagramInfo info;
    if (local.empty())
        return info;
    info.hasLocal = true;
    if (local.find(':') == std::string::npos) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&info.local);
        v4->sin_family = AF_INET;
        EXPECT_EQ(::inet_pton(AF_INET, local.c_str(), &v4->sin_addr), 1);
        if (!reply.empty()) {
            EXPECT_EQ(::inet_pton(AF_INET, reply.c_str(), &info.replyAddress), 1);
        }
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&info.local);
        v6->sin6_family = AF_INET6;
        v6->sin6_scope_id = interface;
        EXPECT_EQ(::inet_pton(AF_INET6, local.c_str(), &v6->sin6_addr), 1);
    }
    return info;
}

// The source address and interface index that the control message names; empty for none.
std::string named(const CSourceAddress& source) {
    if (source.empty())
        return "";
    msghdr message{};
    message.msg_control = const_cast<void*>(source.control());
    message.msg_controllen = source.controlLength();
    const cmsghdr* entry = CMSG_FIRSTHDR(&message);
    char text[INET6_ADDRSTRLEN] = {};
    if (entry->cmsg_level == IPPROTO_IP && entry->cmsg_type == IP_PKTINFO &&
        entry->cmsg_len == CMSG_LEN(sizeof(in_pktinfo))) {
        in_pktinfo packet;
        std::memcpy(&packet, CMSG_DATA(entry), sizeof packet);
        ::inet_ntop(AF_INET, &packet.ipi_spec_dst, text, sizeof text);
        return std::string(text) + " if " + std::to_string(packet.ipi_ifindex) +
               (packet.ipi_addr.s_addr != 0 ? " with a header address" : "");
    }
    if (entry->cmsg_level == IPPROTO_IPV6 && entry->cmsg_type == IPV6_PKTINFO &&
        entry->cmsg_len == CMSG_LEN(sizeof(in6_pktinfo))) {
        in6_pktinfo packet;
        std::memcpy(&packet, CMSG_DATA(entry), sizeof packet);
        ::inet_ntop(AF_INET6, &packet.ipi6_addr, text, sizeof text);
        return std::string(text) + " if " + std::to_string(packet.ipi6_ifindex);
    }
    return "an unknown control message";
}

TEST(SourceAddress, AnswersLeaveFromTheAddressTheSystemNamesForReplies) {
    struct CCase {
        const char* what;
        CDatagramInfo info;
        std::string source;
    };
    const CCase cases[] = {
        {"IPv4 unicast", arrival("192.0.2.7", 0, "192.0.2.7"), "192.0.2.7 if 0"},
        // A broadcast is answered from the interface's address, never from the broadcast address.
        {"IPv4 broadcast", arrival("192.0.2.255", 0, "192.0.2.1"), "192.0.2.1 if 0"},
        {"IPv4 limited broadcast", arrival("255.255.255.255", 0, "192.0.2.1"), "192.0.2.1 if 0"},
        {"IPv4 without a reply address", arrival("192.0.2.7"), "192.0.2.7 if 0"},
        {"IPv4 multicast without a reply address", arrival("224.0.0.9"), ""},
        {"IPv4 limited broadcast without a reply address", arrival("255.255.255.255"), ""},
        // Any interface index but that of a link-local address's own link makes the send fail.
        {"IPv6 global", arrival("2001:db8::7", 3), "2001:db8::7 if 0"},
        {"IPv6 link-local", arrival("fe80::7", 3), "fe80::7 if 3"},
        {"IPv6 multicast", arrival("ff02::1:2", 3), ""},
        {"not reported", arrival(""), ""},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(named(CSourceAddress::replyingTo(c.info)), c.source) << c.what;
}

TEST(SourceAddress, TakesOnlyTheDatagramsSentToItsAddress) {
    struct CCase {
        const char* what;
        CDatagramInfo asked;
        CDatagramInfo later;
        bool taken;
    };
    const CCase cases[] = {
        {"IPv4, the same address", arrival("192.0.2.7", 0, "192.0.2.7"), arrival("192.0.2.7", 0, "192.0.2.7"), true},
        {"IPv4, another address", arrival("192.0.2.7", 0, "192.0.2.7"), arrival("192.0.2.8", 0, "192.0.2.8"), false},
        // The client answers a broadcast request at the address the answer came from.
        {"IPv4 broadcast, the answering address", arrival("192.0.2.255", 0, "192.0.2.1"),
         arrival("192.0.2.1", 0, "192.0.2.1"), true},
        {"IPv4 broadcast, the broadcast address", arrival("192.0.2.255", 0, "192.0.2.1"),
         arrival("192.0.2.255", 0, "192.0.2.1"), false},
        {"IPv4, not reported", arrival("192.0.2.7", 0, "192.0.2.7"), arrival(""), false},
        {"IPv6 global, on another interface", arrival("2001:db8::7", 3), arrival("2001:db8::7", 4), true},
        {"IPv6, another address", arrival("2001:db8::7", 3), arrival("2001:db8::8", 3), false},
        {"IPv6 link-local, its link", arrival("fe80::7", 3), arrival("fe80::7", 3), true},
        {"IPv6 link-local, another link", arrival("fe80::7", 3), arrival("fe80::7", 4), false},
        // Where the system picks the source, nothing is known to compare.
        {"IPv6 multicast", arrival("ff02::1:2", 3), arrival("2001:db8::7", 3), true},
        {"not reported", arrival(""), arrival("192.0.2.7", 0, "192.0.2.7"), true},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(CSourceAddress::replyingTo(c.asked).receivedBy(c.later), c.taken) << c.what;
}

TEST(SourceAddress, ADualStackSocketReportsAnIPv4DatagramInIPv4Form) {
    // The system adds the IPv6 form before the IPv4 one; the reply address is only in the second.
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in6_pktinfo)) + CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* entry = CMSG_FIRSTHDR(&message);
    in6_pktinfo mapped{};
    ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:192.0.2.255", &mapped.ipi6_addr), 1);
    entry->cmsg_level = IPPROTO_IPV6;
    entry->cmsg_type = IPV6_PKTINFO;
    entry->cmsg_len = CMSG_LEN(sizeof mapped);
    std::memcpy(CMSG_DATA(entry), &mapped, sizeof mapped);
    entry = CMSG_NXTHDR(&message, entry);
    in_pktinfo plain{};
    ASSERT_EQ(::inet_pton(AF_INET, "192.0.2.255", &plain.ipi_addr), 1);
    ASSERT_EQ(::inet_pton(AF_INET, "192.0.2.1", &plain.ipi_spec_dst), 1);
    entry->cmsg_level = IPPROTO_IP;
    entry->cmsg_type = IP_PKTINFO;
    entry->cmsg_len = CMSG_LEN(sizeof plain);
    std::memcpy(CMSG_DATA(entry), &plain, sizeof plain);

    CDatagramInfo info;
    CDatagramIO::readArrival(message, info);
    ASSERT_TRUE(info.hasLocal);
    EXPECT_EQ(info.local.ss_family, AF_INET);
    EXPECT_EQ(named(CSourceAddress::replyingTo(info)), "192.0.2.1 if 0");
    // Alone, the IPv6 form gives the IPv4 address too, without a reply address.
    message.msg_controllen = CMSG_SPACE(sizeof(in6_pktinfo));
    CDatagramIO::readArrival(message, info);
    ASSERT_TRUE(info.hasLocal);
    ASSERT_EQ(info.local.ss_family, AF_INET);
    EXPECT_EQ(reinterpret_cast<const sockaddr_in&>(info.local).sin_addr.s_addr, plain.ipi_addr.s_addr);
    EXPECT_EQ(info.replyAddress.s_addr, 0u);
}

} // namespace
