/*
 * Pins the SQL templates, names, placeholders and type texts that the database layer hands out
 * through accessor functions. Expected values are written out again here, so a change to any
 * listed constant has to be made in both places. Two further tests cover the first use of these
 * values by several threads at once and the reading of sort orders.
 */
#include "oodb/CDBConstants.h"
#include "oodb/CDBFieldType.h"
#include "oodb/CDBFormalFieldType.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {
// Type lists carry one bracketed token for each parameter, joined by commas without a space.
const char* const L = "[__DB_TYPE_LONG__]";
const char* const LL = "[__DB_TYPE_LONG__],[__DB_TYPE_LONG__]";
const char* const S = "[__DB_TYPE_STRING__]";

// One expected template: its name, SQL text, key names, parameter types and cursor number, with
// the accessor that returns its name.
struct CTemplateRow {
    const char* name;
    const char* text;
    const char* keys;
    const char* types;
    // Templates may share a number: the single-row select and the two SHORT statements all use 2,
    // while SELECT_FOR_CURSOR and the two LONG statements use 3. The inserts, the cursorless
    // update and delete, and the generator call have -1.
    int32_t cursor;
    // The accessor yields the template's name, the key to look it up by, and not its SQL.
    const std::string& (*accessor)();
};

// Keys and types follow the question marks in the text. One mark takes one key name and one LONG,
// as in "PK = ?"; a range takes PK_LOW,PK_HIGH and two LONGs, low bound first. A text without
// marks still carries NO_KEY_DEFINED and the STRING token instead of empty strings.
const CTemplateRow kTemplates[] = {
    {"SELECT_LARGEST_PRIMARY_KEY", "SELECT MAX(ALL PK) FROM <<TABLE>>", "NO_KEY_DEFINED", S, 1,
     SELECT_LARGEST_PRIMARY_KEY},
    {"SELECT_SINGLE_FOR_CURSOR", "SELECT * FROM <<TABLE>> WHERE (PK = ?) FOR UPDATE OF", "PK", L, 2,
     SELECT_SINGLE_FOR_CURSOR},
    {"UPDATE_SHORT_USING_CURSOR", "UPDATE <<TABLE>> SET <<FIELDS>> WHERE CURRENT OF", "NO_KEY_DEFINED", S, 2,
     UPDATE_SHORT_USING_CURSOR},
    {"DELETE_SHORT_USING_CURSOR", "DELETE FROM <<TABLE>> WHERE CURRENT OF", "NO_KEY_DEFINED", S, 2,
     DELETE_SHORT_USING_CURSOR},
    {"SELECT_FOR_CURSOR", "SELECT * FROM <<TABLE>> WHERE (PK >= ? AND PK <= ?) ORDER BY PK ASC FOR UPDATE OF",
     "PK_LOW,PK_HIGH", LL, 3, SELECT_FOR_CURSOR},
    {"UPDATE_LONG_USING_CURSOR", "UPDATE <<TABLE>> SET <<FIELDS>> WHERE CURRENT OF", "NO_KEY_DEFINED", S, 3,
     UPDATE_LONG_USING_CURSOR},
    {"DELETE_LONG_USING_CURSOR", "DELETE FROM <<TABLE>> WHERE CURRENT OF", "NO_KEY_DEFINED", S, 3,
     DELETE_LONG_USING_CURSOR},
    {"FAST_SELECT_FWD_PK_RANGE", "SELECT * FROM <<TABLE>> WHERE (PK >= ? AND PK <= ?) ORDER BY PK ASC",
     "PK_LOW,PK_HIGH", LL, 4, FAST_SELECT_FWD_PK_RANGE},
    {"FAST_SELECT_BWD_PK_RANGE", "SELECT * FROM <<TABLE>> WHERE (PK >= ? AND PK <= ?) ORDER BY PK DESC",
     "PK_LOW,PK_HIGH", LL, 5, FAST_SELECT_BWD_PK_RANGE},
    {"FAST_SELECT_PK", "SELECT * FROM <<TABLE>> WHERE (PK = ?)", "PK", L, 6, FAST_SELECT_PK},
    {"FAST_SELECT_PK_LT", "SELECT * FROM <<TABLE>> WHERE (PK < ?) ORDER BY PK DESC", "PK", L, 7, FAST_SELECT_PK_LT},
    {"FAST_SELECT_PK_GT", "SELECT * FROM <<TABLE>> WHERE (PK > ?) ORDER BY PK ASC", "PK", L, 8, FAST_SELECT_PK_GT},
    {"SELECT_WITH_PRIMARY_KEY", "SELECT * FROM <<TABLE>> WHERE PK = ?", "PK", L, 9, SELECT_WITH_PRIMARY_KEY},
    {"SELECT_PK_RANGE", "SELECT * FROM <<TABLE>> WHERE (PK >= ? AND PK <= ?) ORDER BY PK ASC", "PK_LOW,PK_HIGH", LL, 10,
     SELECT_PK_RANGE},
    {"SELECT_PK_LOWER_BOUND", "SELECT * FROM <<TABLE>> WHERE PK = (SELECT MIN(PK) FROM <<TABLE>>)", "NO_KEY_DEFINED", S,
     11, SELECT_PK_LOWER_BOUND},
    {"SELECT_PK_UPPER_BOUND", "SELECT * FROM <<TABLE>> WHERE PK = (SELECT MAX(PK) FROM <<TABLE>>)", "NO_KEY_DEFINED", S,
     12, SELECT_PK_UPPER_BOUND},
    {"NEXT_PK_FROM_GENERATOR",
     "SELECT NEXT VALUE FOR <<TABLE>> FROM RDB$GENERATORS WHERE (RDB$GENERATOR_NAME = '<<UPPER_TABLE>>')",
     "NO_KEY_DEFINED", S, 14, NEXT_PK_FROM_GENERATOR},
    {"INSERT_WITH_PRIMARY_KEY", "INSERT INTO <<TABLE>> (PK) VALUES (?)", "PK", L, -1, INSERT_WITH_PRIMARY_KEY},
    {"INSERT_ALL_FIELDS", "INSERT INTO <<TABLE>> (<<FIELD_NAMES>>) VALUES (<<FIELD_VALUES>>)", "NO_KEY_DEFINED", S, -1,
     INSERT_ALL_FIELDS},
    {"UPDATE_WITHOUT_CURSOR", "UPDATE <<TABLE>> SET <<FIELDS>> WHERE PK = ?", "PK", L, -1, UPDATE_WITHOUT_CURSOR},
    {"DELETE_WITHOUT_CURSOR", "DELETE FROM <<TABLE>> WHERE PK = ?", "PK", L, -1, DELETE_WITHOUT_CURSOR},
    {"SET_PK_GENERATOR_VALUE", "EXECUTE PROCEDURE SET_GENERATOR('<<UPPER_TABLE>>',?)", "SET_GEN_VALUE", L, -1,
     SET_PK_GENERATOR_VALUE},
};
} // namespace

