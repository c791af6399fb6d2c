/*
 * Checks case conversion of single texts and of whole key maps. Both work on ASCII letters alone,
 * and map conversion must also settle what happens when two keys become equal.
 */
#include "oodb/CDBCaseConverter.h"

#include <gtest/gtest.h>
#include <string>

TEST(CDBCaseConverter, Texts) {
    const CDBCaseConverter converter;
    const std::string upper = converter.toUpper("select * from t where di.domain_id = 7 and Di.Domain_Id > 0");
    EXPECT_EQ(upper, "SELECT * FROM T WHERE DI.DOMAIN_ID = 7 AND DI.DOMAIN_ID > 0");
    EXPECT_NE(upper.find("DI.DOMAIN_ID"), std::string::npos);

    // Bytes above 127 pass through unchanged, whether they form valid UTF-8 or not, so no
    // multi-byte character is torn.
    EXPECT_EQ(converter.toUpper("caf\xc3\xa9 \xe9\xff"), "CAF\xc3\xa9 \xe9\xff");
    EXPECT_EQ(converter.toLower("CAF\xc3\x89 \xc9"), "caf\xc3\x89 \xc9");
    EXPECT_EQ(converter.toLower("AZaz09_[@`{"), "azaz09_[@`{");
    EXPECT_EQ(converter.toUpper("AZaz09_[@`{"), "AZAZ09_[@`{");

    // Conversion ends at the first zero byte, even one the mapping function itself returns, as in
    // the last check here.
    EXPECT_EQ(converter.toLower(std::string("A\0BC", 4)), "a");
    EXPECT_EQ(converter.toUpper(std::string("\0x", 2)), "");
    EXPECT_EQ(converter.toUpper(""), "");
    EXPECT_EQ(converter.transform("a-b", [](char c) { return c == '-' ? '\0' : c; }), "a");
}

TEST(CDBCaseConverter, Keys) {
    const CDBCaseConverter converter;
    hlx::CStringMap source;
    source["Name"] = "first";
    source["NAME"] = "second";
    source["oid"] = "[__DB_TYPE_LONG__]";

    const CDBTypeStringMap upper = converter.upperKeys(source);
    // Three keys become two, since "Name" and "NAME" fold together.
    EXPECT_EQ(upper.size(), 2u);
    // "NAME" sorts before "Name", so "Name" is the later key.
    EXPECT_EQ(upper.get("NAME"), "first");
    EXPECT_EQ(upper.begin()->first, "NAME");
    EXPECT_EQ(upper.get("OID"), "[__DB_TYPE_LONG__]");
    EXPECT_TRUE(upper.ignoresCase());

    const CDBTypeStringMap lower = converter.lowerKeys(source);
    EXPECT_EQ(lower.size(), 2u);
    EXPECT_EQ(lower.begin()->first, "name");
    EXPECT_EQ(lower.get("name"), "first");

    EXPECT_TRUE(converter.upperKeys(hlx::CStringMap()).empty());
    EXPECT_TRUE(converter.lowerKeys(hlx::CStringMap()).empty());

    // The in-place form merges keys the same way, but the map goes on telling upper from lower
    // case.
    converter.lowerKeysInPlace(source);
    EXPECT_FALSE(source.ignoresCase());
    EXPECT_EQ(source.string(), "name=first\noid=[__DB_TYPE_LONG__]\n");
}
