#include "kestrel_sqlite/CSQLiteFacade.h"
#include "sqlite_statement_test.h"

#include <sqlite3.h>
#include <string>
#include <tuple>
#include <vector>

using sqlite_test::LONG_TYPE;
using sqlite_test::Statements;
using sqlite_test::tagSpecs;
using keys_t = std::vector<int64_t>;

namespace {
const std::string PK_GT = "SELECT * FROM <<TABLE>> WHERE (PK > ?) ORDER BY PK ASC";
const std::string IN_KEY_ORDER = "SELECT T.* FROM <<TABLE>> T ORDER BY T.PK";

class FastCursors : public Statements {
protected:
    FastCursors() {
        for (const char* table : {"tftp_policy", "hlx_domains", "hlx_keyvalues"}) {
            EXPECT_TRUE(open(table, "FAST_SELECT_PK_GT", PK_GT, "PK", LONG_TYPE)) << host.takeFailure();
            EXPECT_TRUE(open(table, "in_key_order", IN_KEY_ORDER)) << host.takeFailure();
        }
    }
};
} // namespace

TEST_F(FastCursors, ANextPageContinuesTheLastFastSelectOfItsTable) {
    sql("INSERT INTO tftp_policy (PK, NAME) VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')");
    sql("INSERT INTO hlx_domains (PK, NAME) VALUES (10, 'x'), (20, 'y'), (30, 'z')");
    EXPECT_EQ(fastKeys("tftp_policy", "FAST_SELECT_PK_GT", "PK=-1", 2), (keys_t{1, 2}));
    EXPECT_EQ(fastKeys("hlx_domains", "in_key_order", "", 1), (keys_t{10}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{3, 4}));
    EXPECT_EQ(nextKeys("hlx_domains", 1), (keys_t{20}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), keys_t{});
    EXPECT_EQ(nextKeys("hlx_domains", 5), (keys_t{30}));

    // A new fast select of the table starts its cursor again.
    EXPECT_EQ(fastKeys("tftp_policy", "in_key_order", "", 3), (keys_t{1, 2, 3}));
    EXPECT_EQ(nextKeys("tftp_policy", 3), (keys_t{4}));

    // Nothing to continue: none yet, or the last one failed.
    CDBResultList records;
    EXPECT_FALSE(next("hlx_keyvalues", 5, records));
    EXPECT_EQ(host.takeFailure(), "There is no fast select of table 'hlx_keyvalues' to continue. (No fast select.)");
    EXPECT_FALSE(fast("tftp_policy", "FAST_SELECT_PK_GT", "", 2, records));
    host.takeFailure();
    EXPECT_FALSE(next("tftp_policy", 2, records));
    EXPECT_EQ(host.takeFailure(), "There is no fast select of table 'tftp_policy' to continue. (No fast select.)");
    EXPECT_TRUE(records.empty());
}

TEST_F(FastCursors, AThousandRowsPageByFiftyEachOnceInOrder) {
    // Every third key, so that keys and row numbers differ.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
        "INSERT INTO hlx_keyvalues (PK, KKEY) SELECT 3 * i, 'key' || i FROM n");
    keys_t expected;
    for (int64_t i = 1; i <= 1000; ++i)
        expected.push_back(3 * i);
    for (const auto& [name, arguments] : {std::pair<std::string, std::string>{"FAST_SELECT_PK_GT", "PK=-1"},
                                          std::pair<std::string, std::string>{"in_key_order", ""}}) {
        SCOPED_TRACE(name);
        keys_t seen = fastKeys("hlx_keyvalues", name, arguments, 50);
        ASSERT_EQ(seen.size(), 50u);
        for (int page = 1;; ++page) {
            ASSERT_LE(page, 20);
            const keys_t more = nextKeys("hlx_keyvalues", 50);
            if (more.empty())
                break;
            EXPECT_EQ(more.size(), 50u);
            seen.insert(seen.end(), more.begin(), more.end());
        }
        EXPECT_EQ(seen, expected);
    }
}

