/*
 * Turns the platform's interface snapshot into lists for one or both address families and answers
 * lookups by name and by index. Each list is filtered per family and converted entry by entry, and
 * the name lookup searches such a list. The IPv4 lookup reads the snapshot directly and so
 * bypasses those filters. Nothing is kept between calls, so two calls in a row can see different
 * interfaces.
 */
#include "standard/CInterfaceEnum.h"

#include "platform/network_interfaces.h"
#include "standard/CException.h"

#include <iterator>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <unordered_set>

namespace {
using hlx::platform::CNetworkInterface;

// A link type without a case below leaves the hardware type unknown; a loopback interface also
// stays unknown and is told apart by its flag alone.
CInterfaceEnum::CInterface record(const CNetworkInterface& nic) {
    CInterfaceEnum::CInterface result;
    result.physicalAddress.assign(nic.hardwareAddress.data(), nic.hardwareAddress.size());
    result.interfaceIndex = nic.index;
    result.adapterName = nic.name;
    switch (nic.linkType) {
    case ARPHRD_ETHER:
        result.hardwareType = nic.wireless ? CInterfaceEnum::ieee802 : CInterfaceEnum::ethernet;
        break;
    case ARPHRD_IEEE802_TR:
        result.hardwareType = CInterfaceEnum::tokenRing;
        break;
    case ARPHRD_LOOPBACK:
        result.loopback = true;
        break;
    default:
        break;
    }
    return result;
}

void appendFamily(const std::vector<CNetworkInterface>& nics, int32_t family, CInterfaceEnum::interface_list_t& list) {
    // Starts empty for each family, so an interface with both kinds of address appears twice when
    // both families are listed.
    std::unordered_set<uint32_t> taken;
    for (const CNetworkInterface& nic : nics) {
        const bool hasAddress = family == AF_INET ? !nic.ipv4Addresses.empty() : nic.hasIPv6Address;
        // The insert must stay last: an entry that is down or has no address would otherwise claim
        // its index and hide a later usable entry with the same one.
        if (nic.up && hasAddress && taken.insert(nic.index).second)
            list.push_back(record(nic));
    }
}
} // namespace

CInterfaceEnum::interface_list_t CInterfaceEnum::interfaces(int32_t family) {
    const std::vector<CNetworkInterface> nics = hlx::platform::networkInterfaces();
    interface_list_t list;
    if (family != AF_INET6)
        appendFamily(nics, AF_INET, list);
    if (family != AF_INET)
        appendFamily(nics, AF_INET6, list);
    return list;
}

// An interface that exists but is down, or has no address of the family, is not in the list and
// ends in the same exception.
uint32_t CInterfaceEnum::indexByName(const std::string& name, int32_t family) {
    for (const CInterface& nic : interfaces(family))
        if (nic.adapterName == name)
            return nic.interfaceIndex;
    HLX_THROW_STATIC("CInterfaceEnum::indexByName",
                     HLX_MSG("Cannot find interface index for '%1' in protocol family %2.").push(name).push(family),
                     HLX_MSG("Interface does not exist."));
}

std::string CInterfaceEnum::hardwareTypeName(HardwareType type) {
    // Indexed by the type.
    static const char* const kNames[] = {
        "Unknown",
        "Ethernet",
        "Experimental Ethernet",
        "AM Radio X.25",
        "Token Ring",
        "Chaos",
        "IEEE 802",
        "ArcNet",
        "HyperChannel",
        "LanStar",
        "AutoNet",
        "LocalTalk",
        "LocalNet",
        "UltraLink",
        "SMDS",
        "Frame Relay",
        "ATM",
        "HDLC",
        "Fiber Channel",
        "ATM",
        "Serial",
        "ATM",
        "Mil. Std. 188-220",
        "Metricom",
        "IEEE 1394",
        "MAPOS",
        "Twin Axial",
        "EUI-64",
        "HIPARP",
        "ISO 7816-3",
        "ARPSEC",
        "IPSEC Tunnel",
        "Infiniband",
        "TIA-102",
    };
    // A negative type turns into a large number past the table: -1 gives "4294967295". The last
    // name has index 33, so 34 gives "34".
    const uint32_t value = static_cast<uint32_t>(type);
    return value < std::size(kNames) ? kNames[value] : std::to_string(value);
}

int32_t CInterfaceEnum::hardwareAddressLength(const HardwareType& type) {
    switch (type) {
    case ethernet:
    case experimentalEthernet:
    case tokenRing:
    case ieee802:
    case fiberChannel:
        return 6;
    case eui64:
        return 8;
    default:
        return 0;
    }
}

hlx::CIPAddress CInterfaceEnum::ipv4Address(uint32_t index) {
    hlx::CIPAddress address;
    // There is no early exit, so the last matching entry wins. Interfaces that are down count here
    // too.
    for (const CNetworkInterface& nic : hlx::platform::networkInterfaces())
        if (nic.index == index && !nic.ipv4Addresses.empty())
            address = nic.ipv4Addresses.back();
    return address;
}
