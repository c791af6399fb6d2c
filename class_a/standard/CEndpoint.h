#pragma once

#include "standard/CIPAddress.h"
#include "standard/CObject.h"

#include <ace/INET_Addr.h>
#include <cstdint>
#include <string>
#include <sys/socket.h>

namespace hlx {

// A socket endpoint: an IPv4 or IPv6 address with a port, usable wherever ACE expects an INET
// address. Text form "10.0.0.1:69" or "[::1]:69"; the parser also takes host names, which it
// resolves to their first IPv4 address.
class CEndpoint : public ACE_INET_Addr, public CObject {
public:
    // ACE's default: IPv6 where the host can open IPv6 sockets, else IPv4; zero address, port 0.
    CEndpoint();
    CEndpoint(const CEndpoint& other) = default;
    explicit CEndpoint(const ACE_INET_Addr& address);
    // The family must be AF_INET or AF_INET6, else this throws.
    explicit CEndpoint(const sockaddr* address);
    CEndpoint(const CIPAddress& address, uint16_t port);
    // A text that is no endpoint throws.
    explicit CEndpoint(const char* text);
    explicit CEndpoint(const std::string& text);
    ~CEndpoint() override;

    CEndpoint& operator=(const CEndpoint& other) = default;
    // A text that is no endpoint throws and leaves the endpoint as it was.
    CEndpoint& operator=(const char* text);
    CEndpoint& operator=(const std::string& text);

    // False for a text that is no endpoint; the endpoint is then unchanged. Without
    // resolveNames an address part that is no IP address fails instead of being looked up.
    bool set(const std::string& text, bool resolveNames = true);
    bool set(const char* text, bool resolveNames = true);
    bool fromString(const std::string& text) override;
    std::string string() const override;

    // AF_INET or AF_INET6.
    int32_t protocol_family() const;
    // Refreshed from the socket address on every call.
    const CIPAddress& ip_address() const;
    // Keeps the port; scope id and flow information become 0.
    void ip_address(const CIPAddress& address);
    uint16_t port() const;
    void port(uint16_t port);
    uint16_t net_port() const;
    void* raw_addr() const { return get_addr(); }
    int32_t raw_len() const { return get_addr_size(); }

    // Zeroes the socket address, family field included; the endpoint keeps reporting its family.
    void clear();
    // 255: clear(); 4 or 6: the zero address of that family with port 0.
    void clear(uint32_t type);
    void set_inaddr_any();
    void setLoopback();

    // IPv6 only; IPv4 endpoints ignore the setters and read 0. The scope id is an interface
    // index in host order.
    void flowinfo(uint32_t value);
    uint32_t flowinfo() const;
    void scope_id(uint32_t value);
    uint32_t scope_id() const;

    // Address, then port, then scope id; every IPv4 endpoint sorts before every IPv6 one.
    bool operator==(const CEndpoint& other) const;
    bool operator!=(const CEndpoint& other) const { return !(*this == other); }
    bool operator<(const CEndpoint& other) const;
    bool operator>(const CEndpoint& other) const { return other < *this; }
    bool operator<=(const CEndpoint& other) const { return *this < other || *this == other; }
    bool operator>=(const CEndpoint& other) const { return *this > other || *this == other; }

private:
    bool _set(std::string text, bool resolveNames);
    void _store(const void* address, int length);

    mutable CIPAddress m_address;
};

} // namespace hlx
