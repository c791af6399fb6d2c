/*
 * Checks how an adapter's parts are written into the three texts of a statement template: the SQL
 * text, the list of argument names and the list of argument types. Small helpers build adapters
 * with one part, two parts or none, and the tests pass them to a generator that replaces the
 * adapter's placeholder and stores the results in a CDBTagSpec. Further tests cover templates
 * without the placeholder, the way an adapter is saved to an info and rebuilt from it, and the
 * text form of a single part. The tests share no state, since each one builds its adapters,
 * generators and specs anew.
 */
#include "adapter_parts.h"
#include "oodb_persistence/testing/prst_failure.h"
#include "prst_generic/CPrecmplStmntGenerator.h"
#include "standard/CStringMap.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using prst_test::expectRaised;
using prst_test::partsOf;
using prst_test::partValues_t;
using prst_test::prstFailure;

namespace {

const char* const kUint32 = "[__DB_TYPE_UINT32__]";
const char* const kString = "[__DB_TYPE_STRING__]";

// The adapter receives the part as a raw pointer, and nothing in these tests deletes a part
// afterwards.
CPrecmplStmntAdapter accessAdapter() {
    return CPrecmplStmntAdapter("ACCESS_ID", new CPrecmplStmntAdapterPart("A", "ACCESS_ID", "ACCESS_ID", kUint32));
}

// The order of the two parts shows in the results: DOMAIN_ID comes before SRC_TABLE in the AND
// chain and in both lists. It is also their key order, so a rebuilt adapter compares equal.
CPrecmplStmntAdapter domainAdapter() {
    CPrecmplStmntAdapter adapter("DOMAIN_ID", new CPrecmplStmntAdapterPart("I", "DOMAIN_ID", "DOMAIN_ID", kUint32));
    adapter.addPart(new CPrecmplStmntAdapterPart("I", "SRC_TABLE", "SRC_TABLE", kString));
    return adapter;
}

// An adapter of the name without parts, as an info without part entries rebuilds it.
CPrecmplStmntAdapter emptyAdapter(const std::string& name) {
    CDBAdapterInfo info;
    // The name is stored under placeholder_templ both as the map key and as the key inside the
    // entry, which is the form adapterInfo() writes as well.
    info["placeholder_templ"].set("placeholder_templ", name);
    return CPrecmplStmntAdapter(info);
}

CPrecmplStmntAdapter rebuilt(const CPrecmplStmntAdapter& adapter) {
    // The caller owns the info that adapterInfo() returns, so it is held here and freed once the
    // new adapter is built.
    std::unique_ptr<CDBAdapterInfo> info(adapter.adapterInfo());
    return CPrecmplStmntAdapter(*info);
}

} // namespace

