#include "standard/CEndpoint.h"

#include "standard/CException.h"
#include "standard/CHostEntry.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <optional>

namespace hlx {

namespace {
// Digits only and at most 65535; an empty part is port 0. A lenient reading would turn "69x"
// into 69 and 70000 into 4464, sending a transfer somewhere nobody asked for.
std::optional<uint16_t> parsePort(const std::string& text) {
    if (text.empty())
        return 0;
    if (text.size() > 5)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

sockaddr_in6* asV6(void* address) {
    return static_cast<sockaddr_in6*>(address);
}
} // namespace

CEndpoint::CEndpoint() = default;

CEndpoint::CEndpoint(const ACE_INET_Addr& address) {
    ACE_INET_Addr::operator=(address);
}

CEndpoint::CEndpoint(const sockaddr* address) {
    if (address == nullptr || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
        HLX_THROW("CEndpoint::CEndpoint", HLX_MSG("Cannot construct endpoint."), HLX_MSG("Unknown protocol family."));
    _store(address, address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
}

CEndpoint::CEndpoint(const CIPAddress& address, uint16_t port) {
    ip_address(address);
    this->port(port);
}

CEndpoint::CEndpoint(const char* text) : CEndpoint(std::string(text != nullptr ? text : "")) {}

CEndpoint::CEndpoint(const std::string& text) {
    if (!_set(text, true))
        HLX_THROW("CEndpoint::CEndpoint", HLX_MSG("Cannot construct endpoint."),
                  HLX_MSG("Text '%1' is not a valid endpoint.").push(text));
}

CEndpoint::~CEndpoint() = default;

CEndpoint& CEndpoint::operator=(const char* text) {
    return *this = std::string(text != nullptr ? text : "");
}

CEndpoint& CEndpoint::operator=(const std::string& text) {
    if (!_set(text, true))
        HLX_THROW("CEndpoint::operator=", HLX_MSG("Cannot assign endpoint."),
                  HLX_MSG("Text '%1' is not a valid endpoint.").push(text));
    return *this;
}

bool CEndpoint::set(const std::string& text, bool resolveNames) {
    return _set(text, resolveNames);
}

bool CEndpoint::set(const char* text, bool resolveNames) {
    return _set(text != nullptr ? text : "", resolveNames);
}

bool CEndpoint::fromString(const std::string& text) {
    return set(text);
}

// "a.b.c.d[:port]", "[a.b.c.d][:port]", "[v6][:port]", a bare v6 address, "name:port".
bool CEndpoint::_set(std::string text, bool resolveNames) {
    const size_t colon = text.find(':');
    const size_t dot = text.find('.');
    std::string addressPart;
    std::string portPart;
    if (!(colon < dot)) {
        std::string rest = text;
        if (!next_token(rest, ':', addressPart))
            return false;
        // Nothing left means port 0, as an empty port part does.
        next_token(rest, ':', portPart);
        ltrim(addressPart, '[');
        rtrim(addressPart, ']');
    } else {
        const size_t bracket = text.find(']');
        if (bracket != std::string::npos) {
            // The first character is taken to be '[' and the one after ']' to be ':'.
            addressPart = text.substr(1, bracket - 1);
            if (bracket + 2 < text.size())
                portPart = text.substr(bracket + 2);
        } else if (std::count(text.begin(), text.end(), ':') == 1) {
            std::string rest = text;
            next_token(rest, ':', addressPart);
            next_token(rest, ':', portPart);
        } else {
            addressPart = text;
        }
    }

    const std::optional<uint16_t> port = parsePort(portPart);
    if (!port || addressPart.empty())
        return false;

    CIPAddress address;
    try {
        address = CIPAddress(addressPart);
    } catch (const CException&) {
        if (!resolveNames)
            return false;
        CHostEntry entry;
        if (!entry.resolve(addressPart, AF_INET))
            return false;
        const auto& found = entry.addresses();
        auto first =
            std::find_if(found.begin(), found.end(), [](const CIPAddress& a) { return a.type() == CIPAddress::kIPv4; });
        if (first == found.end())
            return false;
        address = *first;
    }
    ip_address(address);
    this->port(*port);
    return true;
}

std::string CEndpoint::string() const {
    const CIPAddress address = ip_address();
    char text[80];
    std::snprintf(text, sizeof text, address.type() == CIPAddress::kIPv4 ? "%s:%d" : "[%s]:%d",
                  address.string().c_str(), static_cast<int>(port()));
    return text;
}

int32_t CEndpoint::protocol_family() const {
    const int size = get_addr_size();
    if (size == sizeof(sockaddr_in))
        return AF_INET;
    if (size == sizeof(sockaddr_in6))
        return AF_INET6;
    HLX_THROW("CEndpoint::protocol_family", HLX_MSG("Cannot resolve protocol family."),
              HLX_MSG("Unknown protocol family."));
}

const CIPAddress& CEndpoint::ip_address() const {
    const int size = get_addr_size();
    if (size == sizeof(sockaddr_in))
        m_address.set(&static_cast<const sockaddr_in*>(get_addr())->sin_addr, 4);
    else if (size == sizeof(sockaddr_in6))
        m_address.set(&asV6(get_addr())->sin6_addr, 16);
    else
        HLX_THROW("CEndpoint::ip_address", HLX_MSG("Cannot resolve endpoint ip address."),
                  HLX_MSG("Unknown protocol family."));
    return m_address;
}

void CEndpoint::ip_address(const CIPAddress& address) {
    const uint16_t netPort = htons(port());
    if (address.type() == CIPAddress::kIPv4) {
        sockaddr_in in;
        std::memset(&in, 0, sizeof in);
        in.sin_family = AF_INET;
        in.sin_port = netPort;
        std::memcpy(&in.sin_addr, address.raw_addr(), 4);
        _store(&in, sizeof in);
    } else if (address.type() == CIPAddress::kIPv6) {
        sockaddr_in6 in6;
        std::memset(&in6, 0, sizeof in6);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = netPort;
        std::memcpy(&in6.sin6_addr, address.raw_addr(), 16);
        _store(&in6, sizeof in6);
    } else {
        HLX_THROW("CEndpoint::ip_address", HLX_MSG("Cannot set endpoint address."),
                  HLX_MSG("Unknown ip address type."));
    }
}

void CEndpoint::_store(const void* address, int length) {
    ACE_INET_Addr::set(static_cast<const sockaddr_in*>(address), length);
}

uint16_t CEndpoint::port() const {
    return get_port_number();
}

void CEndpoint::port(uint16_t port) {
    set_port_number(port, 1);
}

uint16_t CEndpoint::net_port() const {
    return htons(port());
}

void CEndpoint::clear() {
    std::memset(get_addr(), 0, static_cast<size_t>(raw_len()));
}

void CEndpoint::clear(uint32_t type) {
    if (type == CIPAddress::kUnknown) {
        clear();
        return;
    }
    ip_address(CIPAddress(type));
    port(0);
}

void CEndpoint::set_inaddr_any() {
    CIPAddress address = ip_address();
    address.set_inaddr_any();
    ip_address(address);
}

void CEndpoint::setLoopback() {
    CIPAddress address = ip_address();
    address.setLoopback();
    ip_address(address);
}

void CEndpoint::flowinfo(uint32_t value) {
    if (protocol_family() == AF_INET6)
        asV6(get_addr())->sin6_flowinfo = htonl(value);
}

uint32_t CEndpoint::flowinfo() const {
    return protocol_family() == AF_INET6 ? ntohl(asV6(get_addr())->sin6_flowinfo) : 0;
}

void CEndpoint::scope_id(uint32_t value) {
    if (protocol_family() == AF_INET6)
        asV6(get_addr())->sin6_scope_id = value;
}

uint32_t CEndpoint::scope_id() const {
    return protocol_family() == AF_INET6 ? asV6(get_addr())->sin6_scope_id : 0;
}

bool CEndpoint::operator==(const CEndpoint& other) const {
    return ip_address() == other.ip_address() && port() == other.port() && scope_id() == other.scope_id();
}

bool CEndpoint::operator<(const CEndpoint& other) const {
    const CIPAddress mine = ip_address();
    const CIPAddress theirs = other.ip_address();
    if (mine < theirs)
        return true;
    if (mine > theirs)
        return false;
    if (port() != other.port())
        return port() < other.port();
    return scope_id() < other.scope_id();
}

} // namespace hlx
