/*
 * Supplies the one-space blank password and decides from an address's raw bytes whether a peer is
 * on this host.
 */
#include "rconsole_base/blank_password.h"

#include "standard/CIPAddress.h"

#include <cstring>

namespace hlx {

const std::string& blankPassword() {
    static const std::string blank(" ");
    return blank;
}

bool isLocalPeer(const CIPAddress& address) {
    if (address.type() == CIPAddress::kIPv4)
        return address.raw_addr()[0] == 127;
    if (address.type() != CIPAddress::kIPv6)
        return false;
    const unsigned char* raw = address.raw_addr();
    static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(raw, loopback, sizeof loopback) == 0)
        return true;
    return address.isV4Mapped() && raw[12] == 127;
}

}  // namespace hlx
