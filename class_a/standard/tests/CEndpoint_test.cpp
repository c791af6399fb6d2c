/*
 * Runs endpoint objects through text parsing, conversion from socket addresses, changes of address
 * or family, clearing, ordering and copying, and reads the result back mostly through string(),
 * which shows address and port together. Tests that parse text put a FakeResolver on the stack
 * first and fill its forward map. The endpoint is never handed that object, so it has to be alive
 * before the first name is parsed. Refused input is checked twice: for the false return or the
 * exception, and for the old value still being in place.
 */
#include "standard/CEndpoint.h"
#include "standard/CException.h"
#include "test_support/FakeResolver.h"

#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <string>
#include <vector>

using hlx::CEndpoint;
using hlx::CException;
using hlx::CIPAddress;

namespace {
// Goes through CIPAddress and a separate port, so the expected endpoints don't depend on the text
// parser that other tests check.
CEndpoint at(const char* address, uint16_t port) {
    return CEndpoint(CIPAddress(address), port);
}
} // namespace

TEST(CEndpoint, ParseAndPrint) {
    FakeResolver resolver;
    resolver.forward["myhost"] = {"myhost.lan", {"2001:db8::5", "192.0.2.7", "192.0.2.8"}};
    resolver.forward["my.host"] = {"my.host", {"192.0.2.9"}};
    struct Case {
        const char* text;
        const char* address;
        uint16_t port;
        const char* printed;
    };
    // A missing or empty port becomes 0. An IPv6 address needs brackets to carry a port, since
    // "::1" without them is read wholly as an address. After the closing bracket one character is
    // skipped whatever it is, so "[::1]x69" still gives port 69. Brackets around IPv4 are accepted
    // but not printed back.
    const std::vector<Case> cases = {
        {"10.0.0.1:69", "10.0.0.1", 69, "10.0.0.1:69"},
        {"10.0.0.1", "10.0.0.1", 0, "10.0.0.1:0"},
        {"10.0.0.1:", "10.0.0.1", 0, "10.0.0.1:0"},
        {"[10.0.0.1]:69", "10.0.0.1", 69, "10.0.0.1:69"},
        {"10.0.0.1:65535", "10.0.0.1", 65535, "10.0.0.1:65535"},
        {"[::1]:69", "::1", 69, "[::1]:69"},
        {"::1", "::1", 0, "[::1]:0"},
        {"fe80::1", "fe80::1", 0, "[fe80::1]:0"},
        {"[::1]", "::1", 0, "[::1]:0"},
        {"[::1]x69", "::1", 69, "[::1]:69"},
        {"[::ffff:10.0.0.1]:1069", "::ffff:10.0.0.1", 1069, "[::ffff:10.0.0.1]:1069"},
        {"myhost:69", "192.0.2.7", 69, "192.0.2.7:69"},
        {"my.host:69", "192.0.2.9", 69, "192.0.2.9:69"},
    };
    for (const Case& c : cases) {
        CEndpoint endpoint;
        ASSERT_TRUE(endpoint.set(c.text)) << c.text;
        EXPECT_EQ(endpoint.ip_address().string(), c.address) << c.text;
        EXPECT_EQ(endpoint.port(), c.port) << c.text;
        EXPECT_EQ(endpoint.string(), c.printed) << c.text;
        // The constructor is a second way into the parser and must agree with set().
        EXPECT_EQ(CEndpoint(c.text), endpoint) << c.text;
    }
}

TEST(CEndpoint, RefusedTextsChangeNothing) {
    FakeResolver resolver;
    resolver.forward["v6only"] = {"v6only.lan", {"2001:db8::5"}};
    // Ports must be plain decimal digits up to 65535, so a sign, a hex prefix, a blank or a
    // trailing letter is refused. "v6only" does resolve, but only to an IPv6 address, and is
    // refused like an unknown name. ":69" fails because the host part is empty.
    const std::vector<std::string> refused = {
        "",         "10.0.0.1:70000", "10.0.0.1:69x", "10.0.0.1:-1", "10.0.0.1:+69", "10.0.0.1:0x45", "[::1]:70000",
        "[::1]x6a", "nowhere:69",     "no.where",     "v6only:69",   ":69",          "10.0.0.1: 69",
    };
    for (const std::string& text : refused) {
        CEndpoint endpoint = at("192.0.2.1", 4711);
        EXPECT_FALSE(endpoint.set(text)) << text;
        EXPECT_FALSE(endpoint.fromString(text)) << text;
        EXPECT_EQ(endpoint.string(), "192.0.2.1:4711") << text;
    }
    // Without name resolution a name is refused before anyone is asked.
    resolver.asked.clear();
    CEndpoint endpoint;
    // The name is registered, so the refusal below can only come from the false argument and not
    // from a failed lookup.
    resolver.forward["myhost"] = {"", {"192.0.2.7"}};
    EXPECT_FALSE(endpoint.set("myhost:69", false));
    EXPECT_TRUE(resolver.asked.empty());
    // A numeric address needs no lookup and is still accepted with resolution switched off.
    EXPECT_TRUE(endpoint.set("[::1]:69", false));
}

