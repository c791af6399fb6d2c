#include "oodb_persistence/testing/prst_proxy_test.h"

#include "extended/CExceptionFacade.h"
#include "oodb_persistence/CPrstID.h"
#include "oodb_persistence/CPrstIDFactory.h"

#include <functional>
#include <memory>

using namespace prst_test;

TEST_F(KeyValues, AWholeTableSelectPagesThroughTheFastStatementToTheEnd) {
    insertKeys(1, 5);
    CPrstDBProxy& proxy = build();
    CDBResultList rows;
    EXPECT_TRUE(proxy.select(0, "", CPrstSelectArgs(), 6, rows, 2));
    EXPECT_EQ(keysOf(rows), (std::vector<int>{1, 2}));
    EXPECT_EQ(recorder->lastArguments("fastSelect"), (strings{"FAST_SELECT_PK_GT", "-1", "2", "2", kTable, "2"}));

    for (const std::vector<int>& page : {std::vector<int>{3, 4}, std::vector<int>{5}, std::vector<int>{}}) {
        CDBResultList next;
        EXPECT_TRUE(proxy.selectNext(next, 2));
        EXPECT_EQ(keysOf(next), page);
    }
    EXPECT_EQ(recorder->lastArguments("fastSelectNext"), (strings{"FAST_SELECT_PK_GT", "4", "2", kTable}));
    EXPECT_EQ(recorder->calls("selectNext"), 0);

    // A failed next page is a failure, not the end of the rows.
    proxy.select(0, "", CPrstSelectArgs(), 6, rows, 2);
    recorder->refuse("fastSelectNext");
    expectRaised(dbFailure<14>([&] { proxy.selectNext(rows, 2); }), "Cannot select next in table 'hlx_keyvalues'.",
                 "The operation failed.", "CPrstDBProxy::_fastSelectNext");
    host.takeFailure();
}

TEST_F(KeyValues, ASelectByKeyFetchesOneRowThroughTheKeyStatement) {
    insertKeys(1, 4);
    CPrstDBProxy& proxy = build();
    CDBResultList rows;
    EXPECT_TRUE(proxy.selectByPK(3, 0, "", CPrstSelectArgs(), 6, rows, 50));
    EXPECT_EQ(keysOf(rows), std::vector<int>{3});
    EXPECT_EQ(rows.at(0)->get("KKEY"), "k3");
    EXPECT_EQ(recorder->lastArguments("fastSelect"), (strings{"SELECT_WITH_PRIMARY_KEY", "3", "6", "1", kTable, "3"}));

    // The record becomes the identity's top-level record by its prototype's name.
    std::unique_ptr<CPrstID> id(CPrstIDFactory().create("CPrstKeyValue", false, CPrstSimpleID(kTable, -1), rows));
    EXPECT_EQ(id->topLevel().pk(), 3);
    EXPECT_TRUE(id->hasRecords());
}

TEST_F(KeyValues, CreateGivesTheStoredRecordOfTheKeyAndRefusesAMissingOne) {
    insertKeys(1, 2);
    CPrstDBProxy& proxy = build();
    CDBResultPtr record;
    CDBResultPtr& given = proxy.create(record, 2, 6);
    EXPECT_EQ(&given, &record);
    ASSERT_TRUE(record.valid());
    EXPECT_EQ(record->get("KKEY"), "k2");
    EXPECT_EQ(recorder->lastArguments("fastSelect"), (strings{"SELECT_WITH_PRIMARY_KEY", "2", "6", "2", kTable, "3"}));

    expectRaised(dbFailure<14>([&] { proxy.create(record, 99, 6); }), "Cannot create persistent object instance.",
                 "Database inconsistency with 0 matches for <hlx_keyvalues,99>.", "CPrstDBProxy::create");
}

