#include "VariantTestSupport.h"
#include "standard/CVariantConversion.h"

#include <vector>

using namespace varianttest;
using hlx::CEndpoint;
using hlx::CHexStore;
using hlx::CIPAddress;
using hlx::CTimeT;
using hlx::CVariantConversion;

namespace {
constexpr const char* F = "forbidden";

CVariant bytes(const char* hex) {
    return CVariant(CHexStore(std::string(hex)));
}

CVariant converted(CVariant v, CVariantType::value_t type, CVariantSubType::value_t subtype = CVariantSubType::kGeneral,
                   const char* separator = nullptr) {
    v.convert(type, subtype, separator);
    return v;
}
} // namespace

// Every cell of the table: a forbidden pair throws the forbidden-conversion failure and leaves the
// variant as it was; every other cell gives the value of its rule.
TEST(CVariantConversion, EveryCellOfTheTable) {
    const CVariant unknown;
    const CVariant address(CIPAddress("10.0.0.1"));
    const CVariant flag(true);
    const CVariant time(CTimeT(1600000000));
    const CVariant integer(int64_t{167772161});
    const CVariant endpoint(CEndpoint("10.0.0.1:69"));
    const CVariant uinteger(uint64_t{167772161});
    const CVariant timeBytes = bytes("00-00-00-00-5F-5E-10-00");

    struct Row {
        std::vector<CVariant> sources; // one per column, or one for all
        std::vector<CVariantSubType::value_t> subtypes;
        std::vector<std::string> expected;
    };
    using S = CVariantSubType;
    const S::value_t g = S::kGeneral;
    const std::vector<Row> rows = {
        {{unknown}, {g, g, g, g, g, g, g, g, g}, {"unknown", F, "false", F, "str:/general", F, F, F, F}},
        {{address},
         {g, S::kIPv6, g, g, g, g, g, g, g},
         {F, "ip:::ffff:10.0.0.1/ipv6", "true", F, "str:10.0.0.1/general", "bytes:0A-00-00-01", "int:167772161",
          "ep:10.0.0.1:0", "uint:167772161"}},
        {{flag},
         {g, g, S::kIPv4, g, g, g, g, g, g},
         {F, F, "true", F, "str:true/general", "bytes:01", "int:1", F, "uint:1"}},
        {{time},
         {g, g, g, S::kIPv4, g, g, g, g, g},
         {F, F, "true", "time:1600000000", "str:Sun Sep 13 12:26:40 2020/general", "bytes:00-00-00-00-5F-5E-10-00",
          "int:1600000000", F, "uint:1600000000"}},
        {{text("x"), text("10.0.0.1"), text("no"), text("Sat Jan 01 00:00:00 2000"), text("abc"), text("abc"),
          text("0x1F"), text("10.0.0.1:69"), text("-1")},
         {g, g, g, g, S::kFunctionName, g, g, g, g},
         {F, "ip:10.0.0.1/general", "true", "time:946684800", "str:abc/general", "bytes:61-62-63", "int:31",
          "ep:10.0.0.1:69", "uint:18446744073709551615"}},
        {{timeBytes, bytes("0A-00-00-01"), timeBytes, timeBytes, timeBytes, timeBytes, timeBytes, timeBytes, timeBytes},
         {g, S::kIPv6, g, g, g, g, g, g, g},
         {F, "ip:10.0.0.1/ipv4", "true", "time:1600000000", "str:00-00-00-00-5F-5E-10-00/general",
          "bytes:00-00-00-00-5F-5E-10-00", "int:1600000000", F, "uint:1600000000"}},
        {{integer},
         {g, S::kIPv4, g, g, g, g, g, g, g},
         {F, "ip:10.0.0.1/ipv4", "true", "time:167772161", "str:167772161/general", "bytes:00-00-00-00-0A-00-00-01",
          "int:167772161", F, "uint:167772161"}},
        {{endpoint},
         {g, S::kIPv6, g, g, g, g, g, g, g},
         {F, "ip:::ffff:10.0.0.1/ipv6", F, F, "str:10.0.0.1:69/general", F, F, "ep:10.0.0.1:69", F}},
        {{uinteger},
         {g, S::kIPv6, g, g, g, g, g, g, g},
         {F, "ip:::a00:1/ipv6", "true", "time:167772161", "str:167772161/general", "bytes:00-00-00-00-0A-00-00-01",
          "int:167772161", F, "uint:167772161"}},
    };
    ASSERT_EQ(rows.size(), 9u);
    int cells = 0;
    for (int from = 0; from < 9; ++from) {
        const Row& row = rows[from];
        for (int to = 0; to < 9; ++to) {
            CVariant v = row.sources.size() == 1 ? row.sources[0] : row.sources[to];
            ASSERT_EQ(v.type().type(), from);
            const std::string before = describe(v);
            const CVariantType target(to);
            const CVariantSubType subtype(row.subtypes[to]);
            const std::string cell = CVariantType(from).string() + " -> " + target.string();
            ++cells;
            if (row.expected[to] == F) {
                const CException e = failure([&] { CVariantConversion::convert(v, target, subtype); });
                EXPECT_EQ(e.where(), "CVariantConversion::_forbiddenConversion") << cell;
                EXPECT_EQ(e.className(), "static") << cell;
                EXPECT_EQ(e.module(), "standard") << cell;
                EXPECT_EQ(e.text(), "Cannot convert from type '" + CVariantType(from).string() + "' to '" +
                                        target.string() + "'. (Invalid conversion.)")
                    << cell;
                EXPECT_EQ(describe(v), before) << cell;
            } else {
                CVariantConversion::convert(v, target, subtype);
                EXPECT_EQ(describe(v), row.expected[to]) << cell;
            }
        }
    }
    EXPECT_EQ(cells, 81);
}

