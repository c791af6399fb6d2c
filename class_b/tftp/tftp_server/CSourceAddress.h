#pragma once

#include "tftp_server/CDatagramIO.h"

#include <cstddef>
#include <netinet/in.h>
#include <sys/socket.h>

// The local address that the answers to a datagram leave from, kept as the control message that names it
// to the system (IP_PKTINFO, IPV6_PKTINFO) so that it is built once and handed to every send as it is.
// A socket bound to every address would otherwise leave the source to the routing table, and a client or
// a firewall that checks who answers would drop the answers of a host with several addresses. Empty where
// the system picks the source: the arrival address is not known, or an IPv6 request went to a multicast
// address.
class CSourceAddress {
public:
    // The room that the control message of any source takes.
    static constexpr size_t kControlBytes = CMSG_SPACE(sizeof(in6_pktinfo));

    CSourceAddress() = default;
    // The source of the answers to a received datagram: the address it was sent to; for IPv4 the
    // address that the system names for replies, which for a broadcast or multicast request is one of
    // the interface's own.
    static CSourceAddress replyingTo(const CDatagramInfo& info);

    bool empty() const { return m_length == 0; }
    const void* control() const { return m_control; }
    size_t controlLength() const { return m_length; }
    // Whether the datagram was sent to this address; an empty source takes every datagram.
    bool receivedBy(const CDatagramInfo& info) const;

private:
    void _setIPv4(const in_addr& address);
    void _setIPv6(const in6_addr& address, uint32_t scope);
    void _setControl(int level, int type, const void* data, size_t size);

    alignas(cmsghdr) unsigned char m_control[kControlBytes] = {};
    size_t m_length = 0;
    // The address again, for the comparisons of receivedBy.
    int m_family = 0;
    in6_addr m_address{};
    uint32_t m_scope = 0;
};
