#include "VariantTestSupport.h"
#include "standard/CMultiVariant.h"

#include <cstring>
#include <netinet/in.h>
#include <vector>

using namespace varianttest;
using hlx::CEndpoint;
using hlx::CHexStore;
using hlx::CIPAddress;
using hlx::CMultiVariant;
using hlx::CTimeT;

TEST(CVariantType, ValuesNamesAndValidity) {
    const char* expected[] = {"unknown",       "ip address", "boolean",     "time",    "string",
                              "byte sequence", "integer",    "ip endpoint", "uinteger"};
    for (int32_t i = 0; i < CVariantType::kCount; ++i) {
        EXPECT_EQ(CVariantType(i).string(), expected[i]);
        EXPECT_EQ(CVariantType(i).type(), i);
    }
    EXPECT_EQ(CVariantType().type(), 0);
    for (int32_t bad : {9, -1}) {
        const CException e = failure([&] { CVariantType{bad}; });
        EXPECT_EQ(e.where(), "CVariantType::_checkValidity");
        EXPECT_EQ(e.text(), "Cannot set variant data type from value " + std::to_string(static_cast<uint32_t>(bad)) +
                                ". (Illegal value.)");
    }
    CVariantType type(CVariantType::kTime);
    EXPECT_THROW(type = static_cast<CVariantType::value_t>(12), CException);
    EXPECT_EQ(type.type(), CVariantType::kTime);
}

TEST(CVariantSubType, NamesAndAddressMapping) {
    const char* names[] = {"general", "function name", "reserved word", "ipv4", "ipv6"};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(CVariantSubType(i).string(), names[i]);
    const CVariantSubType seven(7u);
    EXPECT_EQ(seven.string(), "7");
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_NE(seven, CVariantSubType(i));
    EXPECT_EQ(CVariantSubType(3u), CVariantSubType(CVariantSubType::kIPv4));

    EXPECT_EQ(CVariantSubType::addressType(CVariantSubType::kIPv4), 4u);
    EXPECT_EQ(CVariantSubType::addressType(CVariantSubType::kIPv6), 6u);
    for (auto s : {CVariantSubType::kGeneral, CVariantSubType::kFunctionName, CVariantSubType::kReservedWord}) {
        const CException e = failure([&] { CVariantSubType::addressType(s); });
        EXPECT_EQ(e.className(), "static");
        EXPECT_EQ(e.text(), "Cannot determine ip address type from variant subtype. (Variant subtype does not map to "
                            "an ip address type.)");
    }
    EXPECT_EQ(CVariantSubType::type(4), CVariantSubType::kIPv4);
    EXPECT_EQ(CVariantSubType::type(6), CVariantSubType::kIPv6);
    EXPECT_EQ(CVariantSubType::type(255), CVariantSubType::kGeneral);
    const CException e = failure([] { CVariantSubType::type(0); });
    EXPECT_EQ(e.text(), "Cannot determine variant subtype from ip address type. (Unknown ip address type.)");
}