// A key statement's next page starts after the last key delivered, even when rows came and went in
// between; the others pass over as many rows as they delivered.
TEST_F(FastCursors, KeyStatementsContinueAfterTheLastKey) {
    sql("INSERT INTO tftp_policy (PK, NAME) VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e')");
    EXPECT_EQ(fastKeys("tftp_policy", "FAST_SELECT_PK_GT", "PK=-1", 2), (keys_t{1, 2}));
    sql("DELETE FROM tftp_policy WHERE PK = 1");
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{3, 4}));

    EXPECT_EQ(fastKeys("tftp_policy", "in_key_order", "", 2), (keys_t{2, 3}));
    sql("DELETE FROM tftp_policy WHERE PK = 2");
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{5}));
}

// The plug-in's facade in the test's process, for its seam.
TEST_F(Statements, ANextPageThatFailsReturnsFalseAndTheCursorStays) {
    sql("INSERT INTO tftp_policy (PK, NAME) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    CSQLiteFacade facade(&host);
    ASSERT_TRUE(facade.open("", temp.path(), 23, false)) << host.takeFailure();
    CDBTagSpecs specs = tagSpecs("FAST_SELECT_PK_GT", PK_GT, "PK", LONG_TYPE);
    ASSERT_TRUE(facade.openStatement("tftp_policy", specs)) << host.takeFailure();
    CDBQuerySpec query;
    query.setTarget("FAST_SELECT_PK_GT");
    query.setArgument("PK", "0");
    CDBResultList records;
    ASSERT_TRUE(facade.fastSelect(query, records, 2, 0, 1, "tftp_policy", 2)) << host.takeFailure();
    EXPECT_EQ(sqlite_test::keysOf(records), (keys_t{1}));

    facade.setNextPageFault([](const std::string& table) {
        if (table == "tftp_policy")
            throw CSQLiteError(SQLITE_IOERR, "disk I/O error");
    });
    records.clear();
    EXPECT_FALSE(facade.fastSelectNext(query, records, 4, 0, 1, "tftp_policy"));
    EXPECT_EQ(host.takeFailure(), "Cannot run the next page of table 'tftp_policy'. (disk I/O error)");
    EXPECT_TRUE(records.empty());

    facade.setNextPageFault(nullptr);
    ASSERT_TRUE(facade.fastSelectNext(query, records, 4, 0, 1, "tftp_policy")) << host.takeFailure();
    EXPECT_EQ(sqlite_test::keysOf(records), (keys_t{2}));
}

// A record holds the columns of its select, each once, with the row's values: all of them for a
// select of the whole row, no column of the table that the select left out, and one it adds.
TEST_F(FastCursors, ARecordHoldsExactlyTheColumnsOfItsSelectWithTheRowsValues) {
    ASSERT_TRUE(open("tftp_policy", "two", "SELECT T.PK, T.NAME FROM <<TABLE>> T ORDER BY T.PK")) << host.takeFailure();
    ASSERT_TRUE(open("tftp_policy", "more", "SELECT T.*, 'x' AS EXTRA FROM <<TABLE>> T ORDER BY T.PK"))
        << host.takeFailure();
    sql("INSERT INTO tftp_policy (PK, NAME, DESCRIPTION, ENABLED, OID) VALUES (1, 'a', 'first', 1, 7), (2, 'b', '', 0, "
        "0)");
    const std::vector<std::string> all = {"DATA", "DESCRIPTION", "ENABLED",     "MOD_TIME",      "NAME",
                                          "OID",  "PK",          "SECURED_REF", "SECURED_REF_CL"};
    const auto columns = [](const CDBResultPtr& record) {
        std::vector<std::string> names;
        for (const auto& [name, value] : *record)
            names.push_back(name);
        return names;
    };
    for (int round = 0; round < 2; ++round) {
        CDBResultList records;
        ASSERT_TRUE(fast("tftp_policy", "in_key_order", "", 5, records)) << host.takeFailure();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(columns(records.at(0)), all);
        EXPECT_EQ(records.at(0)->get("DESCRIPTION"), "first");
        EXPECT_EQ(records.at(0)->get("ENABLED"), "1");
        EXPECT_EQ(records.at(0)->get("OID"), "7");
        EXPECT_EQ(records.at(1)->get("NAME"), "b");
        EXPECT_EQ(records.at(1)->get("ENABLED"), "0");

        ASSERT_TRUE(fast("tftp_policy", "two", "", 5, records)) << host.takeFailure();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(columns(records.at(0)), (std::vector<std::string>{"NAME", "PK"}));
        EXPECT_EQ(records.at(1)->get("NAME"), "b");

        ASSERT_TRUE(fast("tftp_policy", "more", "", 5, records)) << host.takeFailure();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records.at(0)->size(), all.size() + 1);
        EXPECT_EQ(records.at(0)->get("DESCRIPTION"), "first");
        EXPECT_EQ(records.at(0)->get("EXTRA"), "x");
    }
}

