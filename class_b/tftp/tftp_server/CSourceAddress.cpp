#include "tftp_server/CSourceAddress.h"

#include <cstring>

CSourceAddress CSourceAddress::replyingTo(const CDatagramInfo& info) {
    CSourceAddress source;
    if (!info.hasLocal)
        return source;
    if (info.local.ss_family == AF_INET) {
        const in_addr arrival = reinterpret_cast<const sockaddr_in*>(&info.local)->sin_addr;
        const uint32_t host = ntohl(arrival.s_addr);
        if (info.replyAddress.s_addr != htonl(INADDR_ANY))
            source._setIPv4(info.replyAddress);
        // Without the system's word the arrival address serves, where an answer can leave from it.
        else if (!IN_MULTICAST(host) && host != INADDR_BROADCAST)
            source._setIPv4(arrival);
    } else if (info.local.ss_family == AF_INET6) {
        const auto* local = reinterpret_cast<const sockaddr_in6*>(&info.local);
        // The system knows no reply address for a multicast request; it picks one of the interface's own.
        if (!IN6_IS_ADDR_MULTICAST(&local->sin6_addr))
            source._setIPv6(local->sin6_addr, local->sin6_scope_id);
    }
    return source;
}

void CSourceAddress::_setIPv4(const in_addr& address) {
    in_pktinfo packet{};
    // An interface index would make the system take that interface's primary address instead.
    packet.ipi_ifindex = 0;
    packet.ipi_spec_dst = address;
    _setControl(IPPROTO_IP, IP_PKTINFO, &packet, sizeof packet);
    m_family = AF_INET;
    std::memcpy(&m_address, &address, sizeof address);
}

void CSourceAddress::_setIPv6(const in6_addr& address, uint32_t scope) {
    in6_pktinfo packet{};
    packet.ipi6_addr = address;
    // Only a link-local address needs its interface; for any other one an index would have to match the
    // route to the client, or the send is refused.
    const bool linkLocal = IN6_IS_ADDR_LINKLOCAL(&address);
    packet.ipi6_ifindex = linkLocal ? scope : 0;
    _setControl(IPPROTO_IPV6, IPV6_PKTINFO, &packet, sizeof packet);
    m_family = AF_INET6;
    m_address = address;
    m_scope = packet.ipi6_ifindex;
}

void CSourceAddress::_setControl(int level, int type, const void* data, size_t size) {
    auto* entry = reinterpret_cast<cmsghdr*>(m_control);
    entry->cmsg_level = level;
    entry->cmsg_type = type;
    entry->cmsg_len = CMSG_LEN(size);
    std::memcpy(CMSG_DATA(entry), data, size);
    m_length = CMSG_SPACE(size);
}

bool CSourceAddress::receivedBy(const CDatagramInfo& info) const {
    if (m_length == 0)
        return true;
    if (!info.hasLocal || info.local.ss_family != m_family)
        return false;
    if (m_family == AF_INET)
        return std::memcmp(&reinterpret_cast<const sockaddr_in*>(&info.local)->sin_addr, &m_address, sizeof(in_addr)) ==
               0;
    const auto* local = reinterpret_cast<const sockaddr_in6*>(&info.local);
    return IN6_ARE_ADDR_EQUAL(&local->sin6_addr, &m_address) && (m_scope == 0 || local->sin6_scope_id == m_scope);
}