TEST_F(KeyValues, StatementsThatAreUnknownOrDoNotOpen) {
    insertKeys(1, 4);
    CPrstDBProxy& proxy = build();
    CDBResultList rows;
    hlx::CStringMap arguments;
    arguments.set("PK", int32_t(3));
    expectRaised(prstFailure<14>([&] { proxy.fastSelect("NO_SUCH_STATEMENT", arguments, 10, rows, 2, 2); }),
                 "Unable to find tag for precompiled statement 'NO_SUCH_STATEMENT'.", "No such tag.",
                 "CPrstDBProxy::_statementTag");

    host.takeFailure();
    recorder->refuse("openStatement", "FAST_SELECT_PK_LT");
    const int32_t opens = recorder->calls("openStatement");
    expectRaised(dbFailure<1>([&] { proxy.fastSelect("FAST_SELECT_PK_LT", arguments, 10, rows, 2, 2); }),
                 "Unable to open precompiled statement 'FAST_SELECT_PK_LT'.", "Statement didn't compile.",
                 "CPrstDBProxy::fastSelect");
    EXPECT_EQ(recorder->calls("openStatement"), opens + 1);
    std::string stacked;
    host.exceptionFacade()->text(stacked);
    EXPECT_EQ(stacked, "The test plug-in refused 'openStatement'. (Refused on purpose.)");

    expectRaised(prstFailure<1>([&] { proxy.fastSelect("FAST_SELECT_PK_LT", arguments, 10, rows, 2, 2); }),
                 "Precompiled statement FAST_SELECT_PK_LT, deemed unusable.", "Error when compiled: " + stacked,
                 "CPrstDBProxy::fastSelect");
    EXPECT_EQ(recorder->calls("openStatement"), opens + 1);
    host.takeFailure();

    // Another statement that opens on first use still does.
    recorder->refuse("");
    EXPECT_TRUE(proxy.fastSelect("FAST_SELECT_BWD_PK_RANGE", hlx::CStringMap("PK_LOW=2\nPK_HIGH=3"), 10, rows, 2, 2));
    EXPECT_EQ(keysOf(rows), (std::vector<int>{3, 2}));
}

TEST_F(KeyValues, AKeyConditionKeepsTheCallersTextApart) {
    insertRows({{1, "a"}, {2, "b"}, {3, "c"}});
    CPrstDBProxy& proxy = build();
    CDBResultList rows;
    EXPECT_TRUE(proxy.selectByPK(3, 0, "T.KKEY = 'a' OR T.KKEY = 'b'", CPrstSelectArgs(), 6, rows, 50));
    EXPECT_EQ(keysOf(rows), std::vector<int>{});
    EXPECT_EQ(recorder->lastArguments("select")[0], "(T.KKEY = 'a' OR T.KKEY = 'b') AND T.PK = 3");
    EXPECT_TRUE(proxy.selectByPK(3, 0, "T.KKEY = 'a' OR T.KKEY = 'c'", CPrstSelectArgs(), 6, rows, 50));
    EXPECT_EQ(keysOf(rows), std::vector<int>{3});

    CDBResultList all;
    EXPECT_TRUE(proxy.select(0, "T.KKEY = 'a' OR T.KKEY = 'c'", CPrstSelectArgs(), 6, all, 50));
    EXPECT_EQ(keysOf(all), (std::vector<int>{1, 3}));
    EXPECT_EQ(recorder->lastArguments("select")[0], "(T.KKEY = 'a' OR T.KKEY = 'c') AND T.PK >= 0");
}

TEST_F(KeyValues, ACallersTextThatWouldCloseTheKeyConditionsParenthesesIsRefused) {
    insertRows({{1, "a"}, {2, "b"}, {3, "(c)"}});
    CPrstDBProxy& proxy = build();
    // Each balances only with the parentheses put around it, so the back end's guard would pass it.
    const std::vector<std::function<void(const std::string&)>> selects{
        [&](const std::string& where) {
            CDBResultList rows;
            proxy.selectByPK(3, 0, where, CPrstSelectArgs(), 6, rows, 50);
        },
        [&](const std::string& where) {
            CDBResultList rows;
            proxy.select(1, where, CPrstSelectArgs(), 6, rows, 50);
        },
        [&](const std::string& where) { proxy.count(0, where, "", 6); },
        [&](const std::string& where) { proxy.count(1, where, "", 6); },
    };
    recorder->reset();
    for (const std::string where : {"T.KKEY = 'a') OR (T.KKEY = 'b'", "T.KKEY = 'a') OR 1 = 1 OR (1 = 1",
                                     "(T.KKEY = 'a'", "T.KKEY = ')' OR T.KKEY = 'b')"}) {
        SCOPED_TRACE(where);
        for (const auto& run : selects)
            expectRaised(prstFailure<14>([&] { run(where); }), "Condition refused for table 'hlx_keyvalues'.",
                         "Unbalanced parentheses.", "CPrstDBProxy::_pkCondition");
    }
    for (const char* operation : {"select", "selectTraverse", "selectCount", "selectCountTraverse"})
        EXPECT_EQ(recorder->calls(operation), 0) << operation;

    // Parentheses of the caller's own that pair up, and any inside quoted texts, still select.
    for (const auto& [where, keys] : std::vector<std::pair<std::string, std::vector<int>>>{
             {"(T.KKEY = 'a') OR (T.KKEY = '(c)')", {3}},
             {"T.KKEY = '(c)' OR T.KKEY = ')'", {3}},
             {"T.KKEY IN ('a', 'b', '(c)')", {3}},
             {"T.KKEY = 'it''s (' OR T.KKEY = '(c)'", {3}}}) {
        SCOPED_TRACE(where);
        CDBResultList rows;
        EXPECT_TRUE(proxy.selectByPK(3, 0, where, CPrstSelectArgs(), 6, rows, 50));
        EXPECT_EQ(keysOf(rows), keys);
    }
    CDBResultList all;
    EXPECT_TRUE(proxy.select(0, "T.KKEY = 'a' OR (T.KKEY = ')')", CPrstSelectArgs(), 6, all, 50));
    EXPECT_EQ(keysOf(all), std::vector<int>{1});
}