TEST(CDBConstants, DefaultStatementTemplates) {
    const std::vector<CDBStatementTemplate>& templates = DEFAULT_STATEMENT_TEMPLATES();
    // Equal sizes, with each distinct name below found, rule out extra templates as well as lost
    // ones. A new template therefore needs a row in the table above.
    ASSERT_EQ(templates.size(), std::size(kTemplates));
    for (const CTemplateRow& row : kTemplates) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.accessor(), row.name);
        // The search goes by name, so this test does not depend on the order of the templates.
        const auto found = std::find_if(templates.begin(), templates.end(),
                                        [&](const CDBStatementTemplate& t) { return t.name == row.name; });
        // This must stop the test, because the checks after it dereference the iterator.
        ASSERT_NE(found, templates.end());
        EXPECT_EQ(found->text, row.text);
        EXPECT_EQ(found->keys, row.keys);
        EXPECT_EQ(found->types, row.types);
        EXPECT_EQ(found->cursor, row.cursor);
    }
}

TEST(CDBConstants, SqlFunctionResultTypes) {
    // The expected map is parsed from name=value lines, and both sides are compared as rendered
    // text, so an added, missing or altered entry shows up.
    const CDBTypeStringMap expected(hlx::CStringMap("MAX=[__DB_TYPE_ANY_NUMERIC__]\n"
                                                    "MIN=[__DB_TYPE_ANY_NUMERIC__]\n"
                                                    "AVG=[__DB_TYPE_ANY_NUMERIC__]\n"
                                                    "COUNT=[__DB_TYPE_NUMERIC__]\n"
                                                    "SUM=[__DB_TYPE_ANY__]\n"
                                                    "UTC_TIME=[__DB_TYPE_NUMERIC__]\n"
                                                    "GEN_ID=[__DB_TYPE_INT64__]\n"
                                                    "START_VALUE=[__DB_TYPE_LONG__]\n"));
    EXPECT_EQ(SQL_FUNCTION_TYPES().string(), expected.string());
    // Lookup ignores case: "count" finds the entry stored as COUNT.
    EXPECT_EQ(SQL_FUNCTION_TYPES().get("count"), "[__DB_TYPE_NUMERIC__]");
}