namespace {

using rows_t = std::vector<std::vector<std::string>>;

// The plug-in's facade in the test's process, so that a test can also run the interface's own way of
// reading values, through records.
class FastValues : public Statements {
protected:
    void SetUp() override {
        ASSERT_TRUE(facade.open("", temp.path(), 23, false)) << host.takeFailure();
        for (const auto& [table, name, statement] : std::vector<std::tuple<std::string, std::string, std::string>>{
                 {"tftp_policy", "FAST_SELECT_PK_GT", PK_GT},
                 {"tftp_policy", "view",
                  "SELECT T.PK, T.NAME, NULLIF(T.DESCRIPTION, '') AS TEXT, NULL AS EMPTY FROM <<TABLE>> T "
                  "WHERE T.PK > ? ORDER BY T.PK"},
                 {"hlx_sample", "samples", "SELECT T.* FROM <<TABLE>> T WHERE T.PK > ? ORDER BY T.PK"}}) {
            CDBTagSpecs specs = tagSpecs(name, statement, "PK", LONG_TYPE);
            ASSERT_TRUE(facade.openStatement(table, specs)) << host.takeFailure();
        }
    }
    static CDBQuerySpec query(const std::string& name, int64_t after) {
        CDBQuerySpec made;
        made.setTarget(name);
        made.setArgument("PK", std::to_string(after));
        return made;
    }
    // The plug-in's values and those the interface reads from the records, which must be the same.
    rows_t values(const std::string& table, const std::string& name, const std::vector<std::string>& columns) {
        CDBQuerySpec direct = query(name, 0);
        rows_t rows;
        EXPECT_TRUE(facade.fastSelectValues(direct, columns, rows, 6, table, 3)) << host.takeFailure();
        CDBQuerySpec throughRecords = query(name, 0);
        rows_t fromRecords;
        EXPECT_TRUE(facade.CIDBFacade::fastSelectValues(throughRecords, columns, fromRecords, 6, table, 3))
            << host.takeFailure();
        EXPECT_EQ(rows, fromRecords);
        return rows;
    }

    CSQLiteFacade facade{&host};
};

} // namespace

TEST_F(FastValues, TheTextsOfTheNamedColumnsAreThoseItsRecordsHoldOverManyPages) {
    sql("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 1234) "
        "INSERT INTO tftp_policy (PK, NAME, DESCRIPTION) SELECT k, 'p' || k, CASE WHEN k % 3 = 0 THEN '' ELSE "
        "'a longer description than fifteen bytes ' || k END FROM n");
    const rows_t rows = values("tftp_policy", "view", {"NAME", "TEXT", "EMPTY", "MISSING", "PK"});
    ASSERT_EQ(rows.size(), 1234u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"p1", "a longer description than fifteen bytes 1", "", "", "1"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"p3", "", "", "", "3"}));
    EXPECT_EQ(rows.back()[4], "1234");
    EXPECT_TRUE(values("tftp_policy", "view", {}).size() == 1234u);
}

TEST_F(FastValues, ABlobReadsAsItsColumnsDefaultAsInARecord) {
    sql("INSERT INTO hlx_sample (PK, VERSION, RAWDATA) VALUES (1, 3, X'00FF10'), (2, 4, X'')");
    EXPECT_EQ(values("hlx_sample", "samples", {"PK", "VERSION", "RAWDATA"}), (rows_t{{"1", "3", ""}, {"2", "4", ""}}));
}