TEST(PrecmplStmntGenerator, ExpandsThePlaceholderOfEachText) {
    // The leading blank of the alias shows up as the second of two blanks in the result: one opens
    // every expansion and one belongs to " A", giving "  A.COL IN ( ?,? ) ".
    CPrecmplStmntAdapter blanks("P", new CPrecmplStmntAdapterPart(" A  ", "COL", "N  ", std::string(kUint32) + "  "));
    struct {
        const char* title;
        CPrecmplStmntAdapter adapter;
        int32_t count;
        std::string statement, names, types;
        std::string wantStatement, wantNames, wantTypes;
    } const cases[] = {
        {"two parts of three values", domainAdapter(), 3,
         "SELECT T.* FROM <<TABLE>> T WHERE <<DOMAIN_ID>> ORDER BY T.PK", "OID,<<DOMAIN_ID>>",
         "[__DB_TYPE_LONG__],<<DOMAIN_ID>>",
         "SELECT T.* FROM <<TABLE>> T WHERE  I.DOMAIN_ID IN ( ?,?,? ) AND I.SRC_TABLE IN ( ?,?,? )  ORDER BY T.PK",
         "OID,DOMAIN_ID_1,DOMAIN_ID_2,DOMAIN_ID_3,SRC_TABLE_1,SRC_TABLE_2,SRC_TABLE_3",
         "[__DB_TYPE_LONG__],[__DB_TYPE_UINT32__],[__DB_TYPE_UINT32__],[__DB_TYPE_UINT32__],"
         "[__DB_TYPE_STRING__],[__DB_TYPE_STRING__],[__DB_TYPE_STRING__]"},
        {"one value", accessAdapter(), 1, "<<ACCESS_ID>>", "<<ACCESS_ID>>", "<<ACCESS_ID>>", " A.ACCESS_ID IN ( ? ) ",
         "ACCESS_ID_1", kUint32},
        {"placeholder at the start and the end", accessAdapter(), 2, "<<ACCESS_ID>>X", "<<ACCESS_ID>>,NAME",
         "NAME,<<ACCESS_ID>>", " A.ACCESS_ID IN ( ?,? ) X", "ACCESS_ID_1,ACCESS_ID_2,NAME",
         "NAME,[__DB_TYPE_UINT32__],[__DB_TYPE_UINT32__]"},
        {"a second occurrence stays", accessAdapter(), 1, "X <<ACCESS_ID>> OR <<ACCESS_ID>>",
         "<<ACCESS_ID>>,<<ACCESS_ID>>", "<<ACCESS_ID>><<ACCESS_ID>>", "X  A.ACCESS_ID IN ( ? )  OR <<ACCESS_ID>>",
         "ACCESS_ID_1,<<ACCESS_ID>>", "[__DB_TYPE_UINT32__]<<ACCESS_ID>>"},
        {"trailing blanks of alias, name and type go, leading ones stay", std::move(blanks), 2, "<<P>>", "<<P>>",
         "<<P>>", "  A.COL IN ( ?,? ) ", "N_1,N_2", "[__DB_TYPE_UINT32__],[__DB_TYPE_UINT32__]"},
        {"an adapter without parts", emptyAdapter("P"), 2, "a<<P>>b", "X,<<P>>", "<<P>>,Y", "a  b", "X,", ",Y"},
    };
    // The count is the number of values per part, not in total. With two parts and a count of 3
    // the statement gets two IN lists of three question marks, and the name and type lists get six
    // entries each, numbered from 1 within a part.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const CPrecmplStmntGenerator generator(c.adapter, "stmt", c.statement, c.names, c.types);
        const CPrecmplPerformanceStmntGen performance(c.adapter, "stmt", c.statement, c.names, c.types);
        // Both generator classes must give the same texts. The cast gives the two pointers one
        // type, without which the braced list would not compile.
        for (const CPrecmplStmntGenerator* g : {&generator, static_cast<const CPrecmplStmntGenerator*>(&performance)}) {
            CDBTagSpec spec;
            // Name and cursor number are set beforehand to show that generate() leaves them as
            // they were.
            spec.setName("stmt");
            spec.setCursorNumber(40);
            g->generate(c.count, spec);
            EXPECT_EQ(spec.statement(), c.wantStatement);
            EXPECT_EQ(spec.argNames(), c.wantNames);
            EXPECT_EQ(spec.argTypes(), c.wantTypes);
            EXPECT_EQ(spec.name(), "stmt");
            EXPECT_EQ(spec.cursorNumber(), 40);
        }
        // The generator keeps its template: a second count starts from it again.
        CDBTagSpec again;
        // Had the first call replaced the placeholder in the stored template, this one would find
        // nothing to expand and raise the failure tested below.
        generator.generate(c.count, again);
        EXPECT_EQ(again.statement(), c.wantStatement);
    }
}

