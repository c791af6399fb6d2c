#include "standard/CEndpoint.h"
#include "standard/CException.h"
#include "standard/CHostEntry.h"
#include "test_support/FakeResolver.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <vector>

using hlx::CEndpoint;
using hlx::CHostEntry;
using hlx::CIPAddress;

namespace {
std::vector<std::string> texts(const CHostEntry& entry) {
    std::vector<std::string> result;
    for (const CIPAddress& a : entry.addresses())
        result.push_back(a.string());
    return result;
}
} // namespace

TEST(CHostEntry, ForwardLookupOrdersByFamily) {
    FakeResolver resolver;
    resolver.forward["mixed"] = {"mixed.example.org", {"2001:db8::1", "10.0.0.1", "2001:db8::2", "10.0.0.2"}};
    struct Case {
        int32_t family;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {AF_INET6, {"2001:db8::1", "2001:db8::2", "10.0.0.2", "10.0.0.1"}},
        {0, {"10.0.0.1", "10.0.0.2", "2001:db8::2", "2001:db8::1"}},
        {AF_INET, {"2001:db8::1", "10.0.0.1", "2001:db8::2", "10.0.0.2"}},
    };
    for (const Case& c : cases) {
        CHostEntry entry;
        ASSERT_TRUE(entry.resolve("mixed", c.family));
        EXPECT_EQ(texts(entry), c.expected) << c.family;
        EXPECT_EQ(entry.fullName(), "mixed.example.org");
        EXPECT_EQ(entry.hostName(), "mixed");
    }
    // The family never narrows the question.
    EXPECT_EQ(resolver.lastHints.ai_family, AF_UNSPEC);
    EXPECT_EQ(resolver.lastHints.ai_flags, AI_CANONNAME);
    EXPECT_EQ(resolver.lastHints.ai_socktype, SOCK_DGRAM);
    EXPECT_EQ(resolver.lastHints.ai_protocol, IPPROTO_UDP);
    EXPECT_EQ(resolver.outstanding, 0);
}

TEST(CHostEntry, RecordsOfOtherLengthsAreSkipped) {
    FakeResolver resolver;
    resolver.forward["odd"] = {"", {"10.0.0.7"}, 20};
    CHostEntry entry("odd", AF_INET);
    EXPECT_EQ(texts(entry), std::vector<std::string>{"10.0.0.7"});
    EXPECT_EQ(entry.fullName(), "");
    EXPECT_EQ(resolver.outstanding, 0);
}

TEST(CHostEntry, UnknownNameLeavesTheEntry) {
    FakeResolver resolver;
    resolver.forward["known"] = {"known.example.org", {"10.0.0.1"}};
    CHostEntry fresh;
    EXPECT_FALSE(fresh.resolve("nowhere", 0));
    EXPECT_TRUE(fresh.addresses().empty());
    EXPECT_EQ(fresh.fullName(), "");
    EXPECT_EQ(fresh.hostName(), "");

    CHostEntry entry("known", 0);
    EXPECT_FALSE(entry.resolve(std::string("nowhere"), 0));
    EXPECT_EQ(texts(entry), std::vector<std::string>{"10.0.0.1"});
    EXPECT_EQ(entry.fullName(), "known.example.org");
}

TEST(CHostEntry, NoNameMeansTheLocalHost) {
    FakeResolver resolver;
    resolver.localName = "kestrelbox";
    resolver.forward["kestrelbox"] = {"kestrelbox.lan", {"192.0.2.5"}};
    CHostEntry entry;
    ASSERT_TRUE(entry.resolve(static_cast<const char*>(nullptr), 0));
    EXPECT_EQ(resolver.asked.back(), "kestrelbox");
    EXPECT_EQ(entry.hostName(), "kestrelbox");

    resolver.localNameFails = true;
    CHostEntry failed;
    EXPECT_FALSE(failed.resolve(static_cast<const char*>(nullptr), 0));
    EXPECT_EQ(resolver.asked.size(), 1u);
}

TEST(CHostEntry, NamesAccumulateAcrossLookups) {
    FakeResolver resolver;
    resolver.forward["short"] = {"alpha", {"10.0.0.1"}};
    resolver.forward["long"] = {"alpha.b.c", {"10.0.0.1"}};
    resolver.forward["other"] = {"a.b.c", {}};

    CHostEntry entry("short", 0);
    EXPECT_EQ(entry.hostName(), "alpha");
    EXPECT_EQ(entry.fullName(), "alpha");
    entry.resolve("long", 0);
    EXPECT_EQ(entry.hostName(), "alpha");
    EXPECT_EQ(entry.fullName(), "alpha.b.c");
    entry.resolve("other", 0);
    EXPECT_EQ(entry.hostName(), "alpha");
    EXPECT_TRUE(entry.addresses().empty());

    CHostEntry dotted("other", 0);
    EXPECT_EQ(dotted.hostName(), "a");
    EXPECT_EQ(dotted.fullName(), "a.b.c");
}

TEST(CHostEntry, ReverseLookup) {
    FakeResolver resolver;
    resolver.reverse["10.0.0.1"] = "files.example.org";
    resolver.reverse["10.0.0.9"] = "fail";
    resolver.reverse["2001:db8::1"] = "six.example.org";

    EXPECT_EQ(CHostEntry::nameOf(CIPAddress("10.0.0.1")), "files.example.org");
    EXPECT_EQ(CHostEntry::nameOf(CIPAddress("2001:db8::1")), "six.example.org");
    // Without a name the numeric form comes back.
    EXPECT_EQ(CHostEntry::nameOf(CIPAddress("10.0.0.2")), "10.0.0.2");
    EXPECT_EQ(CHostEntry::nameOf(CIPAddress("10.0.0.9")), "");

    CHostEntry entry(CIPAddress("10.0.0.1"));
    EXPECT_EQ(entry.hostName(), "files");
    EXPECT_TRUE(entry.addresses().empty());

    EXPECT_THROW(CHostEntry{CIPAddress()}, hlx::CException);
}

TEST(CHostEntry, NameOfEndpoint) {
    FakeResolver resolver;
    resolver.reverse["10.0.0.1"] = "files.example.org";
    resolver.reverse["10.0.0.9"] = "fail";
    EXPECT_EQ(CHostEntry::nameOf(CEndpoint("10.0.0.1:69")), "files.example.org:69");
    EXPECT_EQ(CHostEntry::nameOf(CEndpoint("[::1]:1069")), "::1:1069");
    EXPECT_EQ(CHostEntry::nameOf(CEndpoint("10.0.0.9:69")), ":69");
}

TEST(CHostEntry, SystemResolverKnowsLocalhost) {
    CHostEntry entry;
    ASSERT_TRUE(entry.resolve("localhost", AF_INET));
    bool loopback = false;
    for (const CIPAddress& a : entry.addresses())
        loopback = loopback || a.isLoopback();
    EXPECT_TRUE(loopback);
}
