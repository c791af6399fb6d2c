#include "prst_proxy_test.h"

#include "extended/CExceptionFacade.h"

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
