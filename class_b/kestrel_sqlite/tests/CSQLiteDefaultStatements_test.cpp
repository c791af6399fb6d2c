/*
 * Opens the default statements on real tables through the facade and checks their row order,
 * paging and refusals. A statement's holder is put together from three sources: the text, keys and
 * cursor number in DEFAULT_STATEMENT_TEMPLATES, the numbers in builderNumbers, and the serial that
 * serialOf derives from a name's place in numberedNames. The first test replays the whole build
 * table by table. The DefaultSet fixture opens each template on three tables before its tests run,
 * after which fast and fastKeys start a statement and nextKeys goes on from the latest one started
 * on that table.
 */
#include "sqlite_statement_test.h"

#include "kestrel_sqlite/CSQLiteSchema.h"
#include "oodb/CDBLargeBlobMap.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBTypeStringMap.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

using sqlite_test::keysOf;
using sqlite_test::Statements;

namespace {
// The numbers that the builder stores with each default statement: cursor clause, statement type,
// transaction kind.
const std::map<std::string, std::tuple<int32_t, int32_t, int32_t>>& builderNumbers() {
    // The map is read with at(), which throws for a name it lacks, so a template used by these
    // tests needs a row here as well. SELECT_FOR_CURSOR, for example, has cursor clause 0,
    // statement type 2 and transaction kind 3.
    static const std::map<std::string, std::tuple<int32_t, int32_t, int32_t>> numbers = {
        {"FAST_SELECT_FWD_PK_RANGE", {3, 2, 4}},   {"FAST_SELECT_BWD_PK_RANGE", {3, 2, 4}},
        {"FAST_SELECT_PK", {3, 2, 4}},             {"FAST_SELECT_PK_LT", {3, 2, 4}},
        {"FAST_SELECT_PK_GT", {3, 2, 4}},          {"SELECT_WITH_PRIMARY_KEY", {3, 2, 4}},
        {"SELECT_PK_RANGE", {3, 2, 4}},            {"SELECT_PK_LOWER_BOUND", {3, 2, 4}},
        {"SELECT_PK_UPPER_BOUND", {3, 2, 4}},      {"SELECT_FOR_CURSOR", {0, 2, 3}},
        {"SELECT_SINGLE_FOR_CURSOR", {0, 2, 3}},   {"UPDATE_SHORT_USING_CURSOR", {1, 0, 3}},
        {"UPDATE_LONG_USING_CURSOR", {1, 0, 3}},   {"DELETE_SHORT_USING_CURSOR", {1, 3, 3}},
        {"DELETE_LONG_USING_CURSOR", {1, 3, 3}},   {"INSERT_WITH_PRIMARY_KEY", {2, 0, 3}},
        {"INSERT_ALL_FIELDS", {2, 0, 3}},          {"UPDATE_WITHOUT_CURSOR", {2, 0, 3}},
        {"SET_PK_GENERATOR_VALUE", {2, 0, 3}},     {"DELETE_WITHOUT_CURSOR", {2, 0, 4}},
        {"SELECT_LARGEST_PRIMARY_KEY", {3, 1, 0}}, {"NEXT_PK_FROM_GENERATOR", {3, 2, 3}},
    };
    return numbers;
}

// The holder of a default statement as the default proxy builds it, with the Firebird text.
CDBTagSpecs defaultSpecs(const std::string& name, int32_t serial, int32_t tableNumber) {
    for (const CDBStatementTemplate& known : DEFAULT_STATEMENT_TEMPLATES()) {
        if (known.name != name)
            continue;
        // The binding follows the tuple's order, clause before type, while the setters below are
        // called in another order. DELETE_SHORT_USING_CURSOR gives clause 1, type 3 and kind 3;
        // swapping the first two names would turn that into clause 3 and type 1 without a compile
        // error.
        const auto [clause, type, kind] = builderNumbers().at(name);
        CDBTagSpecs specs(name, serial);
        CDBTagSpec spec;
        spec.setStatementType(type);
        spec.setCursorClause(clause);
        spec.setArgNames(known.keys);
        spec.setArgTypes(known.types);
        spec.setStatement(known.text);
        spec.setTransactionKind(kind);
        spec.setCursorNumber(known.cursor);
        spec.setTableNumber(tableNumber);
        spec.setName(name);
        // The holder carries a single entry, filed under the statement's own name.
        specs.insert(name, spec);
        return specs;
    }
    // An unknown name marks the running test as failed but doesn't stop it: the caller gets an
    // empty holder and carries on.
    ADD_FAILURE() << "no default statement " << name;
    return CDBTagSpecs();
}

// The serials of the default set, in the order the builder numbers the holders (9 is skipped).
const std::vector<std::string>& numberedNames() {
    // A name's index plus one is its serial. The blank entry holds index 8, so that
    // SELECT_LARGEST_PRIMARY_KEY gets 10; removing it would shift each later serial down by one.
    // SELECT_PK_RANGE isn't listed, although builderNumbers has it.
    static const std::vector<std::string> names = {
        "FAST_SELECT_FWD_PK_RANGE", "FAST_SELECT_BWD_PK_RANGE",   "FAST_SELECT_PK",
        "FAST_SELECT_PK_LT",        "FAST_SELECT_PK_GT",          "SELECT_FOR_CURSOR",
        "SELECT_SINGLE_FOR_CURSOR", "SELECT_WITH_PRIMARY_KEY",    "",
        "SELECT_LARGEST_PRIMARY_KEY", "UPDATE_SHORT_USING_CURSOR", "DELETE_SHORT_USING_CURSOR",
        "UPDATE_LONG_USING_CURSOR", "DELETE_LONG_USING_CURSOR",   "INSERT_WITH_PRIMARY_KEY",
        "UPDATE_WITHOUT_CURSOR",    "DELETE_WITHOUT_CURSOR",      "INSERT_ALL_FIELDS",
        "SELECT_PK_LOWER_BOUND",    "SELECT_PK_UPPER_BOUND",      "NEXT_PK_FROM_GENERATOR",
        "SET_PK_GENERATOR_VALUE",
    };
    return names;
}

// Finds the serial by linear search: UPDATE_SHORT_USING_CURSOR stands at index 10 and gets 11. A
// name outside the list gets 0, which is what DefaultSet opens SELECT_PK_RANGE with.
int32_t serialOf(const std::string& name) {
    for (size_t at = 0; at < numberedNames().size(); ++at)
        if (numberedNames()[at] == name)
            return static_cast<int32_t>(at) + 1;
    return 0;
}
} // namespace