TEST_F(KeyValues, ACountLeavesTheNextPageToTheSelectBeforeIt) {
    insertKeys(1, 6);
    CPrstDBProxy& proxy = build();
    CDBResultList rows;
    proxy.select(0, "", CPrstSelectArgs(), 6, rows, 2);
    EXPECT_EQ(keysOf(rows), (std::vector<int>{1, 2}));
    EXPECT_EQ(proxy.count(0, "", "", 6), 6u);
    CDBResultList next;
    proxy.selectNext(next, 2);
    EXPECT_EQ(keysOf(next), (std::vector<int>{3, 4}));
    EXPECT_EQ(recorder->calls("fastSelectNext"), 1);
    EXPECT_EQ(recorder->calls("selectNext"), 0);

    // A traversing select is what its next page continues, also after a count.
    CDBResultList traversed;
    EXPECT_TRUE(proxy.select(1, "", CPrstSelectArgs(), 6, traversed, 2));
    EXPECT_EQ(keysOf(traversed), (std::vector<int>{1, 2}));
    EXPECT_EQ(recorder->lastArguments("selectTraverse"),
              (strings{"T.PK >= 0", "FAST_SELECT_PK", "", kTable, "6", "1", "asc", "PK", "-1", "-1", "2"}));
    EXPECT_EQ(proxy.count(1, "T.KKEY <> 'k1'", "", 6), 5u);
    CDBResultList continued;
    proxy.selectNext(continued, 2);
    EXPECT_EQ(keysOf(continued), (std::vector<int>{3, 4}));
    EXPECT_EQ(recorder->lastArguments("selectNext")[1], "T.PK >= 0");
    EXPECT_EQ(recorder->calls("fastSelectNext"), 1);
}

TEST_F(KeyValues, ARangeOfRowsInTheOrderAsked) {
    insertKeys(1, 5);
    CPrstDBProxy& proxy = build();
    CPrstSelectArgs args("desc", "KKEY", "");
    args.setFirstRow(2);
    args.setLastRow(4);
    CDBResultList rows;
    EXPECT_TRUE(proxy.select(1, "", args, 6, rows, 50));
    EXPECT_EQ(keysOf(rows), (std::vector<int>{4, 3, 2}));
}

TEST_F(KeyValues, CountsOfTheMatchingRows) {
    insertRows({{1, "a"}, {2, "b"}, {3, "c"}, {4, "a"}});
    CPrstDBProxy& proxy = build();
    const struct {
        int32_t depth;
        const char* where;
        uint32_t expected;
    } cases[] = {{0, "", 4}, {0, "T.KKEY = 'a'", 2}, {0, "T.KKEY = 'a' OR T.KKEY = 'b'", 3},
                 {1, "", 4}, {1, "T.KKEY = 'c'", 1}, {-1, "T.KKEY = 'z'", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " at depth " + std::to_string(c.depth));
        EXPECT_EQ(proxy.count(c.depth, c.where, "", 6), c.expected);
    }
    EXPECT_EQ(recorder->lastArguments("selectCount")[0], "(T.KKEY = 'z') AND T.PK >= 0");
    EXPECT_EQ(recorder->lastArguments("selectCountTraverse")[1], "FAST_SELECT_PK");
}