TEST(CEndpoint, TextConstructionAndAssignmentThrow) {
    FakeResolver resolver;
    try {
        CEndpoint endpoint("10.0.0.1:70000");
        FAIL() << "nothing thrown";
    } catch (const CException& e) {
        EXPECT_EQ(e.where(), "CEndpoint::CEndpoint");
        EXPECT_EQ(e.module(), "standard");
        EXPECT_EQ(e.severity(), CException::error);
        // text() puts the reason in parentheses after the message, and the reason quotes the
        // refused input in full.
        EXPECT_EQ(e.text(), "Cannot construct endpoint. (Text '10.0.0.1:70000' is not a valid endpoint.)");
    }
    CEndpoint endpoint = at("10.0.0.1", 69);
    try {
        // Assignment from text can't return a result, so it throws where set() would return false.
        endpoint = "10.0.0.1:69x";
        FAIL() << "nothing thrown";
    } catch (const CException& e) {
        EXPECT_EQ(e.where(), "CEndpoint::operator=");
        EXPECT_EQ(e.text(), "Cannot assign endpoint. (Text '10.0.0.1:69x' is not a valid endpoint.)");
    }
    // The address part was valid, but the failed assignment must not have stored it.
    EXPECT_EQ(endpoint.string(), "10.0.0.1:69");
    endpoint = std::string("[2001:db8::1]:1069");
    EXPECT_EQ(endpoint.string(), "[2001:db8::1]:1069");
}

TEST(CEndpoint, SocketAddressConstruction) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(1069);
    in.sin_addr.s_addr = htonl(0x7F000001);
    CEndpoint v4(reinterpret_cast<sockaddr*>(&in));
    EXPECT_EQ(v4.string(), "127.0.0.1:1069");
    EXPECT_EQ(v4.protocol_family(), AF_INET);
    EXPECT_EQ(v4.raw_len(), 16);
    // net_port() hands back the port in network order, while port() gives host order.
    EXPECT_EQ(v4.net_port(), htons(1069));

    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(69);
    in6.sin6_addr.s6_addr[15] = 1;
    // The scope id is stored without a byte swap and must come back as 3. It doesn't appear in the
    // printed text.
    in6.sin6_scope_id = 3;
    CEndpoint v6(reinterpret_cast<sockaddr*>(&in6));
    EXPECT_EQ(v6.string(), "[::1]:69");
    EXPECT_EQ(v6.protocol_family(), AF_INET6);
    EXPECT_EQ(v6.raw_len(), 28);
    EXPECT_EQ(v6.scope_id(), 3u);

    // Only the family is filled in, so the constructor has to reject the address on that field
    // alone.
    sockaddr other{};
    other.sa_family = AF_UNIX;
    try {
        CEndpoint bad(&other);
        FAIL() << "nothing thrown";
    } catch (const CException& e) {
        EXPECT_EQ(e.where(), "CEndpoint::CEndpoint");
        EXPECT_EQ(e.text(), "Cannot construct endpoint. (Unknown protocol family.)");
    }

    // The cast selects the constructor taking the ACE base class instead of the copy constructor.
    // Since equality includes the scope id, this also shows that the 3 was carried over.
    const CEndpoint fromAce{static_cast<const ACE_INET_Addr&>(v6)};
    EXPECT_EQ(fromAce, v6);
}

