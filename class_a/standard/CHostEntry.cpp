/*
 * Fills an entry with what the installed CIHostResolver answers. A name goes through resolve() and
 * _lookup() to _fromAddrinfo(), which stores the canonical name and the addresses and then orders
 * them; an address goes through _reverse(), which yields a name only. Both ways meet in
 * _addName(), which files the name found as the short or the full one. The entry changes only
 * after the resolver has reported success.
 */
#include "standard/CHostEntry.h"

#include "standard/CEndpoint.h"
#include "standard/CIHostResolver.h"

#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <sys/socket.h>

namespace hlx {

namespace {
constexpr size_t kNameBufferSize = 1024;
}

CHostEntry::CHostEntry(const char* name, int32_t family) {
    resolve(name, family);
}

CHostEntry::CHostEntry(const std::string& name, int32_t family) {
    resolve(name, family);
}

CHostEntry::CHostEntry(const CIPAddress& address) {
    _reverse(address);
}

bool CHostEntry::resolve(const std::string& name, int32_t family) {
    // An empty string does not mean the local host here, because c_str() is never null.
    return resolve(name.c_str(), family);
}

bool CHostEntry::resolve(const char* name, int32_t family) {
    char local[kNameBufferSize];
    if (name == nullptr) {
        if (CIHostResolver::instance().getHostName(local, sizeof local) != 0)
            return false;
        // gethostname need not terminate a name it had to cut short.
        local[sizeof local - 1] = '\0';
        name = local;
    }
    return _lookup(name, family);
}

bool CHostEntry::_lookup(const char* name, int32_t family) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_flags = AI_CANONNAME;
    // Both families are asked for; the caller's family takes effect only in _orderByFamily().
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    CIHostResolver& resolver = CIHostResolver::instance();
    addrinfo* list = nullptr;
    if (resolver.getAddrInfo(name, hints, &list) != 0)
        return false;
    // Storing the names and addresses can throw, and the list must be released on that path too.
    try {
        _fromAddrinfo(family, list);
    } catch (...) {
        resolver.freeAddrInfo(list);
        throw;
    }
    resolver.freeAddrInfo(list);
    return true;
}

void CHostEntry::_fromAddrinfo(int32_t family, const addrinfo* list) {
    m_addresses.clear();
    // getaddrinfo puts the canonical name in the first record only.
    if (list != nullptr && list->ai_canonname != nullptr)
        _addName(list->ai_canonname);
    for (const addrinfo* record = list; record != nullptr; record = record->ai_next) {
        if (record->ai_addr == nullptr)
            continue;
        // The length tells the family; records of any other size are skipped.
        if (record->ai_addrlen == sizeof(sockaddr_in)) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(record->ai_addr);
            m_addresses.emplace_back(&in->sin_addr, 4);
        } else if (record->ai_addrlen == sizeof(sockaddr_in6)) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(record->ai_addr);
            m_addresses.emplace_back(&in6->sin6_addr, 16);
        }
    }
    _orderByFamily(family);
}

void CHostEntry::_addName(const std::string& name) {
    // On an empty entry "alpha" becomes both names, while "alpha.example.org" sets only the full
    // one, from which hostName() cuts "alpha".
    if (name.find('.') != std::string::npos)
        m_fullName = name;
    else
        m_hostName = name;
    if (m_fullName.empty())
        m_fullName = m_hostName;
}

// Walking from the back, preferred addresses go to the front and the others to the back: the
// preferred ones keep their order, the others end up reversed.
void CHostEntry::_orderByFamily(int32_t family) {
    if (family == AF_INET)
        return;
    // With family 0, the addresses 4a 6a 4b 6b become 4a 4b 6b 6a.
    const uint32_t preferred = family == 0 ? CIPAddress::kIPv4 : CIPAddress::kIPv6;
    std::deque<CIPAddress> ordered;
    for (auto it = m_addresses.rbegin(); it != m_addresses.rend(); ++it) {
        if (it->type() == preferred)
            ordered.push_front(*it);
        else
            ordered.push_back(*it);
    }
    m_addresses.assign(ordered.begin(), ordered.end());
}

std::string CHostEntry::hostName() const {
    if (!m_hostName.empty())
        return m_hostName;
    // Without a dot, find() gives npos and substr() returns the whole name.
    return m_fullName.substr(0, m_fullName.find('.'));
}

bool CHostEntry::_reverse(const CIPAddress& address) {
    const uint32_t length = address.raw_len();
    // raw_addr() throws for an unknown type, so the else branch below only meets 16-byte
    // addresses.
    const unsigned char* raw = address.raw_addr();
    sockaddr_in in;
    sockaddr_in6 in6;
    const sockaddr* socketAddress;
    socklen_t socketLength;
    if (length == 4) {
        std::memset(&in, 0, sizeof in);
        in.sin_family = AF_INET;
        std::memcpy(&in.sin_addr, raw, 4);
        socketAddress = reinterpret_cast<const sockaddr*>(&in);
        socketLength = sizeof in;
    } else {
        std::memset(&in6, 0, sizeof in6);
        in6.sin6_family = AF_INET6;
        std::memcpy(&in6.sin6_addr, raw, 16);
        socketAddress = reinterpret_cast<const sockaddr*>(&in6);
        socketLength = sizeof in6;
    }
    char host[kNameBufferSize];
    if (CIHostResolver::instance().getNameInfo(socketAddress, socketLength, host, sizeof host, 0) != 0)
        return false;
    host[sizeof host - 1] = '\0';
    _addName(host);
    return true;
}

std::string CHostEntry::nameOf(const CIPAddress& address) {
    CHostEntry entry;
    return entry._reverse(address) ? entry.fullName() : std::string();
}

std::string CHostEntry::nameOf(const CEndpoint& endpoint) {
    CEndpoint copy(endpoint);
    // A failed lookup leaves the name empty, which gives ":80" for port 80.
    return nameOf(copy.ip_address()) + ":" + std::to_string(copy.port());
}

} // namespace hlx
