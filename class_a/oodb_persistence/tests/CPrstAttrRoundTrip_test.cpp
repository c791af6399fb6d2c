/*
 * Stores one value after another through one connection and reads each back through a second one,
 * expecting an equal and unmodified attribute. The list of cases is built from closures that hold
 * the column layout, the write and the check, so the single test loop needs no knowledge of the
 * value types. Both connections are opened with the same table descriptions, some of which replace
 * the type token of a text column. Because the reader has its own connection and objects, the
 * value has to come from the database and not from the object that wrote it.
 */
#include "oodb_persistence/testing/prst_objects.h"

#include "exp_eval/CExpEval.h"
#include "exp_eval/CExpression.h"
#include "oodb_persistence/CPrstBootProto.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace prst_test;

namespace {

// One value of one column: written by the first connection, read back by the second.
struct RoundTrip {
    // Shown as the trace of a failing case. Two cases on the same column and token get the same
    // name unless a note tells them apart, as the byte counts do.
    std::string name;
    std::string table;
    // Shared by the writing and the reading row, so both declare the column with the same token
    // and initial value.
    std::shared_ptr<const TstRow::layout_t> layout;
    std::function<void(TstRow&)> set;
    // Receives a row that has been loaded again and compares it with the value captured when the
    // case was built.
    std::function<void(TstRow&)> expectStored;
};

// Compares with == unless one of the overloads below fits: for an exact match a plain function
// wins over the template. Those overloads compare the mask or the text form instead.
template <class T>
void expectSame(const T& loaded, const T& stored) {
    EXPECT_TRUE(loaded == stored);
}
void expectSame(const CAccessRights& loaded, const CAccessRights& stored) {
    EXPECT_EQ(loaded.mask(), stored.mask());
}
void expectSame(const hlx::CHexStore& loaded, const hlx::CHexStore& stored) {
    EXPECT_EQ(loaded.string(), stored.string());
}

// A is the attribute class that holds the value. It defaults to CPrstAttr<T>; the blob cases pass
// CPrstBinaryAttr instead, and the same A must be used to add the column and to fetch it.
template <class T, class A = CPrstAttr<T>>
RoundTrip valueCase(const std::string& table, const std::string& column, const std::string& token, const T& initial,
                    const T& value, const std::string& note = std::string()) {
    // The closures capture by value, which copies the strings and values behind the reference
    // parameters. They run long after those arguments are gone, so capturing by reference would
    // leave them dangling.
    auto layout = std::make_shared<const TstRow::layout_t>(
        [=](TstRow& row) { row.template add<A>(column, token, initial); });
    return {table + "." + column + " " + token + note, table, layout,
            [=](TstRow& row) { row.template column<A>(column) = value; },
            [=](TstRow& row) {
                expectSame(row.template column<A>(column).value(), value);
                EXPECT_FALSE(row.template column<A>(column).isModified());
            }};
}

hlx::CHexStore bytes(size_t count) {
    // The pattern runs 1, 8, 15 and so on, wrapping at 256: index 37 gives 260, stored as 4. Index
    // 73 gives 512, stored as 0, so even the 100-byte blob has a zero byte inside and would show a
    // value cut off at it.
    std::vector<unsigned char> data(count);
    for (size_t i = 0; i < count; ++i)
        data[i] = static_cast<unsigned char>(i * 7 + 1);
    return hlx::CHexStore(data.data(), data.size());
}

hlx::CExpEval& evaluator() {
    // Built on first use and kept until the program ends, so the expressions that are given its
    // address cannot outlive it.
    static hlx::CExpEval instance(nullptr);
    return instance;
}

// The product tables of the cases; text columns of tftp_policy and hlx_domains declared with the
// tokens that no product column has.
std::vector<CPrstProxyArgs> tables() {
    // Maps a column name to the token that it is declared with in place of its usual one. The
    // matching cases must use the same token for that column.
    CDBTypeStringMap policy;
    policy["NAME"] = "[__DB_TYPE_HEX_STORE__]";
    policy["DESCRIPTION"] = "[__DB_TYPE_DOUBLE__]";
    policy["DATA"] = "[__DB_TYPE_BOOT_PROTO__]";
    CDBTypeStringMap domains;
    domains["MDATA"] = "[__DB_TYPE_EXPR__]";
    return {CPrstTestContext::table("hlx_domains", domains), CPrstTestContext::table("hlx_domain_mships_links"),
            CPrstTestContext::table("hlx_access_control"),   CPrstTestContext::table("hlx_capability"),
            CPrstTestContext::table("hlx_address"),          CPrstTestContext::table("hlx_sample"),
            CPrstTestContext::table("tftp_policy", policy)};
}

std::vector<RoundTrip> cases() {
    // The numbers sit where a wrong width or sign would show: both ends of int32_t, and unsigned
    // values above 2147483647 that would turn negative if read as signed. The minimum is written
    // as -2147483647 - 1 because 2147483648 does not fit an int before the minus is applied.
    return {
        valueCase<std::string>("hlx_keyvalues", "KVALUE", "[__DB_TYPE_STRING__]", "",
                               "it's \"quoted\", \xc3\xbcnicode\nand a second line"),
        valueCase<bool>("hlx_keyvalues", "ENABLED", "[__DB_TYPE_BOOL__]", false, true),
        valueCase<int32_t>("hlx_sample", "VERSION", "[__DB_TYPE_LONG__]", 0, 2147483647),
        valueCase<int32_t>("hlx_sample", "VERSION", "[__DB_TYPE_LONG__]", 0, -2147483647 - 1),
        valueCase<uint32_t>("hlx_domain_mships_links", "DEST_SEQ_KEY", "[__DB_TYPE_ULONG__]", 0u, 4000000000u),
        valueCase<uint32_t>("hlx_domains", "PRIORITY", "[__DB_TYPE_UINT32__]", 0u, 4294967295u),
        valueCase<int16_t>("hlx_domains", "DOMAIN_TYPE", "[__DB_TYPE_SHORT__]", 0, -12345),
        // 2100-01-01, past the end of 32-bit seconds.
        valueCase<hlx::CTimeT>("hlx_access_control", "MOD_TIME", "[__DB_TYPE_TIME_STAMP__]", hlx::CTimeT(0),
                               hlx::CTimeT(4102444800)),
        valueCase<CDomainID>("hlx_access_control", "DOMAIN_ID", "[__DB_TYPE_DOMAIN_ID__]", CDomainID(0),
                             CDomainID(77)),
        valueCase<CAccessID>("hlx_access_control", "ACCESS_ID", "[__DB_TYPE_ACCESS_ID__]", CAccessID(0),
                             CAccessID(42)),
        valueCase<CAccessRights>("hlx_capability", "RIGHTS", "[__DB_TYPE_ACCESS_RIGHTS__]", CAccessRights(0),
                                 CAccessRights(0x15)),
        valueCase<hlx::CIPAddress>("hlx_address", "ADDR", "[__DB_TYPE_IP_ADDRESS__]", hlx::CIPAddress("0.0.0.0"),
                                   hlx::CIPAddress("10.1.2.3")),
        valueCase<hlx::CIPAddress>("hlx_address", "ADDR", "[__DB_TYPE_IP_ADDRESS__]", hlx::CIPAddress("0.0.0.0"),
                                   hlx::CIPAddress("fe80::1")),
        valueCase<hlx::CHexStore, CPrstBinaryAttr<hlx::CHexStore>>("hlx_sample", "RAWDATA", "[__DB_TYPE_BINARY_BLOB__]",
                                                                   hlx::CHexStore(), bytes(100), " 100 bytes"),
        valueCase<hlx::CHexStore, CPrstBinaryAttr<hlx::CHexStore>>("hlx_sample", "RAWDATA", "[__DB_TYPE_BINARY_BLOB__]",
                                                                   hlx::CHexStore(), bytes(5000), " 5000 bytes"),
        valueCase<hlx::CHexStore>("tftp_policy", "NAME", "[__DB_TYPE_HEX_STORE__]", hlx::CHexStore(),
                                  hlx::CHexStore("0A-FF-10")),
        valueCase<double>("tftp_policy", "DESCRIPTION", "[__DB_TYPE_DOUBLE__]", 0.0, -3.25),
        valueCase<CPrstBootProto>("tftp_policy", "DATA", "[__DB_TYPE_BOOT_PROTO__]", CPrstBootProto("dhcpv4"),
                                  CPrstBootProto("pxe")),
        valueCase<hlx::CExpression>("hlx_domains", "MDATA", "[__DB_TYPE_EXPR__]", hlx::CExpression(&evaluator()),
                                    hlx::CExpression(&evaluator(), "[1 + 2]")),
    };
}

} // namespace

