#include "tftp_server/CPeerAddress.h"

#include <netinet/in.h>

namespace {
constexpr unsigned char kV4MappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
}

CPeerAddress::CPeerAddress(const sockaddr* address, socklen_t length) {
    _set(address, length);
}

CPeerAddress::CPeerAddress(const hlx::CEndpoint& endpoint) {
    _set(static_cast<const sockaddr*>(endpoint.raw_addr()), static_cast<socklen_t>(endpoint.raw_len()));
}

void CPeerAddress::_set(const sockaddr* address, socklen_t length) {
    if (address == nullptr)
        return;
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        m_family = 4;
        std::memcpy(m_address, &in->sin_addr, 4);
        m_port = ntohs(in->sin_port);
    } else if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        m_port = ntohs(in6->sin6_port);
        if (std::memcmp(&in6->sin6_addr, kV4MappedPrefix, sizeof kV4MappedPrefix) == 0) {
            m_family = 4;
            std::memcpy(m_address, reinterpret_cast<const unsigned char*>(&in6->sin6_addr) + 12, 4);
        } else {
            m_family = 6;
            std::memcpy(m_address, &in6->sin6_addr, 16);
            m_scope = in6->sin6_scope_id;
        }
    }
}

hlx::CEndpoint CPeerAddress::endpoint() const {
    sockaddr_storage storage;
    socklen_t length = 0;
    if (!toSockaddr(m_family == 6 ? AF_INET6 : AF_INET, storage, length)) {
        hlx::CEndpoint none;
        none.clear(hlx::CIPAddress::kIPv4);
        return none;
    }
    return hlx::CEndpoint(reinterpret_cast<const sockaddr*>(&storage));
}

bool CPeerAddress::toSockaddr(int family, sockaddr_storage& out, socklen_t& length) const {
    std::memset(&out, 0, sizeof out);
    if (m_family == 0)
        return false;
    if (family == AF_INET) {
        if (m_family != 4)
            return false;
        auto* in = reinterpret_cast<sockaddr_in*>(&out);
        in->sin_family = AF_INET;
        in->sin_port = htons(m_port);
        std::memcpy(&in->sin_addr, m_address, 4);
        length = sizeof(sockaddr_in);
        return true;
    }
    if (family != AF_INET6)
        return false;
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(m_port);
    if (m_family == 4) {
        auto* bytes = reinterpret_cast<unsigned char*>(&in6->sin6_addr);
        std::memcpy(bytes, kV4MappedPrefix, sizeof kV4MappedPrefix);
        std::memcpy(bytes + 12, m_address, 4);
    } else {
        std::memcpy(&in6->sin6_addr, m_address, 16);
        in6->sin6_scope_id = m_scope;
    }
    length = sizeof(sockaddr_in6);
    return true;
}
