#pragma once

#include "standard/CIPAddress.h"

#include <cstdint>
#include <netdb.h>
#include <string>
#include <vector>

namespace hlx {

class CEndpoint;

// Host-name lookup: a name to its addresses, an address to its name, and the local host's name.
// A lookup that finds nothing returns false and leaves the entry as it was. Lookups block for as
// long as the resolver takes.
class CHostEntry {
public:
    CHostEntry() = default;
    // These look up and ignore the outcome; an entry that stays empty tells it.
    CHostEntry(const char* name, int32_t family);
    CHostEntry(const std::string& name, int32_t family);
    explicit CHostEntry(const CIPAddress& address);

    // No name means the local host. The family (AF_INET, AF_INET6 or 0) only orders the
    // addresses found: AF_INET keeps the resolver's order, 0 puts IPv4 first, AF_INET6 IPv6.
    bool resolve(const char* name, int32_t family);
    bool resolve(const std::string& name, int32_t family);

    // The name without a dot, or the full name's first label.
    std::string hostName() const;
    const std::string& fullName() const { return m_fullName; }
    const std::vector<CIPAddress>& addresses() const { return m_addresses; }

    // The full name from a reverse lookup, or the empty text.
    static std::string nameOf(const CIPAddress& address);
    // The address's name, ':' and the port.
    static std::string nameOf(const CEndpoint& endpoint);

private:
    bool _lookup(const char* name, int32_t family);
    bool _reverse(const CIPAddress& address);
    void _fromAddrinfo(int32_t family, const addrinfo* list);
    void _addName(const std::string& name);
    void _orderByFamily(int32_t family);

    std::vector<CIPAddress> m_addresses;
    std::string m_hostName;
    std::string m_fullName;
};

} // namespace hlx