TEST(AttributeRoundTrips, EveryTokenComesBackEqualAndUnmodifiedOnTheSecondConnection) {
    Host host;
    host.load();
    Connection writer(host, tables());
    Connection reader(host, tables());
    for (const RoundTrip& c : cases()) {
        SCOPED_TRACE(c.name);
        // The sample rows serve as prototypes: the writer's makes a new row, the reader's looks up
        // stored ones.
        TstRow writerSample(&writer.objects, c.table, c.layout, true);
        std::unique_ptr<TstRow> stored(writerSample.createNew(nullptr));
        c.set(*stored);
        stored->commit(2, 6);
        // The key is read after the commit and is the only thing handed over to the reader.
        // Without a positive key the lookups below would mean nothing, hence the ASSERT.
        const int32_t pk = stored->id().topLevel().pk();
        ASSERT_GT(pk, 0);

        TstRow readerSample(&reader.objects, c.table, c.layout, true);
        std::unique_ptr<TstRow> byKey(readerSample.selectByPK(pk));
        std::unique_ptr<TstRow> found(readerSample.findByPK(pk, 6));
        // Both ways of loading by key must give the same result, so the checks run on each row.
        // The null check comes first because expectStored dereferences the row.
        for (TstRow* loaded : {byKey.get(), found.get()}) {
            ASSERT_NE(loaded, nullptr);
            c.expectStored(*loaded);
            EXPECT_FALSE(loaded->isModified());
        }
    }
}