TEST_F(KeyValues, CommitsRollbacksAndRefreshesSeenAcrossConnections) {
    insertRows({{1, "a"}, {2, "b"}});
    CPrstDBProxy& proxy = build();
    CDBResultPtr record;
    proxy.create(record, 2, 6);
    // As an attribute stores its value: the record is marked changed.
    record->set("KVALUE", "changed");
    record->setModified(true);
    EXPECT_TRUE(proxy.commit(record, 6));

    // A second controller on the folder is a second connection.
    CPrstTestContext other(&host);
    other.open();
    other.build({CPrstTestContext::table(kTable)});
    CDBResultPtr seen;
    other.proxy(kTable).create(seen, 2, 6);
    EXPECT_EQ(seen->get("KVALUE"), "changed");

    record->set("KVALUE", "not stored");
    record->setModified(true);
    EXPECT_TRUE(proxy.rollback(record, 6));
    EXPECT_EQ(record->get("KVALUE"), "changed");

    seen->set("KVALUE", "from the other");
    seen->setModified(true);
    EXPECT_TRUE(other.proxy(kTable).commit(seen, 6));
    EXPECT_TRUE(proxy.refresh(record, 6));
    EXPECT_EQ(record->get("KVALUE"), "from the other");

    recorder->refuse("rollbackRecord");
    expectRaised(dbFailure<14>([&] { proxy.rollback(record, 6); }), "Cannot roll back clone.",
                 "Unable to roll back record with primary key 2 in table 'hlx_keyvalues'.", "CPrstDBProxy::rollback");
    recorder->refuse("commitRecord");
    expectRaised(dbFailure<14>([&] { proxy.commit(record, 6); }), "Cannot commit clone.",
                 "Unable to commit record with primary key 2 in table 'hlx_keyvalues'.", "CPrstDBProxy::commit");
    host.takeFailure();
}

TEST_F(KeyValues, AStatementOfOneValueDerivesIt) {
    insertKeys(3, 7);
    CPrstDBProxy& proxy = build();
    CDBResultList value;
    EXPECT_TRUE(proxy.fastDerived("SELECT_LARGEST_PRIMARY_KEY", hlx::CStringMap(), value, 6));
    ASSERT_EQ(value.size(), 1);
    EXPECT_EQ(value.at(0)->get("MAX"), "7");
    EXPECT_EQ(recorder->lastArguments("fastSelect"), (strings{"SELECT_LARGEST_PRIMARY_KEY", "NO_VALUE_FOUND", "6", "10", kTable, "2"}));

    recorder->refuse("fastSelect", "SELECT_LARGEST_PRIMARY_KEY");
    expectRaised(dbFailure<14>([&] { proxy.fastDerived("SELECT_LARGEST_PRIMARY_KEY", hlx::CStringMap(), value, 6); }),
                 "Cannot derive column value in table 'hlx_keyvalues'.", "The operation failed.",
                 "CPrstDBProxy::fastDerived");
    host.takeFailure();
}

TEST_F(KeyValues, ATraversingCreateHandsOnWhetherTheRecordsAreTransient) {
    CPrstDBProxy& proxy = build();
    for (const bool transient : {false, true}) {
        SCOPED_TRACE(transient);
        CDBResultList records;
        EXPECT_TRUE(proxy.createTraverse(3, transient, records));
        EXPECT_EQ(recorder->lastArguments("createTraverse"),
                  (strings{kTable, "FAST_SELECT_PK", "1", "3", transient ? "true" : "false"}));
        ASSERT_EQ(records.size(), 1);
        // Only a persistent record takes a key of the table.
        EXPECT_EQ(records.at(0)->get("PK"), transient ? "0" : "1");
    }
    EXPECT_EQ(context.session().facade()->generatorValue(kTable), 1);

    recorder->refuse("createTraverse", "", kTable);
    CDBResultList none;
    expectRaised(dbFailure<14>([&] { proxy.createTraverse(3, false, none); }), "Cannot create new database records.",
                 "Unable to create a new nested record in table 'hlx_keyvalues'.", "CPrstDBProxy::createTraverse");
    host.takeFailure();
}
