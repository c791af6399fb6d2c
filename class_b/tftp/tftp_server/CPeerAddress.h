#pragma once

#include "standard/CEndpoint.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>

// A client's address and port as the engine keys its transfers: an IPv4-mapped IPv6 address counts as
// the IPv4 address, so one client is one transfer whichever socket family it reached. A plain value:
// building, comparing and copying it costs no allocation, which the per-datagram lookup relies on.
class CPeerAddress {
public:
    CPeerAddress() = default;
    // A socket address of another family gives the empty address.
    CPeerAddress(const sockaddr* address, socklen_t length);
    explicit CPeerAddress(const hlx::CEndpoint& endpoint);

    bool valid() const { return m_family != 0; }
    // 4 or 6; 0 when empty.
    uint8_t type() const { return m_family; }
    uint16_t port() const { return m_port; }
    // The endpoint shown in logs and kept in the state: IPv4 for IPv4-mapped addresses.
    hlx::CEndpoint endpoint() const;
    // The socket address for a socket of the family (AF_INET or AF_INET6): IPv4 peers are mapped for a
    // dual-stack socket. False when the peer cannot be reached through such a socket.
    bool toSockaddr(int family, sockaddr_storage& out, socklen_t& length) const;

    bool operator==(const CPeerAddress& other) const {
        return m_family == other.m_family && m_port == other.m_port && m_scope == other.m_scope &&
               std::memcmp(m_address, other.m_address, sizeof m_address) == 0;
    }
    bool operator!=(const CPeerAddress& other) const { return !(*this == other); }
    // The endpoint's order: every IPv4 address before every IPv6 one, then address, port, scope.
    bool operator<(const CPeerAddress& other) const {
        if (m_family != other.m_family)
            return m_family < other.m_family;
        const int byAddress = std::memcmp(m_address, other.m_address, sizeof m_address);
        if (byAddress != 0)
            return byAddress < 0;
        if (m_port != other.m_port)
            return m_port < other.m_port;
        return m_scope < other.m_scope;
    }

    // For tables keyed by client: mixes every field that equality compares.
    size_t hash() const {
        uint64_t words[2];
        std::memcpy(words, m_address, sizeof words);
        uint64_t h = (static_cast<uint64_t>(m_family) << 48 | static_cast<uint64_t>(m_port) << 32 | m_scope) *
                     0x9E3779B97F4A7C15ULL;
        h ^= (words[0] + 0x632BE59BD9B4E019ULL) * 0xBF58476D1CE4E5B9ULL;
        h ^= (words[1] + (h >> 29)) * 0x94D049BB133111EBULL;
        return static_cast<size_t>(h ^ (h >> 31));
    }

private:
    void _set(const sockaddr* address, socklen_t length);

    uint8_t m_family = 0;
    // IPv4 addresses fill the first four bytes; the rest stays zero.
    unsigned char m_address[16] = {};
    uint16_t m_port = 0;
    uint32_t m_scope = 0;
};

struct CPeerAddressHash {
    size_t operator()(const CPeerAddress& address) const { return address.hash(); }
};