TEST(CDBConstants, NamesPlaceholdersAndTypeLists) {
    // The table holds function pointers, so each constant is fetched in the loop below.
    // SELECT_PK_GT_EQ is a template name, while SELECT_PK_GT_EQ_STATEMENT is the SQL. The schema
    // version UPDATE and INSERT texts end where the number goes, so whoever uses them must append
    // it, plus the closing parenthesis for the INSERT.
    const std::pair<const std::string& (*)(), const char*> constants[] = {
        {PRIMARY_KEY_NAME, "PK"},
        {PK_LOW_NAME, "PK_LOW"},
        {PK_HIGH_NAME, "PK_HIGH"},
        {PK_RANGE_NAMES, "PK_LOW,PK_HIGH"},
        {NO_KEY_DEFINED, "NO_KEY_DEFINED"},
        {SET_GEN_VALUE_NAME, "SET_GEN_VALUE"},
        {DOMAIN_ID_ALIAS, "DI"},
        {PRIMARY_INDEX_TAG, "TAG_PRIM"},
        {TABLE_PLACEHOLDER, "<<TABLE>>"},
        {UPPER_TABLE_PLACEHOLDER, "<<UPPER_TABLE>>"},
        {FIELDS_PLACEHOLDER, "<<FIELDS>>"},
        {FIELD_NAMES_PLACEHOLDER, "<<FIELD_NAMES>>"},
        {FIELD_VALUES_PLACEHOLDER, "<<FIELD_VALUES>>"},
        {CONSTRAINTS_PLACEHOLDER, "<<CONSTRAINTS>>"},
        {PRIMARY_KEYS_PLACEHOLDER, "<<PRIMARY_KEYS>>"},
        {KEY_PARAMETER_TYPE, L},
        {LONG_PARAMETER_TYPES, L},
        {RANGE_PARAMETER_TYPES, LL},
        {STRING_PARAMETER_TYPES, S},
        {DBF_SUFFIX, ".dbf"},
        {MDX_SUFFIX, ".mdx"},
        {SELECTED_TAG_SORT, "selected_tag_sort"},
        {SORT_ASCENDING, "asc"},
        {SELECT_PK_GT_EQ, "SELECT_PK_GT_EQ"},
        {SELECT_PK_GT_EQ_STATEMENT, "SELECT * FROM <<TABLE>> WHERE PK >= ? ORDER BY PK ASC"},
        {ADD_PRIMARY_KEY_STATEMENT,
         "ALTER TABLE <<TABLE>> ADD CONSTRAINT <<CONSTRAINTS>> PRIMARY KEY (<<PRIMARY_KEYS>>)"},
        {SELECT_SCHEMA_VERSION, "SELECT * FROM SCHEMA_VERSION"},
        {UPDATE_SCHEMA_VERSION, "UPDATE SCHEMA_VERSION T SET T.NUMBER = "},
        {INSERT_SCHEMA_VERSION, "INSERT INTO SCHEMA_VERSION (NUMBER) VALUES ("},
        {FIREBIRD_BACKEND_NAME, "Firebird_DB"},
        {CODEBASE_BACKEND_NAME, "Codebase DB"},
        {FIREBIRD_FILE_SUFFIX, ".fdb"},
        {FIREBIRD_CURSOR_NAME, "FB_CURSOR"},
    };
    for (const auto& [accessor, value] : constants)
        EXPECT_EQ(accessor(), value);

    // Compared as one list, so the order here must match the expected one. FB_VARCHAR and
    // FB_VARYING share the text VARCHAR(80).
    const std::vector<std::string> words = {
        FB_NUMERIC(), FB_VARCHAR(),   FB_TEXT_BLOB(),   FB_FLOAT(),           FB_DOUBLE_PRECISION(),
        FB_CHAR(),    FB_VARYING(),   FB_INTEGER(),     FB_SMALLINT(),        FB_TIME(),
        FB_DATE(),    FB_TIMESTAMP(), FB_BINARY_BLOB(), FB_UNKNOWN_SQL_TYPE()};
    EXPECT_EQ(words,
              (std::vector<std::string>{"NUMERIC", "VARCHAR(80)", "BLOB sub_type 1 segment size 1", "FLOAT",
                                        "DOUBLE PRECISION", "CHAR(256)", "VARCHAR(80)", "INTEGER", "SMALLINT", "TIME",
                                        "DATE", "TIMESTAMP", "BLOB sub_type 0 segment size 10", "UNKNOWN SQL TYPE"}));

    // Result columns are found by these aliases, so both queries must name all four; the rest of
    // the SQL is left free to change.
    for (const std::string* query : {&SELECT_FOREIGN_KEY_CONSTRAINTS(), &SELECT_FOREIGN_KEY_DOMAINS()})
        for (const char* column : {"SRC_FIELD", "SRC_TABLE", "DEST_FIELD", "DEST_TABLE"})
            EXPECT_NE(query->find(std::string("AS ") + column), std::string::npos) << column;
    EXPECT_NE(SELECT_FOREIGN_KEY_DOMAINS().find("'HLX_FOREIGN_KEY'"), std::string::npos);
}

