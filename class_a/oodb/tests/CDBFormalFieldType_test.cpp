/*
 * Checks the readable names of field types in both directions: a name is matched exactly when
 * read, and a type number is turned back into its name when written. Both directions raise kind 14
 * on failure.
 */
#include "db_failure.h"
#include "oodb/CDBFormalFieldType.h"

#include <gtest/gtest.h>
#include <string>

using oodb_test::dbFailure;
using oodb_test::expectRaised;

namespace {
struct CFormalRow {
    const char* name;
    int32_t type;
};

// In the order a text is matched.
const CFormalRow kNames[] = {
    {"any", 1},
    {"time_stamp", 4},
    {"time", 5},
    {"date", 6},
    {"short", 7},
    {"long", 8},
    {"integer", 8},
    {"double", 11},
    {"float", 12},
    {"text_blob", 28},
    {"string", 14},
    {"numeric", 15},
    {"bool", 16},
    {"object", 17},
    {"unsigned_long", 18},
    {"unsigned_short", 19},
    {"hex_store", 20},
    {"domain_id", 21},
    {"domain_group_id", 33},
    {"access_rights", 22},
    {"access_id", 23},
    {"ip", 24},
    {"boot_proto", 25},
    {"expression", 26},
};

void expectUnknownName(const std::string& name) {
    // The braces matter: with parentheses the statement would declare a variable called name
    // instead of building a temporary from the text.
    expectRaised(dbFailure<14>([&] { CDBFormalFieldType{name}; }), "Cannot deserialize field type '" + name + "'.",
                 "No such field type.", "CDBFormalFieldType::_set");
}
} // namespace

TEST(CDBFormalFieldType, EveryNameReadsAsItsTypeAndWritesBack) {
    ASSERT_EQ(std::size(kNames), 24u);
    ASSERT_EQ(CDBFormalFieldType::names().size(), 24u);
    for (size_t i = 0; i < std::size(kNames); ++i) {
        const CFormalRow& row = kNames[i];
        SCOPED_TRACE(row.name);
        // Comparing by index also fixes the order of names(), not just its contents.
        EXPECT_EQ(CDBFormalFieldType::names()[i].name, row.name);
        const CDBFormalFieldType type{std::string(row.name)};
        EXPECT_EQ(type.value(), row.type);
        // long and integer both read as type 8, so writing cannot tell them apart and gives
        // "long,integer".
        EXPECT_EQ(type.string(), row.type == 8 ? "long,integer" : row.name);
        EXPECT_EQ(CDBFormalFieldType(row.type).string(), type.string());
    }
}

TEST(CDBFormalFieldType, OnlyExactNamesRead) {
    // The joined text written for type 8 is itself rejected, so that output cannot be read back.
    for (const char* name : {"long,integer", "Long", " long", "long ", "", "LONG", "binary_blob", "unknown"})
        expectUnknownName(name);
}

TEST(CDBFormalFieldType, TypesWithoutNameDoNotWrite) {
    for (const int32_t type : {0, 2, 3, 9, 10, 13, 27, 29, 30, 31, 32, 34, -1}) {
        SCOPED_TRACE(type);
        // Building from a number accepts any of these values; the failure comes later, when
        // string() is asked for a name.
        const CDBFormalFieldType formal(type);
        const hlx::CException e = dbFailure<14>([&] { formal.string(); });
        expectRaised(e, "Cannot serialize field type '" + std::to_string(type) + "'.", "No such field type.",
                     "CDBFormalFieldType::string");
        EXPECT_EQ(e.object(), &formal);
    }
}