TEST(CVariantConversion, Accessors) {
    const CVariant unknown;
    EXPECT_EQ(unknown.string(), "");
    EXPECT_FALSE(unknown.boolean());
    const CException e = failure([&] { unknown.integer(); });
    EXPECT_EQ(e.text(), "Cannot convert from type 'unknown' to 'integer'. (Invalid conversion.)");

    const CVariant six(int64_t{6});
    EXPECT_EQ(six.string(), "6");
    EXPECT_EQ(six.uinteger(), 6u);
    EXPECT_TRUE(six.boolean());
    EXPECT_EQ(six.time().value(), 6);
    EXPECT_EQ(six.hexstore().string(), "00-00-00-00-00-00-00-06");
    EXPECT_EQ(six.type().type(), CVariantType::kInteger);
    EXPECT_THROW(six.endpoint(), CException);

    const CVariant address(CIPAddress("10.0.0.1"));
    EXPECT_EQ(address.endpoint().string(), "10.0.0.1:0");
    EXPECT_EQ(address.integer(), 167772161);

    // The separator only changes the text, not the store.
    const CVariant stored = bytes("0A-00-00-01");
    EXPECT_EQ(stored.string(), "0A-00-00-01");
    EXPECT_EQ(stored.string(":"), "0A:00:00:01");
    EXPECT_EQ(converted(stored, CVariantType::kString, CVariantSubType::kGeneral, ":").string(), "0A:00:00:01");
    EXPECT_EQ(stored.hexstore().separator(), "-");

    // The address accessor with a target family.
    EXPECT_EQ(address.ipaddress(CVariantSubType::kIPv6).string(), "::ffff:10.0.0.1");
    EXPECT_EQ(address.ipaddress(CVariantSubType::kIPv6, true).string(), "10.0.0.1");
    EXPECT_EQ(address.ipaddress(CVariantSubType::kIPv4).string(), "10.0.0.1");
    EXPECT_THROW(address.ipaddress(CVariantSubType::kFunctionName), CException);
    EXPECT_EQ(six.ipaddress(CVariantSubType::kIPv4).string(), "0.0.0.6");
    const CException noFamily = failure([&] { CVariant(int64_t{42}).ipaddress(CVariantSubType::kGeneral); });
    EXPECT_EQ(noFamily.where(), "CVariant::ipaddress");
    EXPECT_EQ(noFamily.text(),
              "Cannot convert variant '42' (type 'integer') to an ip address. (No explicit target address family "
              "specified.)");
    const CVariant six6(CIPAddress("2001:db8::1"));
    EXPECT_THROW(six6.ipaddress(CVariantSubType::kIPv4), CException);
}

