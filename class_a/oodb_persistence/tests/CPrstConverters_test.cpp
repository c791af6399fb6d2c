#include "exp_eval/CExpEval.h"
#include "exp_eval/CExpression.h"
#include "oodb/CDBFieldType.h"
#include "oodb_persistence/CPrstAttrFunctor.h"
#include "oodb_persistence/CPrstBlobConverters.h"
#include "oodb_persistence/CPrstBootProto.h"
#include "oodb_persistence/CPrstConverterFactory.h"
#include "oodb_persistence/CPrstTextConverters.h"
#include "oodb_persistence/testing/prst_failure.h"
#include "security/CAccessID.h"
#include "security/CAccessRights.h"
#include "security/CDomainGroupID.h"
#include "security/CDomainID.h"
#include "standard/CHexStore.h"
#include "standard/CIPAddress.h"
#include "standard/CTimeT.h"
#include "test_support/hlx_test.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using hlx::test::caught;
using prst_test::expectRaised;
using prst_test::prstFailure;

namespace {

// One column of the token, with the converters the factory gives it, in both directions.
class CColumn {
public:
    explicit CColumn(const std::string& token)
        : m_from(CPrstConverterFactory::newFromConverter(token)), m_to(CPrstConverterFactory::newToConverter(token)) {
        m_fromText.set("C", m_from.get());
        m_toText.set("C", m_to.get());
    }

    bool hasConverters() const { return m_from != nullptr && m_to != nullptr; }

    template <class T, class STORED>
    void read(const STORED& stored, T& value) {
        EXPECT_TRUE(m_fromText.convertFrom("C", stored, value));
    }
    template <class T, class STORED>
    void write(const T& value, STORED& stored) {
        EXPECT_TRUE(m_toText.convertTo("C", value, stored));
    }
    template <class T>
    std::string written(const T& value) {
        std::string text;
        write(value, text);
        return text;
    }
    // The text read into the value, and the value written back.
    template <class T>
    std::string roundTrip(const std::string& text, T value) {
        read(text, value);
        return written(value);
    }

private:
    std::unique_ptr<CIPrstConverter> m_from;
    std::unique_ptr<CIPrstConverter> m_to;
    CPrstAttrFunctor m_fromText;
    CPrstAttrFunctor m_toText;
};

template <class T>
std::function<std::string(CColumn&, const std::string&)> as(T initial) {
    return [initial](CColumn& column, const std::string& text) { return column.roundTrip(text, initial); };
}

const std::vector<std::string> kTexts = {"010", "0x1F", "-1", "2", "70000", "abc", "", "1.5", "0.1"};
const std::vector<std::string> kDecimal = {"10", "0", "-1", "2", "70000", "0", "0", "1", "0"};
const std::vector<std::string> kBase0 = {"8", "31", "-1", "2", "70000", "0", "0", "1", "0"};
const std::vector<std::string> kUnsigned = {"8", "31", "4294967295", "2", "70000", "0", "0", "1", "0"};
const std::vector<std::string> kShort = {"8", "31", "-1", "2", "4464", "0", "0", "1", "0"};
const std::vector<std::string> kUShort = {"8", "31", "65535", "2", "4464", "0", "0", "1", "0"};
const std::vector<std::string> kFloating = {"10.000000", "31.000000", "-1.000000", "2.000000", "70000.000000",
                                            "0.000000",  "0.000000",  "1.500000",  "0.100000"};
const std::vector<std::string> kBool = {"1", "0", "1", "1", "1", "0", "0", "1", "0"};

// A value of its own text form that keeps what it was set from.
class CRecordingObject : public hlx::CObject {
public:
    bool fromString(const std::string& text) override {
        from.push_back(text);
        return true;
    }
    std::string string() const override { return "object"; }

    std::vector<std::string> from;
};

} // namespace

