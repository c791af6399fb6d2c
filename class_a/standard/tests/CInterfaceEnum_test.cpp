/*
 * Swaps the platform's interface lister for one that returns a list held in this file, then checks
 * how CInterfaceEnum filters, orders and looks up interfaces. The fixture installs the replacement
 * before each of its tests and puts the former lister back afterwards. Tests may change the shared
 * list after set-up, because it is read again at each query. The two tests outside the fixture
 * check the hardware type tables and the interfaces of the real host.
 */
#include "platform/network_interfaces.h"
#include "standard/CInterfaceEnum.h"
#include "test_support/hlx_test.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <string>
#include <vector>

using hlx::platform::CNetworkInterface;
using hlx::test::caught;

namespace {
// Held at namespace scope because fixedList takes no arguments and so cannot reach a member of the
// fixture.
std::vector<CNetworkInterface> g_fixed;

// Returns a copy of the list as it stands at the call, so a test that edits g_fixed after SetUp
// changes what the next query sees.
std::vector<CNetworkInterface> fixedList() {
    return g_fixed;
}

// Expects a dotted-quad literal; inet_pton writes the bytes in network order, as in_addr holds
// them.
in_addr ipv4(const char* text) {
    in_addr address{};
    ::inet_pton(AF_INET, text, &address);
    return address;
}

// Leaves the hardware address and the wireless flag at their defaults; a test that needs them sets
// them on the list entry afterwards.
CNetworkInterface nic(const std::string& name, uint32_t index, bool up, std::vector<in_addr> v4, bool v6,
                      int32_t linkType = ARPHRD_ETHER) {
    CNetworkInterface result;
    result.name = name;
    result.index = index;
    result.up = up;
    result.linkType = linkType;
    result.ipv4Addresses = std::move(v4);
    result.hasIPv6Address = v6;
    return result;
}

// Keeps the order of the list, so one comparison checks filtering, order and index together. The
// interface eth0 with index 2 becomes "eth0/2".
std::vector<std::string> names(const CInterfaceEnum::interface_list_t& list) {
    std::vector<std::string> result;
    for (const CInterfaceEnum::CInterface& i : list)
        result.push_back(i.adapterName + "/" + std::to_string(i.interfaceIndex));
    return result;
}

// The enumeration over a list of the test's own.
class CInterfaceEnumTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each entry stands for one case: several addresses, an interface that is down, only one
        // of the two families, and two names that share index 5. Several tests rely on the order,
        // since the first twin is the one listed while the last address is the one found by index.
        g_fixed = {
            nic("eth0", 2, true, {ipv4("10.0.0.1"), ipv4("10.0.0.2")}, true),
            nic("down0", 3, false, {ipv4("10.0.1.1")}, true),
            nic("v6only", 4, true, {}, true),
            nic("twin-a", 5, true, {ipv4("10.0.2.1")}, true),
            nic("twin-b", 5, true, {ipv4("10.0.2.2")}, true),
            nic("v4only", 6, true, {ipv4("10.0.3.1")}, false),
        };
        // The replaced lister must be kept, because the setting outlives the fixture and the
        // real-host test needs the former one.
        m_previous = hlx::platform::setInterfaceLister(fixedList);
    }
    void TearDown() override { hlx::platform::setInterfaceLister(m_previous); }

    hlx::platform::interface_lister_t m_previous = nullptr;
};
} // namespace

TEST_F(CInterfaceEnumTest, ListsByFamily) {
    // eth0 appears once in spite of its two addresses. down0 is left out because it is down,
    // v6only because it has no IPv4 address, and twin-b because twin-a has already taken index 5.
    EXPECT_EQ(names(CInterfaceEnum::interfaces(AF_INET)), (std::vector<std::string>{"eth0/2", "twin-a/5", "v4only/6"}));
    EXPECT_EQ(names(CInterfaceEnum::interfaces(AF_INET6)),
              (std::vector<std::string>{"eth0/2", "v6only/4", "twin-a/5"}));
    // For these three values the result is the IPv4 list followed by the IPv6 list. Duplicates are
    // dropped within each half but not across them, so eth0 and twin-a appear twice.
    for (int32_t family : {AF_UNSPEC, AF_UNIX, -1}) {
        EXPECT_EQ(names(CInterfaceEnum::interfaces(family)),
                  (std::vector<std::string>{"eth0/2", "twin-a/5", "v4only/6", "eth0/2", "v6only/4", "twin-a/5"}))
            << family;
    }

    // With no interfaces the answer is an empty list, not an exception.
    g_fixed.clear();
    EXPECT_TRUE(CInterfaceEnum::interfaces(AF_INET).empty());
    EXPECT_TRUE(CInterfaceEnum::interfaces(AF_UNSPEC).empty());
}