// The default proxy's build with statement mode 512, call for call, then the statements it opens on
// first use, on every table of the schema.
TEST_F(Statements, TheDefaultSetOpensOnEveryTable) {
    // The statements the build opens, in its order, and those it registers for their first use.
    const std::vector<std::string> atBuild = {
        "SELECT_WITH_PRIMARY_KEY",  "SELECT_LARGEST_PRIMARY_KEY", "SELECT_FOR_CURSOR",
        "SELECT_SINGLE_FOR_CURSOR", "UPDATE_LONG_USING_CURSOR",   "UPDATE_SHORT_USING_CURSOR",
        "DELETE_LONG_USING_CURSOR", "DELETE_SHORT_USING_CURSOR",  "FAST_SELECT_PK",
        "NEXT_PK_FROM_GENERATOR",   "SET_PK_GENERATOR_VALUE",     "INSERT_ALL_FIELDS",
        "INSERT_WITH_PRIMARY_KEY",  "UPDATE_WITHOUT_CURSOR",      "DELETE_WITHOUT_CURSOR",
    };
    // Together with the fifteen names above, these six make up the 21 names of numberedNames, so
    // the last loop of each round expects all of them to be open.
    const std::vector<std::string> onFirstUse = {"FAST_SELECT_PK_LT",        "FAST_SELECT_PK_GT",
                                                 "FAST_SELECT_FWD_PK_RANGE", "FAST_SELECT_BWD_PK_RANGE",
                                                 "SELECT_PK_LOWER_BOUND",    "SELECT_PK_UPPER_BOUND"};
    // Tables are numbered from 0 in the order recordTables gives them, and the number goes into
    // each holder through setTableNumber.
    int32_t tableNumber = 0;
    for (const CSQLiteTable* known : CSQLiteSchema::instance().recordTables()) {
        const std::string& table = known->name();
        SCOPED_TRACE(table);
        db->prepareTable(table, temp.path());
        // Only the call matters here, as a step of the build; the types it puts into scratch
        // aren't looked at.
        CDBTypeStringMap scratch;
        db->columnTypes(table, scratch);
        EXPECT_FALSE(db->columnDefinitions(table).empty());
        for (const std::string& name : atBuild) {
            CDBTagSpecs specs = defaultSpecs(name, serialOf(name), tableNumber);
            EXPECT_TRUE(db->openStatement(table, specs)) << name << ": " << host.takeFailure();
        }
        // Nothing in the loop sets this back, so from the second table on the build statements are
        // opened with the facade already marked ready.
        db->setReady(true);
        for (const std::string& name : onFirstUse) {
            CDBTagSpecs specs = defaultSpecs(name, serialOf(name), tableNumber);
            // Checked before opening, so that the success on the next line can't come from an
            // earlier opening on the same table.
            EXPECT_FALSE(db->hasStatement(table, specs)) << name;
            EXPECT_TRUE(db->openStatement(table, specs)) << name << ": " << host.takeFailure();
        }
        for (const std::string& name : numberedNames()) {
            if (name.empty())
                continue;
            CDBTagSpecs specs = defaultSpecs(name, serialOf(name), tableNumber);
            EXPECT_TRUE(db->hasStatement(table, specs)) << name;
        }
        ++tableNumber;
    }
    // The text after << is evaluated only when a check fails, so an exception left behind by a
    // call that returned true would still be pending here. With none pending, takeFailure gives
    // "<nothing>".
    EXPECT_EQ(host.takeFailure(), "<nothing>");
}