TEST(CVariantConversion, NumbersAddressesAndBooleans) {
    EXPECT_FALSE(CVariant(int64_t{-1}).boolean());
    EXPECT_TRUE(CVariant(int64_t{1}).boolean());
    EXPECT_TRUE(CVariant(UINT64_MAX).boolean());

    const CVariant ten(int64_t{(int64_t{1} << 32) + 167772161});
    EXPECT_EQ(describe(converted(ten, CVariantType::kIPAddress, CVariantSubType::kIPv4)), "ip:10.0.0.1/ipv4");
    const CException general = failure([&] { converted(ten, CVariantType::kIPAddress); });
    EXPECT_EQ(general.where(), "CVariantSubType::addressType");

    // Beyond the 64-bit ranges: fixed results, not an undefined cast.
    const CVariant v6(CIPAddress("2001:db8::1"));
    EXPECT_EQ(v6.integer(), INT64_MIN);
    EXPECT_EQ(v6.uinteger(), uint64_t{1} << 63);
    const CVariant allOnes(CIPAddress("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"));
    EXPECT_EQ(allOnes.integer(), INT64_MIN);
    EXPECT_EQ(allOnes.uinteger(), uint64_t{1} << 63);
    const CVariant small6(CIPAddress("::1:0"));
    EXPECT_EQ(small6.integer(), 65536);

    // Rule 3: a general address keeps its subtype when the family already matches.
    CVariant general4 = converted(text("10.0.0.1"), CVariantType::kIPAddress);
    EXPECT_EQ(describe(general4), "ip:10.0.0.1/general");
    EXPECT_EQ(describe(converted(general4, CVariantType::kIPAddress, CVariantSubType::kIPv4)), "ip:10.0.0.1/general");
    EXPECT_EQ(describe(converted(general4, CVariantType::kIPAddress, CVariantSubType::kIPv6)),
              "ip:::ffff:10.0.0.1/ipv6");
    EXPECT_THROW(converted(v6, CVariantType::kIPAddress, CVariantSubType::kIPv4), CException);
    EXPECT_EQ(describe(converted(text("10.0.0.1"), CVariantType::kIPAddress, CVariantSubType::kIPv6)),
              "ip:::ffff:10.0.0.1/ipv6");
    EXPECT_THROW(converted(text("nonsense"), CVariantType::kIPAddress), CException);

    // Back and forth through bytes.
    EXPECT_EQ(describe(converted(bytes("0A-00-00-01"), CVariantType::kIPAddress)), "ip:10.0.0.1/ipv4");
    EXPECT_THROW(converted(bytes("0A-00-00-01-02"), CVariantType::kIPAddress), CException);
    EXPECT_EQ(describe(converted(CVariant(false), CVariantType::kByteSequence)), "bytes:00");

    // An unset address.
    const CVariant unset{CVariantType(CVariantType::kIPAddress)};
    EXPECT_FALSE(unset.boolean());
    EXPECT_THROW(unset.string(), CException);
    EXPECT_THROW(unset.hexstore(), CException);
    EXPECT_THROW(unset.endpoint(), CException);
}