TEST(Converters, EveryKindInBothDirections) {
    const struct {
        std::string token;
        std::function<std::string(CColumn&, const std::string&)> roundTrip;
        const std::vector<std::string>& expected;
    } kinds[] = {
        {DB_TYPE_INT32(), as<int32_t>(0), kDecimal},
        {DB_TYPE_LONG(), as<int32_t>(0), kBase0},
        {DB_TYPE_INT64(), as<int32_t>(0), kBase0},
        {DB_TYPE_UINT32(), as<uint32_t>(0), kUnsigned},
        {DB_TYPE_UINT64(), as<uint32_t>(0), kUnsigned},
        {DB_TYPE_ULONG(), as<uint32_t>(0), kUnsigned},
        {DB_TYPE_SHORT(), as<int16_t>(0), kShort},
        {DB_TYPE_USHORT(), as<uint16_t>(0), kUShort},
        {DB_TYPE_DOUBLE(), as<double>(0), kFloating},
        {DB_TYPE_FLOAT(), as<float>(0), kFloating},
        {DB_TYPE_BOOL(), as<bool>(false), kBool},
        {DB_TYPE_STRING(), as<std::string>(""), kTexts},
        {DB_TYPE_VARYING(), as<std::string>(""), kTexts},
        {DB_TYPE_TEXT_BLOB(), as<std::string>(""), kTexts},
        {DB_TYPE_TIME_STAMP(), as<hlx::CTimeT>(0), kBase0},
        {DB_TYPE_TIME(), as<hlx::CTimeT>(0), kBase0},
        {DB_TYPE_DATE(), as<hlx::CTimeT>(0), kBase0},
        {DB_TYPE_DOMAIN_ID(), as<CDomainID>(CDomainID::invalid()), kBase0},
        {DB_TYPE_DOMAIN_GROUP_ID(), as<CDomainGroupID>(CDomainGroupID::invalid()), kBase0},
        {DB_TYPE_ACCESS_ID(), as<CAccessID>(CAccessID::invalid()), kBase0},
        {DB_TYPE_ACCESS_RIGHTS(), as<CAccessRights>(CAccessRights()), kUnsigned},
    };
    for (const auto& kind : kinds) {
        CColumn column(kind.token);
        for (size_t i = 0; i < kTexts.size(); ++i) {
            SCOPED_TRACE(kind.token + " '" + kTexts[i] + "'");
            EXPECT_EQ(kind.roundTrip(column, kTexts[i]), kind.expected[i]);
        }
    }
}