// generate() handles the statement, then the names, then the types, and stores each result before
// it starts on the next. A failure therefore leaves the earlier texts expanded and the later ones
// untouched: a bad type list comes after a new statement and new names.
TEST(PrecmplStmntGenerator, TextsWithoutThePlaceholderFail) {
    const std::string names = "OID,<<DOMAIN_ID>>";
    const std::string types = "[__DB_TYPE_LONG__],<<DOMAIN_ID>>";
    const std::string statement = "SELECT T.* FROM <<TABLE>> T WHERE <<DOMAIN_ID>>";
    const std::string wanted = "SELECT T.* FROM <<TABLE>> T WHERE  I.DOMAIN_ID IN ( ? ) AND I.SRC_TABLE IN ( ? ) ";
    struct {
        const char* title;
        std::string statement, names, types;
        std::string message, reason, where;
        // What the spec holds after the failure.
        std::string specStatement, specNames;
    } const cases[] = {
        {"the statement text first, before the lists are touched", "SELECT T.* FROM <<TABLE>> T WHERE <<DOMAIN>>",
         "OID", "[__DB_TYPE_LONG__]",
         "Unable to find placeholder '<<DOMAIN_ID>>' in sql statement template 'SELECT T.* FROM <<TABLE>> T WHERE "
         "<<DOMAIN>>'.",
         "Placeholder/SQL statement mismatch.", "CPrecmplStmntGenerator::_createPlaceholders", "old", "old"},
        {"the name list", statement, "OID,<<DOMAIN_ID >>", types,
         "Unable to find template '<<DOMAIN_ID>>' in column name list 'OID,<<DOMAIN_ID >>'.",
         "No template for requested name.", "CPrecmplStmntGenerator::_createArgNames", wanted, "old"},
        {"the type list", statement, names, "[__DB_TYPE_LONG__],<<domain_id>>",
         "Unable to find '<<DOMAIN_ID>>' template in type list '[__DB_TYPE_LONG__],<<domain_id>>'.",
         "No template for requested type.", "CPrecmplStmntGenerator::_createArgTypes", wanted,
         "OID,DOMAIN_ID_1,SRC_TABLE_1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const CPrecmplStmntGenerator generator(domainAdapter(), "stmt", c.statement, c.names, c.types);
        CDBTagSpec spec;
        // The value "old" tells a text that was never written from one that was replaced.
        spec.setStatement("old");
        spec.setArgNames("old");
        spec.setArgTypes("old");
        expectRaised(prstFailure<14>([&] { generator.generate(1, spec); }), c.message, c.reason, c.where,
                     "prst_generic");
        EXPECT_EQ(spec.statement(), c.specStatement);
        EXPECT_EQ(spec.argNames(), c.specNames);
        // The type list is the last step, so it keeps its old value in all three cases.
        EXPECT_EQ(spec.argTypes(), "old");
    }
}

TEST(PrecmplStmntAdapter, InfoRebuildsTheAdapter) {
    for (const CPrecmplStmntAdapter& adapter : {accessAdapter(), domainAdapter()}) {
        SCOPED_TRACE(adapter.name());
        std::unique_ptr<CDBAdapterInfo> info(adapter.adapterInfo());
        EXPECT_EQ(info->at("placeholder_templ").string(), "placeholder_templ=" + adapter.name() + "\n");
        // One entry for the name and one for each part, so the two-part adapter gives three.
        EXPECT_EQ(info->size(), partsOf(adapter).size() + 1);
        const CPrecmplStmntAdapter copy(*info);
        EXPECT_EQ(copy.name(), adapter.name());
        EXPECT_EQ(partsOf(copy), partsOf(adapter));
        const CPrecmplStmntAdapter copied(adapter);
        EXPECT_EQ(copied.name(), adapter.name());
        EXPECT_EQ(partsOf(copied), partsOf(adapter));
    }

    // Parts come back in key order, and parts of one alias and column collapse into the later one.
    CPrecmplStmntAdapter unordered("P", new CPrecmplStmntAdapterPart("Z", "C", "Z1", kUint32));
    unordered.addPart(new CPrecmplStmntAdapterPart("A", "C", "A1", kUint32));
    unordered.addPart(new CPrecmplStmntAdapterPart("Z", "C", "Z2", kString));
    // The later part replaces the earlier one as a whole: Z2 brings its string type along, and
    // nothing of Z1 remains.
    EXPECT_EQ(partsOf(rebuilt(unordered)), (partValues_t{{"A", "C", "A1", kUint32}, {"Z", "C", "Z2", kString}}));

    // An info without its name entry gives the empty name.
    std::unique_ptr<CDBAdapterInfo> info(domainAdapter().adapterInfo());
    info->erase("placeholder_templ");
    const CPrecmplStmntAdapter nameless(*info);
    EXPECT_EQ(nameless.name(), "");
    // The parts do not depend on the name entry and come back complete without it.
    EXPECT_EQ(partsOf(nameless), partsOf(domainAdapter()));
}

TEST(PrecmplStmntAdapterPart, TextForm) {
    const CPrecmplStmntAdapterPart part("I", "SRC_TABLE", "SRC_TABLE", kString);
    const hlx::CStringMap values(part.string());
    EXPECT_EQ(values.size(), 4u);
    EXPECT_EQ(values.get("table_alias"), "I");
    EXPECT_EQ(values.get("column_name"), "SRC_TABLE");
    EXPECT_EQ(values.get("name_templ"), "SRC_TABLE");
    EXPECT_EQ(values.get("type_templ"), kString);
    // The text has one key=value line per field, sorted by key, with a line end after the last one
    // too.
    EXPECT_EQ(part.string(),
              "column_name=SRC_TABLE\nname_templ=SRC_TABLE\ntable_alias=I\ntype_templ=[__DB_TYPE_STRING__]\n");

    struct {
        const char* text;
        std::array<std::string, 4> want;
    } const cases[] = {
        {"column_name=ADDR\n", {"I", "ADDR", "SRC_TABLE", kString}},
        {"column_name=\ntable_alias=\n", {"I", "SRC_TABLE", "SRC_TABLE", kString}},
        {"name_templ=N\ntype_templ=T\nother=x\n", {"I", "SRC_TABLE", "N", "T"}},
    };
    // fromString() changes just the fields whose key is present with a value. An empty value, as
    // in "column_name=", keeps the old one, and an unknown key such as "other" is ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from a fresh copy, so a change made by one case cannot reach the next.
        CPrecmplStmntAdapterPart changed(part);
        changed.fromString(c.text);
        EXPECT_EQ((std::array<std::string, 4>{changed.tableAlias(), changed.columnName(), changed.nameTempl(),
                                              changed.typeTempl()}),
                  c.want);
    }
}