TEST(CVariantConversion, Texts) {
    struct Case {
        const char* text;
        CVariantType::value_t type;
        const char* expected; // null: throws
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"FALSE", CVariantType::kBoolean, "false", nullptr},
        {"", CVariantType::kBoolean, "false", nullptr},
        {"0", CVariantType::kBoolean, "true", nullptr},
        {"no", CVariantType::kBoolean, "true", nullptr},
        {"12abc", CVariantType::kInteger, "int:12", nullptr},
        {"0x1F", CVariantType::kInteger, "int:31", nullptr},
        {"-5", CVariantType::kInteger, "int:-5", nullptr},
        {"017", CVariantType::kInteger, "int:15", nullptr},
        {"  42", CVariantType::kInteger, "int:42", nullptr},
        {"0x1F", CVariantType::kUInteger, "uint:0", nullptr},
        {"-1", CVariantType::kUInteger, "uint:18446744073709551615", nullptr},
        {"abc", CVariantType::kInteger, nullptr, "Value is not an integer."},
        {"", CVariantType::kInteger, nullptr, "Value is not an integer."},
        {"   ", CVariantType::kUInteger, nullptr, "Value is not an integer."},
        {"abc", CVariantType::kUInteger, nullptr, "Value is not an integer."},
        {"Jan 1 2000", CVariantType::kTime, "time:946684800", nullptr},
        {"tomorrow", CVariantType::kTime, nullptr, "Value is not a time."},
        {"[::1]:69", CVariantType::kEndpoint, "ep:[::1]:69", nullptr},
        {"10.0.0.1:70000", CVariantType::kEndpoint, nullptr, "Value is not an endpoint."},
        {"localhost:69", CVariantType::kEndpoint, nullptr, "Value is not an endpoint."},
        {"abc", CVariantType::kByteSequence, "bytes:61-62-63", nullptr},
    };
    for (const Case& c : cases) {
        CVariant v = text(c.text);
        if (c.expected != nullptr) {
            EXPECT_EQ(describe(converted(v, c.type)), c.expected) << c.text;
            continue;
        }
        const CException e = failure([&] { v.convert(c.type); });
        EXPECT_EQ(e.message().formatted(), std::string("Cannot convert variant value '") + c.text + "' to type '" +
                                               CVariantType(c.type).string() + "'.")
            << c.text;
        EXPECT_EQ(e.className(), "static");
        EXPECT_EQ(CException(e).reason().formatted(), c.reason) << c.text;
        EXPECT_EQ(describe(v), std::string("str:") + c.text + "/general") << c.text;
    }
}

TEST(CVariantConversion, ByteSequences) {
    struct Case {
        const char* hex;
        const char* integer;
        const char* uinteger;
    };
    const std::vector<Case> cases = {
        {"", "int:0", "uint:0"},
        {"FF", "int:255", "uint:255"},
        {"01-02", "int:258", "uint:258"},
        {"FF-FF-FF-FF-FF-FF-FF-FF", "int:-1", "uint:18446744073709551615"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(converted(bytes(c.hex), CVariantType::kInteger)), c.integer) << c.hex;
        EXPECT_EQ(describe(converted(bytes(c.hex), CVariantType::kUInteger)), c.uinteger) << c.hex;
    }
    const CVariant nine = bytes("01-02-03-04-05-06-07-08-09");
    CException e = failure([&] { nine.integer(); });
    EXPECT_EQ(e.where(), "CVariantConversion::_hexstoreToInteger");
    EXPECT_EQ(e.text(), "Cannot convert byte sequence '01-02-03-04-05-06-07-08-09' to an integer. (Integer overflow.)");
    e = failure([&] { nine.uinteger(); });
    EXPECT_EQ(e.text(),
              "Cannot convert byte sequence '01-02-03-04-05-06-07-08-09' to an unsigned integer. (Integer overflow.)");
    e = failure([&] { bytes("00-00-00-5F-5E-10-00").time(); });
    EXPECT_EQ(e.where(), "CVariantConversion::_hexstoreToTime");
    EXPECT_EQ(e.text(), "Cannot convert byte sequence '00-00-00-5F-5E-10-00' to a time value. (Invalid size.)");

    EXPECT_EQ(describe(converted(CVariant(CTimeT(1600000000)), CVariantType::kByteSequence)),
              "bytes:00-00-00-00-5F-5E-10-00");
    EXPECT_THROW(CVariant(CTimeT(-5)).string(), CException);
}

TEST(CVariantConversion, SameTypeChangesNothing) {
    CVariant v = text("hello");
    v.convert(CVariantType::kString, CVariantSubType::kFunctionName);
    EXPECT_EQ(describe(v), "str:hello/general");

    // Both tags already match: not even another type's slot is touched.
    CVariant number(int64_t{5});
    number.setSubtype(CVariantSubType(7u));
    number.convert(CVariantType::kInteger, CVariantSubType(7u));
    EXPECT_EQ(number.subtype().subtype(), 7u);
    EXPECT_EQ(number.integer(), 5);

    // Called directly, the same-type rule runs and leaves the subtype.
    CVariant direct(CEndpoint("10.0.0.1:69"));
    CVariantConversion::convert(direct, CVariantType::kEndpoint, CVariantSubType::kGeneral);
    EXPECT_EQ(direct.subtype().subtype(), CVariantSubType::kIPv4);
}