TEST_F(CInterfaceEnumTest, IndexByExactName) {
    EXPECT_EQ(CInterfaceEnum::indexByName("eth0", AF_UNSPEC), 2u);
    EXPECT_EQ(CInterfaceEnum::indexByName("v6only", AF_INET6), 4u);
    // v6only has no IPv4 address, so with AF_UNSPEC it is found through the IPv6 half of the
    // combined list.
    EXPECT_EQ(CInterfaceEnum::indexByName("v6only", AF_UNSPEC), 4u);
    EXPECT_EQ(CInterfaceEnum::indexByName("twin-a", AF_INET), 5u);

    struct Row {
        std::string name;
        int32_t family;
    };
    // The name must match in full, including case and blanks, and a lookup finds just what
    // interfaces() lists for that family. So down0 and twin-b are missing although the lister
    // returns them, and v6only and v4only fail when asked for in the other family.
    const Row misses[] = {
        {"ETH0", AF_INET},  {"eth", AF_INET},     {"eth0 ", AF_INET},  {"", AF_INET},
        {"down0", AF_INET}, {"twin-b", AF_INET6}, {"v6only", AF_INET}, {"v4only", AF_INET6},
    };
    for (const Row& r : misses) {
        SCOPED_TRACE(r.name);
        hlx::CException e = caught([&] { CInterfaceEnum::indexByName(r.name, r.family); });
        EXPECT_EQ(e.text(), "Cannot find interface index for '" + r.name + "' in protocol family " +
                                std::to_string(r.family) + ". (Interface does not exist.)");
        EXPECT_EQ(e.where(), "CInterfaceEnum::indexByName");
        // The lookup is called without an object, and the exception then carries the word "static"
        // where a class name would stand.
        EXPECT_EQ(e.className(), "static");
        EXPECT_EQ(e.module(), "standard");
        EXPECT_EQ(e.errorCode(), 0u);
        EXPECT_EQ(e.severity(), hlx::CException::error);
    }
}

TEST_F(CInterfaceEnumTest, RecordFields) {
    // Each entry has its own index, is up and has an IPv4 address, so none is filtered out and
    // positions in the result match positions here.
    g_fixed = {
        nic("e", 1, true, {ipv4("10.0.0.1")}, false, ARPHRD_ETHER),
        nic("w", 2, true, {ipv4("10.0.0.2")}, false, ARPHRD_ETHER),
        nic("tr", 3, true, {ipv4("10.0.0.3")}, false, ARPHRD_IEEE802_TR),
        nic("lo", 4, true, {ipv4("127.0.0.1")}, false, ARPHRD_LOOPBACK),
        nic("ppp", 5, true, {ipv4("10.0.0.5")}, false, ARPHRD_PPP),
        nic("odd", 6, true, {ipv4("10.0.0.6")}, false, -1),
    };
    g_fixed[0].hardwareAddress = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    g_fixed[1].wireless = true;

    const CInterfaceEnum::interface_list_t list = CInterfaceEnum::interfaces(AF_INET);
    ASSERT_EQ(list.size(), 6u);
    // The expected types follow the entries in order. The second has the same link type as the
    // first, yet its wireless flag turns it into ieee802; loopback, PPP and the link type -1 all
    // become unknown.
    const CInterfaceEnum::HardwareType types[] = {CInterfaceEnum::ethernet,  CInterfaceEnum::ieee802,
                                                  CInterfaceEnum::tokenRing, CInterfaceEnum::unknown,
                                                  CInterfaceEnum::unknown,   CInterfaceEnum::unknown};
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].hardwareType, types[i]) << list[i].adapterName;
        EXPECT_EQ(list[i].loopback, list[i].adapterName == "lo") << list[i].adapterName;
    }
    EXPECT_EQ(list[0].physicalAddress.string(), "00-1A-2B-3C-4D-5E");
    // An entry without a hardware address gives an empty physical address that still has its "-"
    // separator.
    EXPECT_TRUE(list[1].physicalAddress.empty());
    EXPECT_EQ(list[1].physicalAddress.separator(), "-");

    // A default-constructed record must have defined values in all its fields, including a
    // hardware type of 0.
    const CInterfaceEnum::CInterface blank;
    EXPECT_EQ(blank.hardwareType, 0);
    EXPECT_TRUE(blank.physicalAddress.empty());
    EXPECT_EQ(blank.physicalAddress.separator(), "-");
    EXPECT_EQ(blank.interfaceIndex, 0u);
    EXPECT_EQ(blank.adapterName, "");
    EXPECT_FALSE(blank.loopback);
}