TEST_F(FastValues, ReadingValuesLeavesTheTablesFastSelectWhereItWas) {
    sql("INSERT INTO tftp_policy (PK, NAME) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    CDBQuerySpec pager = query("FAST_SELECT_PK_GT", 0);
    CDBResultList records;
    ASSERT_TRUE(facade.fastSelect(pager, records, 2, 0, 1, "tftp_policy", 2)) << host.takeFailure();
    CDBQuerySpec view = query("view", 0);
    rows_t rows;
    ASSERT_TRUE(facade.fastSelectValues(view, {"PK"}, rows, 6, "tftp_policy", 3)) << host.takeFailure();
    EXPECT_EQ(rows, (rows_t{{"1"}, {"2"}, {"3"}}));
    records.clear();
    ASSERT_TRUE(facade.fastSelectNext(pager, records, 4, 0, 1, "tftp_policy")) << host.takeFailure();
    EXPECT_EQ(sqlite_test::keysOf(records), (keys_t{2}));
}

TEST_F(FastValues, AFailureIsFalseWithItsReasonAndAddsNoRow) {
    CDBQuerySpec unknown = query("no_such_statement", 0);
    rows_t rows{{"kept"}};
    EXPECT_FALSE(facade.fastSelectValues(unknown, {"PK"}, rows, 6, "tftp_policy", 3));
    EXPECT_EQ(host.takeFailure(),
              "Statement 'no_such_statement' is not open for table 'tftp_policy'. (No such statement.)");
    EXPECT_EQ(rows, (rows_t{{"kept"}}));
}

TEST_F(FastValues, ASelectThatFailsAfterSomeRowsLeavesTheCallersListAsItWas) {
    sql("INSERT INTO tftp_policy (PK, NAME) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    // The third row overflows an integer, after two records are made.
    CDBTagSpecs specs =
        tagSpecs("breaks",
                 "SELECT T.*, abs(CASE WHEN T.PK = 3 THEN -9223372036854775807 - 1 ELSE 1 END) AS X FROM <<TABLE>> T "
                 "WHERE T.PK > ? ORDER BY T.PK",
                 "PK", LONG_TYPE);
    ASSERT_TRUE(facade.openStatement("tftp_policy", specs)) << host.takeFailure();
    CDBQuerySpec pager = query("FAST_SELECT_PK_GT", 0);
    CDBResultList records;
    ASSERT_TRUE(facade.fastSelect(pager, records, 2, 0, 1, "tftp_policy", 2)) << host.takeFailure();
    CDBQuerySpec breaks = query("breaks", 0);
    EXPECT_FALSE(facade.fastSelect(breaks, records, 2, 0, 10, "tftp_policy", 2));
    EXPECT_EQ(host.takeFailure(), "Cannot run statement 'breaks' on table 'tftp_policy'. (integer overflow)");
    EXPECT_EQ(sqlite_test::keysOf(records), (keys_t{1}));
}

// An integer reads as the text that SQLite itself prints for it, over the whole range.
TEST_F(FastValues, AnIntegerReadsAsSQLitePrintsIt) {
    sql("INSERT INTO tftp_policy (PK, NAME, OID) VALUES (1, 'a', -9223372036854775808), (2, 'b', "
        "9223372036854775807), (3, 'c', -1), (4, 'd', 0), (5, 'e', 1000000007), (6, 'f', -42)");
    CDBTagSpecs specs = tagSpecs(
        "printed", "SELECT T.PK, T.OID, CAST(T.OID AS TEXT) AS SQL_TEXT FROM <<TABLE>> T WHERE T.PK > ? ORDER BY T.PK",
        "PK", LONG_TYPE);
    ASSERT_TRUE(facade.openStatement("tftp_policy", specs)) << host.takeFailure();
    const rows_t rows = values("tftp_policy", "printed", {"OID", "SQL_TEXT"});
    ASSERT_EQ(rows.size(), 6u);
    for (const std::vector<std::string>& row : rows)
        EXPECT_EQ(row[0], row[1]);
    EXPECT_EQ(rows[0][0], "-9223372036854775808");
    EXPECT_EQ(rows[1][0], "9223372036854775807");
}
