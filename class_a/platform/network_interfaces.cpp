#include "platform/network_interfaces.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace hlx::platform {

namespace {
bool sysExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The packet entry's type stands in where /sys cannot be read. Kernel interface names hold no '/',
// so the path stays beneath the interface's folder.
int32_t sysLinkType(const std::string& name, int32_t fallback) {
    std::ifstream in("/sys/class/net/" + name + "/type");
    int32_t type = -1;
    return in >> type ? type : fallback;
}

std::vector<CNetworkInterface> systemInterfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::vector<CNetworkInterface> result;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr)
            continue;
        std::string name(entry->ifa_name);
        name.erase(std::min(name.find(':'), name.size()));
        auto found = std::find_if(result.begin(), result.end(),
                                  [&](const CNetworkInterface& known) { return known.name == name; });
        if (found == result.end()) {
            result.push_back(CNetworkInterface{});
            result.back().name = name;
            found = result.end() - 1;
        }
        CNetworkInterface& nic = *found;
        nic.up = (entry->ifa_flags & (IFF_UP | IFF_RUNNING)) == (IFF_UP | IFF_RUNNING);
        if (entry->ifa_addr == nullptr)
            continue;
        switch (entry->ifa_addr->sa_family) {
        case AF_INET:
            nic.ipv4Addresses.push_back(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
            break;
        case AF_INET6:
            nic.hasIPv6Address = true;
            break;
        case AF_PACKET: {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
            nic.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
            nic.linkType = link->sll_hatype;
            break;
        }
        default:
            break;
        }
    }
    ::freeifaddrs(list);

    std::vector<CNetworkInterface> present;
    for (CNetworkInterface& nic : result) {
        nic.index = ::if_nametoindex(nic.name.c_str());
        // Gone since the list was read.
        if (nic.index == 0)
            continue;
        nic.linkType = sysLinkType(nic.name, nic.linkType);
        nic.wireless = sysExists("/sys/class/net/" + nic.name + "/wireless");
        present.push_back(std::move(nic));
    }
    return present;
}

std::atomic<interface_lister_t> g_lister{systemInterfaces};
} // namespace

std::vector<CNetworkInterface> networkInterfaces() {
    return g_lister.load()();
}

interface_lister_t setInterfaceLister(interface_lister_t lister) {
    return g_lister.exchange(lister != nullptr ? lister : systemInterfaces);
}

} // namespace hlx::platform