namespace {
class DefaultSet : public Statements {
protected:
    // Opens each template on each of three tables, here with table number 0 throughout. The check
    // is an EXPECT because googletest's ASSERT macros return from the function and can't be used
    // in a constructor. hlx_keyvalues gets no rows, which TheBoundsGiveTheFirstAndTheLastRow
    // relies on.
    DefaultSet() {
        for (const CDBStatementTemplate& known : DEFAULT_STATEMENT_TEMPLATES())
            for (const char* table : {"tftp_policy", "hlx_keyvalues", "hlx_sample"}) {
                CDBTagSpecs specs = defaultSpecs(known.name, serialOf(known.name), 0);
                EXPECT_TRUE(db->openStatement(table, specs)) << known.name << ": " << host.takeFailure();
            }
        // Only PK and NAME are given, so the other columns take the table's own defaults, such as
        // the SECURED_REF of 0 that a later test reads back.
        sql("INSERT INTO tftp_policy (PK, NAME) VALUES (1, 'p1'), (2, 'p2'), (3, 'p3'), (4, 'p4'), (5, 'p5')");
    }
};
} // namespace

TEST_F(DefaultSet, KeyStatementsGiveTheirRowsInKeyOrderAndPageOn) {
    using keys_t = std::vector<int64_t>;
    // PK=-1 lies below each stored key, and the last argument is the number of rows to fetch. Five
    // rows taken two at a time come as 1 2, then 3 4, then 5; after that a further call gives none
    // and doesn't start again.
    EXPECT_EQ(fastKeys("tftp_policy", "FAST_SELECT_PK_GT", "PK=-1", 2), (keys_t{1, 2}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{3, 4}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{5}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), keys_t{});
    EXPECT_EQ(nextKeys("tftp_policy", 2), keys_t{});

    // Both ends belong to the range, so 2 to 4 covers three rows. This statement walks down from
    // PK_HIGH: 4 and 3 first, then 2.
    EXPECT_EQ(fastKeys("tftp_policy", "FAST_SELECT_BWD_PK_RANGE", "PK_LOW=2\nPK_HIGH=4", 2), (keys_t{4, 3}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{2}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), keys_t{});

    EXPECT_EQ(fastKeys("tftp_policy", "FAST_SELECT_FWD_PK_RANGE", "PK_LOW=2\nPK_HIGH=4", 2), (keys_t{2, 3}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{4}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), keys_t{});

    // The given key itself is left out and the rows come in falling order, so PK=5 leads to 4 3,
    // then 2 1.
    EXPECT_EQ(fastKeys("tftp_policy", "FAST_SELECT_PK_LT", "PK=5", 2), (keys_t{4, 3}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{2, 1}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), keys_t{});

    EXPECT_EQ(fastKeys("tftp_policy", "SELECT_PK_RANGE", "PK_LOW=1\nPK_HIGH=5", 3), (keys_t{1, 2, 3}));
    EXPECT_EQ(nextKeys("tftp_policy", 3), (keys_t{4, 5}));
    // A range may reach past the last row: 4 to 9 finds just 4 and 5.
    EXPECT_EQ(fastKeys("tftp_policy", "SELECT_FOR_CURSOR", "PK_LOW=4\nPK_HIGH=9", 5), (keys_t{4, 5}));
    EXPECT_EQ(fastKeys("tftp_policy", "FAST_SELECT_PK", "PK=5", 5), (keys_t{5}));
    EXPECT_EQ(fastKeys("tftp_policy", "SELECT_SINGLE_FOR_CURSOR", "PK=2", 5), (keys_t{2}));
    // None for a count below 1.
    EXPECT_EQ(fastKeys("tftp_policy", "FAST_SELECT_PK_GT", "PK=-1", 0), keys_t{});
    // The run with count 0 still placed the statement ahead of its first row, so asking for one
    // row now gives key 1.
    EXPECT_EQ(nextKeys("tftp_policy", 1), (keys_t{1}));
}

