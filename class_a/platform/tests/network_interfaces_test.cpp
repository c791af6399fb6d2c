/*
 * Compares the system's interface list with what holds for the loopback interface on Linux, then
 * swaps the function behind the list for a fake one. The replacement applies to the whole process,
 * so the test that sets it must also take it out again.
 */
#include "platform/network_interfaces.h"

#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/if_arp.h>

using hlx::platform::CNetworkInterface;

namespace {
std::vector<CNetworkInterface> oneFake() {
    CNetworkInterface fake;
    fake.name = "fake0";
    return {fake};
}
} // namespace

TEST(NetworkInterfaces, SystemListHoldsLoopback) {
    const std::vector<CNetworkInterface> nics = hlx::platform::networkInterfaces();
    const auto lo = std::find_if(nics.begin(), nics.end(), [](const CNetworkInterface& n) { return n.name == "lo"; });
    ASSERT_NE(lo, nics.end());
    EXPECT_EQ(lo->index, ::if_nametoindex("lo"));
    EXPECT_TRUE(lo->up);
    EXPECT_EQ(lo->linkType, ARPHRD_LOOPBACK);
    EXPECT_FALSE(lo->wireless);
    // The loopback interface has a hardware address of the usual six bytes too.
    EXPECT_EQ(lo->hardwareAddress.size(), 6u);
    const bool hasLoopbackAddress = std::any_of(lo->ipv4Addresses.begin(), lo->ipv4Addresses.end(),
                                                [](const in_addr& a) { return a.s_addr == htonl(INADDR_LOOPBACK); });
    EXPECT_TRUE(hasLoopbackAddress);
    for (const CNetworkInterface& n : nics) {
        // Index 0 is what if_nametoindex returns for failure, so no real interface has it.
        EXPECT_NE(n.index, 0u) << n.name;
        // A colon marks an alias label such as "eth0:1", which must not show up as an interface
        // name.
        EXPECT_EQ(n.name.find(':'), std::string::npos) << n.name;
    }
}

TEST(NetworkInterfaces, ListerCanBeReplacedAndRestored) {
    hlx::platform::setInterfaceLister(oneFake);
    std::vector<CNetworkInterface> nics = hlx::platform::networkInterfaces();
    ASSERT_EQ(nics.size(), 1u);
    EXPECT_EQ(nics[0].name, "fake0");

    // Passing null brings the system's list back and returns the lister that was in place.
    EXPECT_EQ(hlx::platform::setInterfaceLister(nullptr), oneFake);
    nics = hlx::platform::networkInterfaces();
    EXPECT_TRUE(std::any_of(nics.begin(), nics.end(), [](const CNetworkInterface& n) { return n.name == "lo"; }));
}