TEST(Converters, ThirtyTwoBitReadingsStopAtTheirRange) {
    const struct {
        std::string token;
        std::string text;
        std::string expected;
    } cases[] = {
        {DB_TYPE_LONG(), "3000000000", "2147483647"},
        {DB_TYPE_LONG(), "-3000000000", "-2147483648"},
        {DB_TYPE_INT32(), "3000000000", "2147483647"},
        {DB_TYPE_ULONG(), "99999999999", "4294967295"},
        {DB_TYPE_ULONG(), "-4294967295", "1"},
        {DB_TYPE_ULONG(), " +0x10", "16"},
        {DB_TYPE_ULONG(), "- 1", "0"},
        {DB_TYPE_LONG(), "  -0x10 rest", "-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token + " '" + c.text + "'");
        CColumn column(c.token);
        if (c.token == DB_TYPE_ULONG())
            EXPECT_EQ(column.roundTrip(c.text, uint32_t(0)), c.expected);
        else
            EXPECT_EQ(column.roundTrip(c.text, int32_t(0)), c.expected);
    }
    // A bool of a huge number is still true.
    EXPECT_EQ(CColumn(DB_TYPE_BOOL()).roundTrip("4294967296", false), "1");
}

TEST(Converters, TimesAreSixtyFourBit) {
    CColumn column(DB_TYPE_TIME_STAMP());
    for (const std::string text : {"2147483648", "4102444800", "0", "-1"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(column.roundTrip(text, hlx::CTimeT(5)), text);
    }
    hlx::CTimeT time;
    column.read(std::string("4102444800"), time);
    EXPECT_EQ(time.value(), INT64_C(4102444800));
}

TEST(Converters, TypeTokensAsColumnTexts) {
    hlx::CTimeT expected;
    ASSERT_TRUE(expected.set("Thu Dec 31 01:00:00 1970"));
    hlx::CTimeT time(7);
    CColumn(DB_TYPE_TIME_STAMP()).read(DB_TYPE_LONG(), time);
    EXPECT_EQ(time, expected);

    hlx::CIPAddress address("10.1.2.3");
    CColumn(DB_TYPE_IP_ADDRESS()).read(DB_TYPE_STRING(), address);
    EXPECT_EQ(address.string(), "0.0.0.0");

    CPrstBootProto proto("pxe");
    CColumn(DB_TYPE_BOOT_PROTO()).read(DB_TYPE_STRING(), proto);
    EXPECT_EQ(proto, "dhcpv4");

    CRecordingObject object;
    CColumn objects(DB_TYPE_COBJECT());
    objects.read(DB_TYPE_ULONG(), object);
    objects.read(std::string("[__DB_TYPE_ANYTHING__]"), object);
    objects.read(std::string("a=1"), object);
    EXPECT_EQ(object.from, (std::vector<std::string>{"", "", "a=1"}));
    EXPECT_EQ(objects.written(object), "object");
}

TEST(Converters, ValueClassesUseTheirOwnTextForms) {
    CColumn addresses(DB_TYPE_IP_ADDRESS());
    EXPECT_EQ(addresses.roundTrip("10.0.0.1", hlx::CIPAddress()), "10.0.0.1");
    EXPECT_EQ(addresses.roundTrip("fe80:0:0:0:0:0:0:1", hlx::CIPAddress()), "fe80::1");
    EXPECT_EQ(caught([&] { addresses.roundTrip("not an address", hlx::CIPAddress()); }).message().formatted(),
              "Cannot create an ip address.");
    EXPECT_EQ(caught([&] { addresses.written(hlx::CIPAddress()); }).message().formatted(), "Illegal operation.");

    CColumn stores(DB_TYPE_HEX_STORE());
    EXPECT_EQ(stores.roundTrip("0a-ff-10", hlx::CHexStore()), "0A-FF-10");
    EXPECT_EQ(caught([&] { stores.roundTrip("zz", hlx::CHexStore()); }).reason().formatted(),
              "Invalid hexadecimal character.");

    EXPECT_EQ(CColumn(DB_TYPE_BOOT_PROTO()).roundTrip("pxe", CPrstBootProto("")), "pxe");

    hlx::CExpEval evaluator(nullptr);
    CColumn expressions(DB_TYPE_EXPR());
    EXPECT_EQ(expressions.roundTrip("[1 + 2]", hlx::CExpression(&evaluator)), "[1 + 2]");
    EXPECT_EQ(caught([&] { expressions.roundTrip("[(1]", hlx::CExpression(&evaluator)); }).message().formatted(),
              "Cannot parse expression '[(1]'.");
}

TEST(Converters, TokensWithoutConverters) {
    for (const std::string& token : {DB_TYPE_UNKNOWN(), DB_TYPE_ANY(), DB_TYPE_ANY_NUMERIC(), DB_TYPE_NUMERIC(),
                                     DB_TYPE_FIXED_OFFSET(), std::string("[__DB_TYPE_long__]"), std::string("LONG")}) {
        SCOPED_TRACE(token);
        EXPECT_FALSE(CColumn(token).hasConverters());
    }
}

TEST(Converters, MissingAndMismatchedConverters) {
    CPrstTextFromConverter<CPrstLongKind> longs;
    CPrstAttrFunctor functor;
    functor.set("OID", &longs);
    int32_t value = 0;
    std::string text;

    hlx::CException e = prstFailure<14>([&] { functor.convertFrom("MOD_TIME", std::string("1"), value); });
    expectRaised(e, "Cannot find converter for attribute 'MOD_TIME'.", "No such attribute.",
                 "CPrstAttrFunctor::convertFrom");
    e = prstFailure<14>([&] { functor.convertTo("oid", value, text); });
    expectRaised(e, "Cannot find converter for attribute 'oid'.", "No such attribute.", "CPrstAttrFunctor::convertTo");

    // A long converter does not read into a double, nor write a long.
    double number = 0;
    e = prstFailure<14>([&] { functor.convertFrom("OID", std::string("1"), number); });
    expectRaised(e, "Cannot find converter for attribute 'OID'.", "Incompatible types.",
                 "CPrstAttrFunctor::convertFrom");
    prstFailure<14>([&] { functor.convertTo("OID", value, text); });

    EXPECT_EQ(functor.remove("NAME"), nullptr);
    EXPECT_TRUE(functor.convertFrom("OID", std::string("0x10"), value));
    EXPECT_EQ(value, 16);

    CPrstTextFromConverter<CPrstIntKind> ints;
    functor.set("OID", &ints);
    EXPECT_TRUE(functor.convertFrom("OID", std::string("0x10"), value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(functor.remove("OID"), &ints);
    prstFailure<14>([&] { functor.convertFrom("OID", std::string("1"), value); });
}

namespace {

class CCountedSegment : public CDBBlobSegment {
public:
    explicit CCountedSegment(int& destroyed) : CDBBlobSegment(2), m_destroyed(destroyed) {}
    ~CCountedSegment() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

// A large object of the kind that records which writes it was given; other kinds hand out copies.
class CRecordingBlob : public CDBLargeBlob {
public:
    CRecordingBlob(int32_t kind, std::string content, int& copiesFreed)
        : m_kind(kind), m_content(std::move(content)), m_copiesFreed(copiesFreed) {
        m_segment.assign(m_content.data(), m_content.size());
    }

    const CDBBlobSegment& segment() override {
        ++segmentReads;
        return m_segment;
    }
    int32_t kind() override { return m_kind; }
    void write(const char* bytes, uint64_t length) override { writes.push_back(std::string(bytes, length)); }
    CDBBlobSegment* copySegment() override {
        auto* copy = new CCountedSegment(m_copiesFreed);
        copy->assign(m_content.data(), m_content.size());
        ++copies;
        return copy;
    }
    void writeSegment(const char* bytes, uint64_t length) override {
        segmentWrites.push_back(std::string(bytes, length));
    }
    uint64_t sourceValue() override { return 0; }

    std::vector<std::string> writes;
    std::vector<std::string> segmentWrites;
    int segmentReads = 0;
    int copies = 0;

private:
    int32_t m_kind;
    std::string m_content;
    int& m_copiesFreed;
    CDBBlobSegment m_segment{1};
};

hlx::CHexStore storeOf(size_t length) {
    hlx::CHexStore store;
    store.fill(length, 0xA5);
    return store;
}

} // namespace

TEST(Converters, LargeObjectsWrite) {
    const struct {
        int32_t kind;
        size_t length;
        bool oneSegment;
    } cases[] = {{1, 4095, true}, {1, 4096, false}, {1, 0, true}, {2, 10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.length));
        int freed = 0;
        auto* raw = new CRecordingBlob(c.kind, "", freed);
        CDBLargeBlobPtr blob(raw);
        CColumn column(DB_TYPE_BINARY_BLOB());
        column.write(storeOf(c.length), blob);
        const std::string bytes(c.length, '\xA5');
        EXPECT_EQ(raw->segmentWrites, c.oneSegment ? std::vector<std::string>{bytes} : std::vector<std::string>{});
        EXPECT_EQ(raw->writes, c.oneSegment ? std::vector<std::string>{} : std::vector<std::string>{bytes});
    }
}

TEST(Converters, LargeObjectsRead) {
    for (const int32_t kind : {1, 3}) {
        SCOPED_TRACE(kind);
        int freed = 0;
        auto* raw = new CRecordingBlob(kind, std::string("\x01\x02\xFF", 3), freed);
        CDBLargeBlobPtr blob(raw);
        hlx::CHexStore store("EE");
        CColumn(DB_TYPE_BINARY()).read(blob, store);
        EXPECT_EQ(store.string(), "01-02-FF");
        EXPECT_EQ(raw->segmentReads, kind == 1 ? 1 : 0);
        EXPECT_EQ(raw->copies, kind == 1 ? 0 : 1);
        EXPECT_EQ(freed, raw->copies);
    }

    hlx::CHexStore store;
    CDBLargeBlobPtr none;
    EXPECT_EQ(caught([&] { CColumn(DB_TYPE_BINARY_BLOB()).read(none, store); }).message().formatted(),
              "Cannot dereference pointer.");
}