// Alone in its process under CTest, so these calls are the first.
TEST(CDBConstants, FirstUseFromEightThreadsAtOnce) {
    constexpr int kThreads = 8;
    // Holds addresses and not copies, because a constant built twice would have equal text but a
    // different address.
    struct CSeen {
        const std::string* token;
        const std::string* text;
        const std::string* formal;
    };
    // Sized before any thread starts, so each thread writes its own element and the vector never
    // reallocates under them; no lock is needed.
    std::vector<CSeen> seen(kThreads);
    // The count must equal the number of threads, or those waiting would never be released.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // The last thread to arrive releases the others, which makes the first calls collide
            // as closely as possible.
            start.arrive_and_wait();
            seen[i] = {&DB_TYPE_TIME_STAMP(), &DEFAULT_STATEMENT_TEMPLATES().front().text,
                       &CDBFormalFieldType::names().front().name};
        });
    // Joining makes the threads' writes visible here before they are read.
    for (std::thread& thread : threads)
        thread.join();
    for (const CSeen& s : seen) {
        EXPECT_EQ(s.token, seen[0].token);
        EXPECT_EQ(s.text, seen[0].text);
        EXPECT_EQ(s.formal, seen[0].formal);
    }
    EXPECT_EQ(*seen[0].token, "[__DB_TYPE_TIME_STAMP__]");
    // This also fixes which template comes first in the list.
    EXPECT_EQ(*seen[0].text, "SELECT MAX(ALL PK) FROM <<TABLE>>");
    EXPECT_EQ(*seen[0].formal, "any");
}

// The console accepts "sort_order=ASC"; a back end must not list those rows backwards.
TEST(CDBConstants, OnlyTheEmptySortOrderAndAscInAnyCaseAscend) {
    // The whole word has to match: a leading space or a longer word such as "ascending" counts as
    // descending, and so does an unknown word like "up".
    const struct {
        const char* order;
        bool ascending;
    } cases[] = {{"", true},     {"asc", true},   {"ASC", true}, {"aSc", true},       {"desc", false},
                 {"DESC", false}, {" asc", false}, {"up", false}, {"ascending", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isAscendingSortOrder(c.order), c.ascending) << "'" << c.order << "'";
}
