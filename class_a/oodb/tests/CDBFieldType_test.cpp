/*
 * Checks the translation between numeric field type codes and their bracketed tokens, the shape
 * test for such tokens, and the map from column names to them. The two directions treat bad input
 * differently: writing a code that has no token raises kind 14, while reading an unknown text
 * quietly gives code 0. The map ignores letter case in column names, even when it is filled from a
 * map that does not.
 */
#include "db_failure.h"
#include "oodb/CDBFieldType.h"
#include "oodb/CDBTypeStringMap.h"

#include <gtest/gtest.h>
#include <string>

using oodb_test::dbFailure;
using oodb_test::expectRaised;

namespace {
// The accessor returns a reference, which lets the test compare string addresses as well as
// contents.
struct CTokenRow {
    int32_t code;
    const char* token;
    const std::string& (*accessor)();
};

// Codes run from 0 to 33 with 13 left out, which makes the 33 rows asserted below.
const CTokenRow kTokens[] = {
    {0, "[__DB_TYPE_UNKNOWN__]", DB_TYPE_UNKNOWN},
    {1, "[__DB_TYPE_ANY__]", DB_TYPE_ANY},
    {2, "[__DB_TYPE_ANY_NUMERIC__]", DB_TYPE_ANY_NUMERIC},
    {3, "[__DB_TYPE_BINARY_BLOB__]", DB_TYPE_BINARY_BLOB},
    {4, "[__DB_TYPE_TIME_STAMP__]", DB_TYPE_TIME_STAMP},
    {5, "[__DB_TYPE_TIME__]", DB_TYPE_TIME},
    {6, "[__DB_TYPE_DATE__]", DB_TYPE_DATE},
    {7, "[__DB_TYPE_SHORT__]", DB_TYPE_SHORT},
    {8, "[__DB_TYPE_LONG__]", DB_TYPE_LONG},
    {9, "[__DB_TYPE_VARYING__]", DB_TYPE_VARYING},
    {10, "[__DB_TYPE_BINARY__]", DB_TYPE_BINARY},
    {11, "[__DB_TYPE_DOUBLE__]", DB_TYPE_DOUBLE},
    {12, "[__DB_TYPE_FLOAT__]", DB_TYPE_FLOAT},
    {14, "[__DB_TYPE_STRING__]", DB_TYPE_STRING},
    {15, "[__DB_TYPE_NUMERIC__]", DB_TYPE_NUMERIC},
    {16, "[__DB_TYPE_BOOL__]", DB_TYPE_BOOL},
    {17, "[__DB_TYPE_COBJECT__]", DB_TYPE_COBJECT},
    {18, "[__DB_TYPE_ULONG__]", DB_TYPE_ULONG},
    {19, "[__DB_TYPE_USHORT__]", DB_TYPE_USHORT},
    {20, "[__DB_TYPE_HEX_STORE__]", DB_TYPE_HEX_STORE},
    {21, "[__DB_TYPE_DOMAIN_ID__]", DB_TYPE_DOMAIN_ID},
    {22, "[__DB_TYPE_ACCESS_RIGHTS__]", DB_TYPE_ACCESS_RIGHTS},
    {23, "[__DB_TYPE_ACCESS_ID__]", DB_TYPE_ACCESS_ID},
    {24, "[__DB_TYPE_IP_ADDRESS__]", DB_TYPE_IP_ADDRESS},
    {25, "[__DB_TYPE_BOOT_PROTO__]", DB_TYPE_BOOT_PROTO},
    {26, "[__DB_TYPE_EXPR__]", DB_TYPE_EXPR},
    {27, "[__DB_TYPE_FIXED_OFFSET__]", DB_TYPE_FIXED_OFFSET},
    {28, "[__DB_TYPE_TEXT_BLOB__]", DB_TYPE_TEXT_BLOB},
    {29, "[__DB_TYPE_UINT32__]", DB_TYPE_UINT32},
    {30, "[__DB_TYPE_INT32__]", DB_TYPE_INT32},
    {31, "[__DB_TYPE_UINT64__]", DB_TYPE_UINT64},
    {32, "[__DB_TYPE_INT64__]", DB_TYPE_INT64},
    {33, "[__DB_TYPE_DOMAIN_GROUP_ID__]", DB_TYPE_DOMAIN_GROUP_ID},
};
} // namespace

TEST(CDBFieldType, EveryCodeWritesItsTokenAndReadsBack) {
    ASSERT_EQ(std::size(kTokens), 33u);
    for (const CTokenRow& row : kTokens) {
        SCOPED_TRACE(row.token);
        EXPECT_EQ(CDBFieldType(row.code).string(), row.token);
        EXPECT_EQ(CDBFieldType::string(row.code), row.token);
        // Equal addresses show that string() returns the accessor's own string and not a copy, so
        // the reference does not depend on the temporary CDBFieldType.
        EXPECT_EQ(&row.accessor(), &CDBFieldType(row.code).string());
        EXPECT_EQ(CDBFieldType(std::string(row.token)).value(), row.code);
        EXPECT_TRUE(isTypeToken(row.token));
    }
}