TEST_F(DefaultSet, SelectingOneKeyGivesThatRecordLoadedAndUnmodified) {
    CDBResultList records;
    // As the proxy's create asks: two rows, so that a second one would show.
    ASSERT_TRUE(fast("tftp_policy", "SELECT_WITH_PRIMARY_KEY", "PK=3", 2, records)) << host.takeFailure();
    ASSERT_EQ(records.size(), 1);
    // This refers to an object that the list holds, so its checks have to come before the next
    // fast call, which empties the list.
    const CDBResultClone& record = *records.at(0);
    EXPECT_EQ(record.prototype()->name(), "tftp_policy");
    EXPECT_EQ(record.tableName(), "tftp_policy");
    // A loaded row shows the stored SECURED_REF of 0, whereas a record fresh from newRecord starts
    // at -1.
    EXPECT_EQ(record.string(), hlx::CStringMap("PK=3\nNAME=p3\nDESCRIPTION=\nENABLED=0\nDATA=\nOID=0\nMOD_TIME=0\n"
                                               "SECURED_REF=0\nSECURED_REF_CL=")
                                   .string());
    EXPECT_TRUE(record.hasData());
    EXPECT_FALSE(record.isModified());
    EXPECT_EQ(record.refCount(), 1);
    // A key without a row is a success with no records, not a failure.
    EXPECT_TRUE(fast("tftp_policy", "SELECT_WITH_PRIMARY_KEY", "PK=9", 2, records));
    EXPECT_TRUE(records.empty());

    // The bytes are 00 FF 00 41. Zeros stand in first and third place, so both sides of the
    // comparison below are built with an explicit length; read as a C string the value would end
    // at once.
    sql("INSERT INTO hlx_sample (PK, VERSION, RAWDATA) VALUES (7, 2, X'00FF0041')");
    ASSERT_TRUE(fast("hlx_sample", "SELECT_WITH_PRIMARY_KEY", "PK=7", 2, records)) << host.takeFailure();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.at(0)->get("VERSION"), "2");
    const CDBBlobSegment& bytes = records.at(0)->largeObjects()->find("RAWDATA")->segment();
    EXPECT_EQ(std::string(bytes.data(), bytes.length()), std::string("\0\xff\0A", 4));
}

