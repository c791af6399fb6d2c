#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <vector>

// The host's network interfaces and their addresses, in place of the IP Helper adapter list.
namespace hlx::platform {

struct CNetworkInterface {
    std::string name;
    // if_nametoindex: one index for every family.
    uint32_t index = 0;
    // IFF_UP and IFF_RUNNING.
    bool up = false;
    // The ARPHRD_ type of /sys/class/net/<name>/type; -1 when unknown.
    int32_t linkType = -1;
    // /sys/class/net/<name>/wireless exists.
    bool wireless = false;
    // The link-layer address of the interface's AF_PACKET entry.
    std::vector<unsigned char> hardwareAddress;
    // In the system's order.
    std::vector<in_addr> ipv4Addresses;
    bool hasIPv6Address = false;
};

using interface_lister_t = std::vector<CNetworkInterface> (*)();

// The interfaces in the order of their first getifaddrs entry, address labels ("eth0:1") counted
// with their interface; empty when the list cannot be read.
std::vector<CNetworkInterface> networkInterfaces();

// Replaces the system's list, for tests (null: the system's again); returns the lister replaced.
interface_lister_t setInterfaceLister(interface_lister_t lister);

} // namespace hlx::platform