TEST(CEndpoint, AddressPortAndFamilyChanges) {
    CEndpoint endpoint = at("10.0.0.1", 69);
    // Setting an address of the other family switches the endpoint to that family and keeps the
    // port.
    endpoint.ip_address(CIPAddress("2001:db8::1"));
    EXPECT_EQ(endpoint.string(), "[2001:db8::1]:69");
    endpoint.scope_id(7);
    endpoint.flowinfo(0x12345);
    EXPECT_EQ(endpoint.scope_id(), 7u);
    EXPECT_EQ(endpoint.flowinfo(), 0x12345u);
    // Host order in the socket address: the kernel reads it as an interface index.
    EXPECT_EQ(static_cast<sockaddr_in6*>(endpoint.raw_addr())->sin6_scope_id, 7u);
    // Unlike the scope id, the flow info is kept in network order inside the socket address.
    EXPECT_EQ(static_cast<sockaddr_in6*>(endpoint.raw_addr())->sin6_flowinfo, htonl(0x12345));

    // Scope id and flow info belong to the former address, so a new one resets both to 0 even
    // though the family stays IPv6.
    endpoint.ip_address(CIPAddress("2001:db8::2"));
    EXPECT_EQ(endpoint.scope_id(), 0u);
    EXPECT_EQ(endpoint.flowinfo(), 0u);
    endpoint.ip_address(CIPAddress("10.0.0.2"));
    EXPECT_EQ(endpoint.string(), "10.0.0.2:69");
    // On an IPv4 endpoint the scope id is ignored without an error and reads back as 0.
    endpoint.scope_id(9);
    EXPECT_EQ(endpoint.scope_id(), 0u);

    // A default-constructed address is refused, and the endpoint keeps its previous address and
    // port.
    EXPECT_THROW(endpoint.ip_address(CIPAddress()), CException);
    EXPECT_EQ(endpoint.string(), "10.0.0.2:69");

    endpoint.set_inaddr_any();
    EXPECT_EQ(endpoint.string(), "0.0.0.0:69");
    endpoint.setLoopback();
    EXPECT_EQ(endpoint.string(), "127.0.0.1:69");
}

TEST(CEndpoint, Clearing) {
    CEndpoint v4 = at("10.0.0.1", 69);
    v4.clear();
    // After clear() the object still reports its family although the raw socket address holds
    // family 0, so code must not take the family from raw_addr() here.
    EXPECT_EQ(v4.protocol_family(), AF_INET);
    EXPECT_EQ(v4.string(), "0.0.0.0:0");
    EXPECT_EQ(static_cast<sockaddr*>(v4.raw_addr())->sa_family, 0);

    CEndpoint v6 = at("2001:db8::1", 69);
    // 255 keeps the current family, whereas 4 and 6 below force one. Another number such as 5
    // throws.
    v6.clear(255);
    EXPECT_EQ(v6.string(), "[::]:0");
    v6 = at("2001:db8::1", 69);
    v6.clear(4);
    EXPECT_EQ(v6.protocol_family(), AF_INET);
    EXPECT_EQ(v6.string(), "0.0.0.0:0");
    v6.clear(6);
    EXPECT_EQ(v6.string(), "[::]:0");
    EXPECT_THROW(v6.clear(5), CException);
}

TEST(CEndpoint, Ordering) {
    const std::vector<CEndpoint> ascending = {
        at("10.0.0.1", 69), at("10.0.0.1", 70), at("10.0.0.2", 1), at("255.255.255.255", 65535),
        at("::", 0),        at("::1", 69),      at("::1", 70),
    };
    // Each element is also compared with itself, which checks that < and > are false and <= and >=
    // true for equal endpoints.
    for (size_t i = 0; i < ascending.size(); ++i) {
        for (size_t j = 0; j < ascending.size(); ++j) {
            EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
            EXPECT_EQ(ascending[i] > ascending[j], i > j) << i << " " << j;
            EXPECT_EQ(ascending[i] <= ascending[j], i <= j) << i << " " << j;
            EXPECT_EQ(ascending[i] >= ascending[j], i >= j) << i << " " << j;
            EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " " << j;
            EXPECT_EQ(ascending[i] != ascending[j], i != j) << i << " " << j;
        }
    }
    CEndpoint scoped = at("fe80::1", 69);
    CEndpoint other = scoped;
    // Address and port are the same, so the scope id alone decides: 0 sorts before 2.
    other.scope_id(2);
    EXPECT_NE(scoped, other);
    EXPECT_LT(scoped, other);

    std::map<CEndpoint, int> byEndpoint;
    byEndpoint[at("10.0.0.1", 69)] = 1;
    // The IPv4-mapped IPv6 address is a key of its own. The third write replaces the first, which
    // leaves two entries with 3 under the IPv4 key that sorts first.
    byEndpoint[at("::ffff:10.0.0.1", 69)] = 2;
    byEndpoint[at("10.0.0.1", 69)] = 3;
    EXPECT_EQ(byEndpoint.size(), 2u);
    EXPECT_EQ(byEndpoint.begin()->second, 3);
}

TEST(CEndpoint, CopiesAreIndependent) {
    CEndpoint first = at("10.0.0.1", 69);
    // Holds a reference across the assignment below. ip_address() must keep returning the same
    // object with a new content, or callers holding such a reference would be left with a stale
    // one.
    const CIPAddress& cached = first.ip_address();
    CEndpoint second(first);
    second = at("2001:db8::1", 1069);
    EXPECT_EQ(first.string(), "10.0.0.1:69");
    first = second;
    EXPECT_EQ(first.ip_address().string(), "2001:db8::1");
    EXPECT_EQ(&cached, &first.ip_address());
}
