#include "standard/CException.h"
#include "standard/CHexStore.h"
#include "standard/CIPAddress.h"
#include "test_support/hlx_test.h"

#include <arpa/inet.h>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <vector>

using hlx::CException;
using hlx::CHexStore;
using hlx::CIPAddress;

namespace {
CIPAddress ip(const char* text) {
    return CIPAddress(text);
}

void expectIllegal(const std::function<void()>& f, const char* where, const char* reason) {
    CException e = hlx::test::caught(f);
    EXPECT_EQ(e.where(), where);
    EXPECT_EQ(e.module(), "standard");
    EXPECT_EQ(e.severity(), CException::error);
    EXPECT_EQ(e.text(), std::string("Illegal operation. (") + reason + ")");
}
} // namespace

TEST(CIPAddress, ParseAndPrint) {
    struct Case {
        const char* text;
        uint32_t type;
        const char* printed;
        const char* fat;
    };
    const std::vector<Case> cases = {
        {"10.0.0.1", 4, "10.0.0.1", "010.000.000.001"},
        {"010.000.000.001", 4, "10.0.0.1", "010.000.000.001"},
        {"255.255.255.255", 4, "255.255.255.255", "255.255.255.255"},
        {"0.0.0.0", 4, "0.0.0.0", "000.000.000.000"},
        {"000.00.0.1", 4, "0.0.0.1", "000.000.000.001"},
        {"1.2.3.4.", 4, "1.2.3.4", "001.002.003.004"},
        {"::1", 6, "::1", "0000:0000:0000:0000:0000:0000:0000:0001"},
        {"::", 6, "::", "0000:0000:0000:0000:0000:0000:0000:0000"},
        {"FE80::1", 6, "fe80::1", "fe80:0000:0000:0000:0000:0000:0000:0001"},
        {"::ffff:10.0.0.1", 6, "::ffff:10.0.0.1", "0000:0000:0000:0000:0000:ffff:0a00:0001"},
        {"0000:0000:0000:0000:0000:ffff:0000:0000", 6, "::ffff:0.0.0.0", "0000:0000:0000:0000:0000:ffff:0000:0000"},
        {"2001:db8:0:0:1:0:0:1", 6, "2001:db8::1:0:0:1", "2001:0db8:0000:0000:0001:0000:0000:0001"},
        {"0:0:0:0:0:1:0:0", 6, "::1:0:0", "0000:0000:0000:0000:0000:0001:0000:0000"},
        {"::1:0", 6, "::1:0", "0000:0000:0000:0000:0000:0000:0001:0000"},
        {"::10.0.0.1", 6, "::a00:1", "0000:0000:0000:0000:0000:0000:0a00:0001"},
        {"::ffff", 6, "::ffff", "0000:0000:0000:0000:0000:0000:0000:ffff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CIPAddress a(c.text);
        EXPECT_EQ(a.type(), c.type);
        EXPECT_TRUE(a.isValid());
        EXPECT_EQ(a.string(), c.printed);
        EXPECT_EQ(a.toString(), c.printed);
        EXPECT_EQ(a.fat_string(), c.fat);
        EXPECT_EQ(CIPAddress(a.fat_string()), a);
        EXPECT_EQ(CIPAddress(a.string()), a);
        EXPECT_TRUE(CIPAddress::isAddress(c.text));
        EXPECT_EQ(a.addr_family(), c.type == 4 ? AF_INET : AF_INET6);
        EXPECT_EQ(a.raw_len(), c.type == 4 ? 4u : 16u);
    }
}

TEST(CIPAddress, RefusedTexts) {
    const std::vector<std::string> bad = {
        "",
        "1.2.3",
        "1.2.3.4.5",
        "1..2.3.4",
        "1.2.3.4..",
        "256.1.1.1",
        "1.-2.3.4",
        "+1.2.3.4",
        " 1.2.3.4",
        "1x.2.3.4",
        "10.0.0.1 junk",
        "0001.2.3.4",
        "x.1.2.3",
        ".1.2.3.4",
        "1.2.3.4:80",
        "[1.2.3.4]",
        "[::1]",
        "[::1]:69",
        "fe80::1%1",
        "fe80::1%eth0",
        "::1::2",
        "1:2:3:4:5:6:7:8:9",
        "::g",
        "host.example",
        std::string("::1\0x", 5),
        std::string("1.2.3.4\0", 8),
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(CIPAddress::isAddress(text));
        CIPAddress a(CIPAddress::kIPv4);
        CException e = hlx::test::caught([&] { a.fromString(text); });
        EXPECT_EQ(e.where(), "CIPAddress::_set");
        EXPECT_EQ(e.module(), "standard");
        EXPECT_EQ(e.object(), &a);
        // Message arguments end at a NUL.
        EXPECT_EQ(e.text(),
                  "Cannot create an ip address. (Text '" + std::string(text.c_str()) + "' is not a valid IP address.)");
        EXPECT_EQ(a.type(), CIPAddress::kUnknown);
    }
    EXPECT_THROW(CIPAddress(static_cast<const char*>(nullptr)), CException);
}

TEST(CIPAddress, ConstructionAndSetters) {
    CIPAddress unknown;
    EXPECT_FALSE(unknown.isValid());
    EXPECT_EQ(unknown.raw_len(), 0u);
    EXPECT_TRUE(unknown.isZero());
    EXPECT_EQ(CIPAddress(CIPAddress::kIPv4).string(), "0.0.0.0");
    EXPECT_EQ(CIPAddress(CIPAddress::kIPv6).string(), "::");

    EXPECT_EQ(CIPAddress(htonl(0x0A000001), CIPAddress::kIPv4).string(), "10.0.0.1");
    EXPECT_EQ(CIPAddress(htonl(0x0A000001), CIPAddress::kIPv6).string(), "::a00:1");
    EXPECT_FALSE(CIPAddress(htonl(0x0A000001), CIPAddress::kUnknown).isValid());

    in_addr v4{};
    inet_pton(AF_INET, "192.168.1.2", &v4);
    EXPECT_EQ(CIPAddress(v4).string(), "192.168.1.2");
    in6_addr v6{};
    inet_pton(AF_INET6, "fe80::2", &v6);
    CIPAddress a;
    a = v6;
    EXPECT_EQ(a.string(), "fe80::2");
    a = v4;
    EXPECT_EQ(a.type(), 4u);
    a = "::1";
    EXPECT_EQ(a.type(), 6u);
    const unsigned char raw[16] = {0x20, 0x01, 0x0d, 0xb8};
    EXPECT_EQ(CIPAddress(raw, 16).string(), "2001:db8::");
    EXPECT_EQ(CIPAddress(raw, 4).string(), "32.1.13.184");

    expectIllegal([&] { a.set(raw, 5); }, "CIPAddress::set", "Address length does not match any known address type.");
    EXPECT_EQ(a.type(), CIPAddress::kUnknown);

    a = "10.1.2.3";
    a.set_inaddr_any();
    EXPECT_EQ(a.string(), "0.0.0.0");
    a.setLoopback();
    EXPECT_EQ(a.string(), "127.0.0.1");
    a = "fe80::9";
    a.setLoopback();
    EXPECT_EQ(a.string(), "::1");
    a.set_inaddr_any();
    EXPECT_EQ(a.string(), "::");

    // Writing through raw_addr reaches the address.
    a.raw_addr()[15] = 2;
    EXPECT_EQ(a.string(), "::2");

    CHexStore store;
    store = ip("10.0.0.1");
    EXPECT_EQ(store.string(), "0A-00-00-01");
    store = ip("::1");
    EXPECT_EQ(store.length(), 16u);
    EXPECT_EQ(store[15], 1);
    EXPECT_THROW(store = unknown, CException);
    EXPECT_TRUE(store.empty());
}

TEST(CIPAddress, UnknownAddressFailures) {
    CIPAddress u;
    expectIllegal([&] { u.set_inaddr_any(); }, "CIPAddress::set_inaddr_any",
                  "Unknown address types do not have an 'any' value.");
    expectIllegal([&] { u.setLoopback(); }, "CIPAddress::setLoopback",
                  "Unknown address types do not have a loopback value.");
    expectIllegal([&] { u.addr_family(); }, "CIPAddress::addr_family",
                  "Unknown address types do not have an address family.");
    const char* raw = "Unknown address types cannot provide raw address values.";
    expectIllegal([&] { u.raw_addr(); }, "CIPAddress::raw_addr", raw);
    expectIllegal([&] { ++u; }, "CIPAddress::raw_addr", raw);
    expectIllegal([&] { u--; }, "CIPAddress::raw_addr", raw);
    expectIllegal([&] { u += CIPAddress(); }, "CIPAddress::raw_addr", raw);
    expectIllegal([&] { u -= CIPAddress(); }, "CIPAddress::raw_addr", raw);
    expectIllegal([&] { u |= CIPAddress(); }, "CIPAddress::raw_addr", raw);
    expectIllegal([&] { (void)(u == CIPAddress()); }, "CIPAddress::raw_addr", raw);
    expectIllegal([&] { u.createPrefix(0); }, "CIPAddress::raw_addr", raw);
    expectIllegal([&] { u.string(); }, "CIPAddress::string", "Unknown address types cannot be serialized.");
    expectIllegal([&] { u.fat_string(); }, "CIPAddress::fat_string", "Unknown address types cannot be serialized.");
    expectIllegal([&] { u.mapTo(4); }, "CIPAddress::string", "Unknown address types cannot be serialized.");
    const char* compare = "Cannot compare ip addresses of unknown type.";
    expectIllegal([&] { (void)(u > ip("1.2.3.4")); }, "CIPAddress::operator>", compare);
    expectIllegal([&] { (void)(ip("1.2.3.4") < u); }, "CIPAddress::operator>", compare);
    expectIllegal([&] { (void)(u >= ip("::1")); }, "CIPAddress::operator>", compare);
    EXPECT_FALSE(u == ip("1.2.3.4"));
    EXPECT_TRUE(u != ip("::"));
    EXPECT_EQ(u.toDouble(), 0.0);

    CException e = hlx::test::caught([&] { u.createPrefix(1); });
    EXPECT_EQ(e.text(), "Cannot create prefix from ip address. (Address contains less than 1 bits.)");
}

TEST(CIPAddress, Arithmetic) {
    struct Case {
        const char* a;
        char op;
        const char* b;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"255.255.255.255", '+', "0.0.0.1", "0.0.0.0"},
        {"10.0.0.255", '+', "0.0.0.1", "10.0.1.0"},
        {"0.0.0.0", '-', "0.0.0.1", "255.255.255.255"},
        {"10.0.1.0", '-', "0.0.0.1", "10.0.0.255"},
        {"::ffff:ffff", '+', "::1", "::1:0:0"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", '+', "::1", "::"},
        {"::", '-', "::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"::1:0:0", '-', "::1", "::ffff:ffff"},
        {"2001:db8::10", '-', "::10", "2001:db8::"},
        {"192.168.1.77", '&', "255.255.255.0", "192.168.1.0"},
        {"192.168.1.77", '|', "0.0.0.255", "192.168.1.255"},
        {"192.168.1.77", '^', "192.168.1.0", "0.0.0.77"},
        {"fe80::1234", '&', "ffff:ffff:ffff:ffff::", "fe80::"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        const CIPAddress a(c.a), b(c.b);
        CIPAddress r = c.op == '+' ? a + b : c.op == '-' ? a - b : c.op == '&' ? a & b : c.op == '|' ? a | b : a ^ b;
        EXPECT_EQ(r.string(), c.result);
        EXPECT_EQ(a.string(), CIPAddress(c.a).string());
    }

    CIPAddress a("0.0.0.0");
    EXPECT_EQ((a--).string(), "0.0.0.0");
    EXPECT_EQ(a.string(), "255.255.255.255");
    EXPECT_EQ((++a).string(), "0.0.0.0");
    CIPAddress b("::ffff");
    EXPECT_EQ((b++).string(), "::ffff");
    EXPECT_EQ(b.string(), "::1:0");
    EXPECT_EQ((--b).string(), "::ffff");

    const char* mismatch = "Type mismatch between ip addresses.";
    expectIllegal([] { ip("1.2.3.4") += ip("::1"); }, "CIPAddress::operator+=", mismatch);
    expectIllegal([] { ip("1.2.3.4") -= ip("::1"); }, "CIPAddress::operator-=", mismatch);
    expectIllegal([] { ip("::1") |= ip("1.2.3.4"); }, "CIPAddress::operator|=", mismatch);
    expectIllegal([] { ip("1.2.3.4") &= ip("::1"); }, "CIPAddress::operator&=", mismatch);
    expectIllegal([] { ip("1.2.3.4") ^= CIPAddress(); }, "CIPAddress::operator^=", mismatch);
}

TEST(CIPAddress, InversionAndShifts) {
    CIPAddress a("10.0.0.1");
    const CIPAddress inverted = ~a;
    EXPECT_EQ(inverted.string(), "245.255.255.254");
    EXPECT_EQ(a.string(), "10.0.0.1");
    EXPECT_EQ((~ip("::")).string(), "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");

    a <<= 8;
    EXPECT_EQ(a.string(), "0.0.1.0");
    a >>= 4;
    EXPECT_EQ(a.string(), "0.0.0.16");
    a <<= 1000000000000LL;
    EXPECT_EQ(a.string(), "0.0.0.0");
    CIPAddress b("::1");
    b <<= 127;
    EXPECT_EQ(b.string(), "8000::");
    b >>= INT64_MAX;
    EXPECT_EQ(b.string(), "::");
    EXPECT_THROW(b <<= -1, CException);
}

TEST(CIPAddress, Comparisons) {
    EXPECT_TRUE(ip("255.255.255.255") < ip("::"));
    EXPECT_TRUE(ip("::") > ip("255.255.255.255"));
    EXPECT_FALSE(ip("0.0.0.0") == ip("::"));
    EXPECT_TRUE(ip("10.0.0.1") == ip("010.0.0.1"));
    EXPECT_TRUE(ip("10.0.0.1") < ip("10.0.0.2"));
    EXPECT_TRUE(ip("10.0.0.2") > ip("9.255.255.255"));
    EXPECT_TRUE(ip("128.0.0.0") > ip("127.255.255.255"));
    EXPECT_TRUE(ip("fe80::1") > ip("::ffff:1.2.3.4"));
    EXPECT_TRUE(ip("1.2.3.4") <= ip("1.2.3.4"));
    EXPECT_TRUE(ip("1.2.3.4") >= ip("1.2.3.4"));
    EXPECT_FALSE(ip("1.2.3.4") < ip("1.2.3.4"));
    EXPECT_FALSE(ip("1.2.3.4") > ip("1.2.3.4"));
    EXPECT_TRUE(ip("1.2.3.4") != ip("1.2.3.5"));

    // Copies keep both storages, so a mapped address still compares by its own bytes.
    CIPAddress mapped("::ffff:10.0.0.1");
    mapped.mapTo(4);
    EXPECT_EQ(mapped, ip("10.0.0.1"));
}

TEST(CIPAddress, NumericValue) {
    EXPECT_EQ(ip("0.0.1.1").toDouble(), 257.0);
    EXPECT_EQ(ip("255.255.255.255").toDouble(), 4294967295.0);
    EXPECT_EQ(ip("::1:0:0:0:0").toDouble(), std::ldexp(1.0, 64));
    EXPECT_EQ(ip("::ffff:0:1").toDouble(), 281470681743361.0);
    EXPECT_EQ(ip("8000::").toDouble(), std::ldexp(1.0, 127));
}

TEST(CIPAddress, ClassAndScope) {
    struct Case {
        const char* text;
        uint32_t addressClass;
        uint32_t scope;
    };
    const std::vector<Case> cases = {
        {"0.0.0.0", 3, 4},
        {"255.255.255.255", 2, 4},
        {"224.0.0.1", 1, 4},
        {"239.255.255.255", 1, 4},
        {"224.0.0.0", 1, 4},
        {"223.255.255.255", 0, 4},
        {"240.0.0.0", 0, 4},
        {"127.0.0.1", 0, 0},
        {"127.0.0.2", 0, 4},
        {"10.0.0.1", 0, 4},
        {"::", 3, 4},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 2, 6},
        {"ff01::1", 1, 0},
        {"ff02::1", 1, 1},
        {"ff05::1", 1, 2},
        {"ff08::1", 1, 3},
        {"ff0e::1", 1, 4},
        {"ff03::1", 1, 6},
        {"::1", 0, 0},
        {"fe80::1", 0, 1},
        {"febf::1", 0, 1},
        {"fec0::1", 0, 2},
        {"feff::1", 0, 2},
        {"2a00::1", 0, 5},
        {"3fff::1", 0, 5},
        {"4000::1", 0, 4},
        {"::ffff:10.0.0.1", 0, 4},
        {"fc00::1", 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CIPAddress a(c.text);
        EXPECT_EQ(a.addressClass(), c.addressClass);
        EXPECT_EQ(a.scope(), c.scope);
        EXPECT_EQ(a.isLoopback(), c.addressClass == 0 && c.scope == 0);
        EXPECT_EQ(a.isLinkLocal(), c.addressClass == 0 && c.scope == 1);
        EXPECT_EQ(a.isSiteLocal(), c.addressClass == 0 && c.scope == 2);
    }
    CIPAddress unknown;
    EXPECT_EQ(unknown.addressClass(), 3u);
    EXPECT_EQ(unknown.scope(), 4u);

    // 0.0.0.0 reached through mapping is still the 'any' address.
    CIPAddress any("::ffff:0.0.0.0");
    any.mapTo(4);
    EXPECT_TRUE(any.isZero());
    EXPECT_EQ(any.addressClass(), 3u);
}

TEST(CIPAddress, MappingAndPrefixes) {
    CIPAddress a("10.0.0.1");
    EXPECT_FALSE(a.isV4Mapped());
    a.mapTo(6);
    EXPECT_EQ(a.type(), 6u);
    EXPECT_EQ(a.string(), "::ffff:10.0.0.1");
    EXPECT_TRUE(a.isV4Mapped());
    a.mapTo(6);
    EXPECT_EQ(a.string(), "::ffff:10.0.0.1");
    a.mapTo(4);
    EXPECT_EQ(a.string(), "10.0.0.1");
    EXPECT_FALSE(ip("::10.0.0.1").isV4Mapped());
    EXPECT_FALSE(ip("1::ffff:10.0.0.1").isV4Mapped());

    CIPAddress loop("::1");
    CException e = hlx::test::caught([&] { loop.mapTo(4); });
    EXPECT_EQ(e.where(), "CIPAddress::mapTo");
    EXPECT_EQ(e.text(), "Cannot map address ::1 to ipv4. (Address is not a v6-mapped-v4 address.)");
    EXPECT_EQ(loop.type(), 6u);
    expectIllegal([&] { loop.mapTo(5); }, "CIPAddress::mapTo",
                  "Unknown address type cannot be mapped to another type.");

    EXPECT_EQ(ip("::ffff:10.0.0.1").createPrefix(96).string(), "::ffff:0.0.0.0");
    EXPECT_EQ(ip("10.1.2.3").createPrefix(32).string(), "10.1.2.3");
    EXPECT_EQ(ip("10.1.2.3").createPrefix(0).string(), "0.0.0.0");
    EXPECT_EQ(ip("10.1.255.3").createPrefix(20).string(), "10.1.240.0");
    EXPECT_EQ(ip("2001:db8:1:2::5").createPrefix(48).string(), "2001:db8:1::");
    EXPECT_EQ(ip("2001:db8:1:2::5").createPrefix(128).string(), "2001:db8:1:2::5");
    e = hlx::test::caught([] { ip("10.1.2.3").createPrefix(33); });
    EXPECT_EQ(e.where(), "CIPAddress::createPrefix");
    EXPECT_EQ(e.text(), "Cannot create prefix from ip address. (Address contains less than 33 bits.)");
    EXPECT_THROW(ip("::1").createPrefix(129), CException);
}