TEST_F(CInterfaceEnumTest, LastIPv4AddressOfAnIndex) {
    EXPECT_EQ(CInterfaceEnum::ipv4Address(2).string(), "10.0.0.2");
    // Interfaces that are down or share an index count too: the last address in the list wins.
    EXPECT_EQ(CInterfaceEnum::ipv4Address(3).string(), "10.0.1.1");
    EXPECT_EQ(CInterfaceEnum::ipv4Address(5).string(), "10.0.2.2");
    // Indexes 0 and 99 are not in the list and 4 has no IPv4 address. All three give an address of
    // type kUnknown instead of an exception.
    for (uint32_t index : {0u, 4u, 99u}) {
        const hlx::CIPAddress none = CInterfaceEnum::ipv4Address(index);
        EXPECT_EQ(none.type(), hlx::CIPAddress::kUnknown) << index;
    }
}

TEST(CInterfaceEnum, HardwareTypeNamesAndAddressLengths) {
    struct Row {
        int32_t type;
        const char* name;
        int32_t length;
    };
    // A type without a name is written as its value in unsigned 32-bit decimal, so 34 gives "34",
    // -1 gives "4294967295" and -6 gives "4294967290". A length of 0 goes with these and with
    // several named types too.
    const Row rows[] = {
        {0, "Unknown", 0},       {1, "Ethernet", 6},    {2, "Experimental Ethernet", 6},
        {3, "AM Radio X.25", 0}, {4, "Token Ring", 6},  {6, "IEEE 802", 6},
        {16, "ATM", 0},          {17, "HDLC", 0},       {18, "Fiber Channel", 6},
        {19, "ATM", 0},          {21, "ATM", 0},        {22, "Mil. Std. 188-220", 0},
        {27, "EUI-64", 8},       {29, "ISO 7816-3", 0}, {33, "TIA-102", 0},
        {34, "34", 0},           {-1, "4294967295", 0}, {-6, "4294967290", 0},
    };
    for (const Row& r : rows) {
        const auto type = static_cast<CInterfaceEnum::HardwareType>(r.type);
        EXPECT_EQ(CInterfaceEnum::hardwareTypeName(type), r.name) << r.type;
        EXPECT_EQ(CInterfaceEnum::hardwareAddressLength(type), r.length) << r.type;
    }
}

TEST(CInterfaceEnum, RealHostListsLoopback) {
    // The expected index comes straight from the system, independent of the class under test.
    // if_nametoindex returns 0 on failure, so the test stops there on a host without "lo".
    const uint32_t loIndex = ::if_nametoindex("lo");
    ASSERT_NE(loIndex, 0u);
    bool found = false;
    for (const CInterfaceEnum::CInterface& i : CInterfaceEnum::interfaces(AF_INET)) {
        if (i.adapterName != "lo")
            continue;
        found = true;
        EXPECT_EQ(i.interfaceIndex, loIndex);
        EXPECT_TRUE(i.loopback);
    }
    // Without this flag the loop would pass silently if "lo" were not listed at all.
    EXPECT_TRUE(found);
    EXPECT_EQ(CInterfaceEnum::indexByName("lo", AF_INET), loIndex);
    EXPECT_EQ(CInterfaceEnum::ipv4Address(loIndex).string(), "127.0.0.1");
}