TEST(CDBFieldType, CodesWithoutTokenThrow) {
    // 13 is the gap in the table, 34 lies just past its end and -1 before its start.
    for (const int32_t code : {13, 34, -1}) {
        SCOPED_TRACE(code);
        const std::string message = "Cannot serialize field type '" + std::to_string(code) + "'.";
        const CDBFieldType type(code);
        const hlx::CException e = dbFailure<14>([&] { type.string(); });
        expectRaised(e, message, "No such field type.", "CDBFieldType::string");
        // The member form reports the object it was called on. The static form below is given just
        // the code and has to fail with the same texts.
        EXPECT_EQ(e.object(), &type);
        EXPECT_EQ(e.file().rfind("class_a/oodb/CDBFieldType", 0), 0u) << e.file();
        expectRaised(dbFailure<14>([&] { CDBFieldType::string(code); }), message, "No such field type.",
                     "CDBFieldType::string");
    }
}

TEST(CDBFieldType, ParsingIsExact) {
    // Wrong case, blanks at either end and missing brackets all give 0 without raising. The proper
    // token for unknown gives 0 as well, so the value alone does not tell it from a bad text.
    for (const char* text : {"[__db_type_string__]", " [__DB_TYPE_STRING__]", "[__DB_TYPE_STRING__] ", "DB_TYPE_STRING",
                             "[__DB_TYPE_UNKNOWN__]", "", "[__DB_TYPE_WHATEVER__]"})
        EXPECT_EQ(CDBFieldType(std::string(text)).value(), 0) << text;
    EXPECT_EQ(CDBFieldType(std::string("[__DB_TYPE_ANY__]")).value(), 1);
}

TEST(CDBFieldType, DefaultIsUnknownAndOrdersFirst) {
    const CDBFieldType unknown;
    EXPECT_TRUE(unknown == 0);
    EXPECT_TRUE(unknown == CDBFieldType::TYPE_UNKNOWN);
    EXPECT_FALSE(unknown != 0);
    // The range includes 13, since comparing needs no token.
    for (int32_t code = 1; code <= 33; ++code) {
        EXPECT_LT(unknown, CDBFieldType(code));
        EXPECT_GT(CDBFieldType(code), unknown);
        EXPECT_TRUE(unknown != code);
    }
    EXPECT_LE(CDBFieldType(8), CDBFieldType(8));
    EXPECT_GE(CDBFieldType(9), CDBFieldType(8));
    EXPECT_NE(CDBFieldType(9), CDBFieldType(8));
}

TEST(isTypeToken, ShapeOnly) {
    const std::string prefix = "[__DB_TYPE_";
    // Just the two ends are looked at, so a name that no type has still passes.
    EXPECT_TRUE(isTypeToken(prefix + "NOT_A_TYPE" + "__]"));
    // The shortest token shares an underscore: the prefix has 11 characters and ends in "_", and
    // adding "_]" completes the closing "__]" at 13 characters.
    EXPECT_TRUE(isTypeToken(prefix + "_]"));
    EXPECT_EQ((prefix + "_]").size(), 13u);
    // Every text here breaks one end of the shape. For example, prefix + "]" ends in "E_]", one
    // underscore short of the closing part.
    for (const std::string& text : {std::string(), std::string("[__") + "__]", std::string("[__DB_TYPE_STRING"),
                                    std::string("[__DB_TYPE_STRING__] "), prefix, prefix + "]", prefix + "__",
                                    std::string("[__DB_TYPE_STRING__")})
        EXPECT_FALSE(isTypeToken(text)) << text;
    EXPECT_EQ(TYPE_TOKEN_PREFIX(), prefix);
    EXPECT_EQ(TYPE_TOKEN_OPEN(), "[__");
    EXPECT_EQ(TYPE_TOKEN_CLOSE(), "__]");
}

TEST(CDBTypeStringMap, ColumnNamesIgnoreCase) {
    hlx::CStringMap exact;
    exact["KCLASS"] = DB_TYPE_STRING();
    exact["OID"] = DB_TYPE_LONG();
    // The source map has to compare letter case, or the lowercase lookups below would prove
    // nothing about the conversion.
    ASSERT_FALSE(exact.exists("kclass"));

    CDBTypeStringMap declared;
    declared["KCLASS"] = DB_TYPE_STRING();
    const CDBTypeStringMap copied(exact);
    const CDBTypeStringMap copiedAgain(copied);
    CDBTypeStringMap assigned;
    assigned["MOD_TIME"] = DB_TYPE_TIME_STAMP();
    // Assignment replaces the contents, so MOD_TIME goes and two entries remain, yet the target
    // keeps ignoring case instead of taking over the source's rule.
    assigned = exact;
    const CDBTypeStringMap* const maps[] = {&declared, &copied, &copiedAgain, &assigned};
    for (const CDBTypeStringMap* map : maps) {
        EXPECT_TRUE(map->ignoresCase());
        EXPECT_EQ(map->get("kclass"), "[__DB_TYPE_STRING__]");
    }
    EXPECT_EQ(assigned.size(), 2u);
    EXPECT_FALSE(assigned.exists("MOD_TIME"));
    EXPECT_EQ(assigned.get("oid"), "[__DB_TYPE_LONG__]");
}