TEST_F(DefaultSet, TheBoundsGiveTheFirstAndTheLastRow) {
    using keys_t = std::vector<int64_t>;
    // The bound statements take no arguments and give a single row here although 50 are allowed. A
    // table without rows gives none.
    EXPECT_EQ(fastKeys("tftp_policy", "SELECT_PK_LOWER_BOUND", "", 50), (keys_t{1}));
    EXPECT_EQ(fastKeys("tftp_policy", "SELECT_PK_UPPER_BOUND", "", 50), (keys_t{5}));
    EXPECT_EQ(fastKeys("hlx_keyvalues", "SELECT_PK_LOWER_BOUND", "", 50), keys_t{});
    EXPECT_EQ(fastKeys("hlx_keyvalues", "SELECT_PK_UPPER_BOUND", "", 50), keys_t{});

    CDBResultList records;
    ASSERT_TRUE(fast("tftp_policy", "SELECT_LARGEST_PRIMARY_KEY", "", 10, records)) << host.takeFailure();
    ASSERT_EQ(records.size(), 1);
    // The largest key comes back in a field named MAX, not PK.
    EXPECT_EQ(records.at(0)->get("MAX"), "5");
}

// The writes and generator statements are only accepted: the plug-in does their work itself.
TEST_F(DefaultSet, OnlyTheSelectsRunAsSelects) {
    // Pairs each runnable statement with the arguments it's run with; a template missing from this
    // map is expected to be refused. NEXT_PK_FROM_GENERATOR is refused although its statement type
    // is 2, as for SELECT_PK_RANGE, so that number alone doesn't make a statement runnable.
    const std::map<std::string, std::string> selects = {
        {"SELECT_LARGEST_PRIMARY_KEY", ""},   {"SELECT_SINGLE_FOR_CURSOR", "PK=1"},
        {"SELECT_FOR_CURSOR", "PK_LOW=1\nPK_HIGH=2"}, {"FAST_SELECT_FWD_PK_RANGE", "PK_LOW=1\nPK_HIGH=2"},
        {"FAST_SELECT_BWD_PK_RANGE", "PK_LOW=1\nPK_HIGH=2"}, {"FAST_SELECT_PK", "PK=1"},
        {"FAST_SELECT_PK_LT", "PK=2"},        {"FAST_SELECT_PK_GT", "PK=0"},
        {"SELECT_WITH_PRIMARY_KEY", "PK=1"},  {"SELECT_PK_RANGE", "PK_LOW=1\nPK_HIGH=2"},
        {"SELECT_PK_LOWER_BOUND", ""},        {"SELECT_PK_UPPER_BOUND", ""},
    };
    for (const CDBStatementTemplate& known : DEFAULT_STATEMENT_TEMPLATES()) {
        SCOPED_TRACE(known.name);
        CDBResultList records;
        const auto select = selects.find(known.name);
        if (select != selects.end()) {
            EXPECT_TRUE(fast("tftp_policy", known.name, select->second, 2, records)) << host.takeFailure();
            EXPECT_FALSE(records.empty());
            continue;
        }
        // Arguments are supplied here too, and the text below shows that the refusal is about the
        // kind of statement. Taking that text also clears it before the next template's turn.
        EXPECT_FALSE(fast("tftp_policy", known.name, "PK=1\nSET_GEN_VALUE=4", 2, records));
        EXPECT_EQ(host.takeFailure(), "Statement '" + known.name +
                                          "' cannot be run as a select. (The database plug-in carries it out itself.)");
        EXPECT_TRUE(records.empty());
    }
    // std::map silently drops a repeated name, so the count shows that the twelve entries above
    // are distinct.
    EXPECT_EQ(selects.size(), 12u);
}
