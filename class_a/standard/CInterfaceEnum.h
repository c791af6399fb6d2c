#pragma once

#include "standard/CHexStore.h"
#include "standard/CIPAddress.h"

#include <cstdint>
#include <string>
#include <vector>

// The host's network interfaces that are up, by address family, asked afresh on every call.
class CInterfaceEnum {
public:
    // ARP hardware types (the IANA numbering); the names are those of hardwareTypeName.
    enum HardwareType : int32_t {
        unknown = 0,
        ethernet = 1,
        experimentalEthernet = 2,
        tokenRing = 4,
        ieee802 = 6,
        fiberChannel = 18,
        eui64 = 27,
    };

    struct CInterface {
        HardwareType hardwareType = unknown;
        hlx::CHexStore physicalAddress;
        uint32_t interfaceIndex = 0;
        std::string adapterName;
        bool loopback = false;
    };
    using interface_list_t = std::vector<CInterface>;

    virtual ~CInterfaceEnum() = default;

    // AF_INET: the interfaces that are up with an IPv4 address; AF_INET6: those with an IPv6
    // address; any other family: the first list followed by the second. Within one family an index
    // is listed once, for the first interface that has it.
    static interface_list_t interfaces(int32_t family);
    // The index of the first interface of interfaces(family) with exactly this name; none throws.
    static uint32_t indexByName(const std::string& name, int32_t family);
    // A type without a name is its number read as unsigned.
    static std::string hardwareTypeName(HardwareType type);
    // Bytes of a link-layer address of the type; 0 when not known.
    static int32_t hardwareAddressLength(const HardwareType& type);
    // The interface's last IPv4 address, or an unset address when it has none.
    static hlx::CIPAddress ipv4Address(uint32_t index);
};