TEST(CVariant, ConstructionAndAssignment) {
    const CEndpoint endpoint("[::1]:69");
    struct Case {
        CVariant v;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {CVariant(), "unknown"},
        {CVariant(CVariantType::kString), "str:/general"},
        {CVariant(CVariantType::kTime), "time:0"},
        {CVariant(CHexStore(std::string("01-02"))), "bytes:01-02"},
        {CVariant(int64_t{-3}), "int:-3"},
        {CVariant(uint64_t{3}), "uint:3"},
        {CVariant(true), "true"},
        {CVariant(CTimeT(60)), "time:60"},
        {CVariant(CIPAddress("10.0.0.1")), "ip:10.0.0.1/ipv4"},
        {CVariant(CIPAddress("::1")), "ip:::1/ipv6"},
        {CVariant(endpoint), "ep:[::1]:69"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(c.v), c.expected);
    EXPECT_EQ(CVariant(CIPAddress()).subtype(), CVariantSubType::kGeneral);
    EXPECT_EQ(CVariant(endpoint).subtype(), CVariantSubType::kIPv6);

    CVariant v;
    v = endpoint;
    EXPECT_EQ(v.subtype(), CVariantSubType::kGeneral);
    v = CIPAddress("::1");
    EXPECT_EQ(describe(v), "ip:::1/ipv6");
    v = CHexStore(std::string("0A"));
    EXPECT_EQ(describe(v), "bytes:0A");
    v = false;
    EXPECT_EQ(describe(v), "false");
    v = CTimeT(9);
    EXPECT_EQ(describe(v), "time:9");
    v = int64_t{-9};
    EXPECT_EQ(describe(v), "int:-9");
    v = uint64_t{9};
    EXPECT_EQ(describe(v), "uint:9");
    EXPECT_TRUE(v.isKnown());
    EXPECT_TRUE(v.isValid());

    // Tags change alone; no slot is converted.
    v.setType(CVariantType::kInteger);
    EXPECT_EQ(v.integer(), -9);
    v.clear();
    EXPECT_FALSE(v.isKnown());
    v.setType(CVariantType::kUInteger);
    EXPECT_EQ(v.uinteger(), 0u);
    v.setType(CVariantType::kIPAddress);
    EXPECT_EQ(v.raw_len(), 0u);
}

TEST(CVariant, RawData) {
    const CVariant address(CIPAddress("10.0.0.1"));
    EXPECT_EQ(address.raw_len(), 4u);
    EXPECT_EQ(std::memcmp(address.raw_data(), "\x0A\x00\x00\x01", 4), 0);

    const CVariant unset{CVariantType(CVariantType::kIPAddress)};
    EXPECT_EQ(unset.raw_len(), 0u);
    EXPECT_EQ(failure([&] { unset.raw_data(); }).where(), "CIPAddress::raw_addr");

    const CVariant empty(CHexStore{});
    EXPECT_EQ(empty.raw_data(), nullptr);
    EXPECT_EQ(empty.raw_len(), 0u);
    const CVariant emptyText(CVariantType::kString);
    EXPECT_EQ(emptyText.raw_len(), 0u);
    EXPECT_EQ(*static_cast<const char*>(emptyText.raw_data()), '\0');

    const CVariant flag(true);
    EXPECT_EQ(flag.raw_len(), 1u);
    EXPECT_EQ(*static_cast<const unsigned char*>(flag.raw_data()), 1);

    const CVariant time(CTimeT(1600000000));
    int64_t count = 0;
    ASSERT_EQ(time.raw_len(), 8u);
    std::memcpy(&count, time.raw_data(), 8);
    EXPECT_EQ(count, 1600000000);

    const CVariant number(int64_t{-2});
    std::memcpy(&count, number.raw_data(), 8);
    EXPECT_EQ(count, -2);

    const CVariant v4(CEndpoint("10.0.0.1:69"));
    EXPECT_EQ(v4.raw_len(), 16u);
    EXPECT_EQ(static_cast<const sockaddr_in*>(v4.raw_data())->sin_port, htons(69));
    EXPECT_EQ(CVariant(CEndpoint("[::1]:69")).raw_len(), 28u);

    const CVariant unknown;
    CException e = failure([&] { unknown.raw_data(); });
    EXPECT_EQ(e.where(), "CVariant::raw_data");
    EXPECT_EQ(e.text(), "Cannot retrieve variant raw data. (Unknown variant type 'unknown'.)");
    e = failure([&] { unknown.raw_len(); });
    EXPECT_EQ(e.where(), "CVariant::raw_len");
    EXPECT_EQ(e.text(), "Cannot retrieve variant raw length. (Unknown variant type 'unknown'.)");
}

TEST(CMultiVariant, ListsCopyDeeply) {
    CMultiVariant list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.size(), 0u);
    for (int64_t i = 1; i <= 3; ++i)
        list.push_back(CVariant(i));
    ASSERT_EQ(list.size(), 3u);
    std::vector<int64_t> seen;
    for (const CVariant& v : list)
        seen.push_back(v.integer());
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(list.back().integer(), 3);
    list.pop_back();
    EXPECT_EQ(list.back().integer(), 2);

    list.push_back(CVariant(CHexStore(std::string("01"))));
    CMultiVariant copy(list);
    copy.back() = CVariant(CVariantType::kString, "changed");
    copy.push_back(CVariant(true));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(describe(list.back()), "bytes:01");
    copy.pop_back();
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(list.size(), 3u);

    CMultiVariant assigned;
    assigned = list;
    list.clear();
    EXPECT_EQ(assigned.size(), 3u);
    list.push_back(CVariant(int64_t{9}));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.back().integer(), 9);
}
