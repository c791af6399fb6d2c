/*
 * Runs condition selects against a SQLite database and compares the keys, counts, records and
 * error texts that come back. The tests insert rows with sql(), then read them by a plain select,
 * by a traversing select that takes join tables and a row range, by next pages, or by a count. A
 * next page names no condition: it goes on from the last select of its table, so the order of
 * calls inside a test matters. The last test asks SQLite for the query plans instead of reading
 * rows.
 */
#include "condition_select_test.h"

#include "kestrel_sqlite/CSQLiteConditionSelect.h"
#include "kestrel_sqlite/CSQLiteSchema.h"
#include "oodb/CDBForeignKeyMap.h"

using sqlite_test::ConditionSelects;
using sqlite_test::keys_t;

namespace {
// Five policies: names with repeats, OIDs against the key order.
const char* kPolicies = "INSERT INTO tftp_policy (PK, NAME, OID, SECURED_REF) VALUES "
                        "(1, 'b', 5, 101), (2, 'a', 4, 102), (3, 'c', 3, 103), (4, 'b', 2, 104), (5, 'a', 1, 105)";
} // namespace

// Both read paths must give the same order. Among equal names the key decides, in the direction of
// the order argument: descending gives 3 (c), 4 and 1 (b), 5 and 2 (a), while ascending gives 2,
// 5, 1, 4, 3. An empty order sorts ascending, and an empty column sorts by the key.
TEST_F(ConditionSelects, SortsRunTheWayTheKeyPagerReadsTheSortOrder) {
    sql(kPolicies);
    // A direction written in the column text holds for that column, and the order argument fills
    // in the others. With desc and "T.NAME ASC, t.oid" the names rise and the OIDs fall, so the
    // two "a" rows come as 2 (OID 4), then 5 (OID 1).
    const struct {
        std::string order;
        std::string column;
        keys_t keys;
    } cases[] = {
        {"desc", "T.NAME", {3, 4, 1, 5, 2}},
        {"asc", "T.NAME", {2, 5, 1, 4, 3}},
        {"ASC", "T.NAME", {2, 5, 1, 4, 3}},
        {"", "T.NAME", {2, 5, 1, 4, 3}},
        {"DESC", "name", {3, 4, 1, 5, 2}},
        {"asc", "T.NAME,T.OID", {5, 2, 4, 1, 3}},
        {"desc", "T.NAME ASC, t.oid", {2, 5, 1, 4, 3}},
        {"asc", "pk", {1, 2, 3, 4, 5}},
        {"desc", "T.pk", {5, 4, 3, 2, 1}},
        {"asc", "T.PK DESC", {5, 4, 3, 2, 1}},
        {"asc", "", {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order + " / " + c.column);
        EXPECT_EQ(selectKeys("tftp_policy", "T.PK >= 0", c.order, c.column), c.keys);
        EXPECT_EQ(traverseKeys("tftp_policy", "T.PK >= 0", "", c.order, c.column), c.keys);
    }

    // Equal names page in key order: nothing repeats, nothing is left out.
    sql("INSERT INTO tftp_policy (PK, NAME) VALUES (17, 'same'), (12, 'same'), (15, 'same'), (11, 'same'), "
        "(16, 'same'), (13, 'same'), (14, 'same')");
    // Seven rows in pages of two come as 2, 2, 2 and 1, so the fourth next page is empty. The page
    // borders fall between equal names, where a position kept by name alone could not tell which
    // rows were already delivered.
    keys_t seen = selectKeys("tftp_policy", "T.NAME = 'same'", "asc", "T.NAME", 2);
    for (int page = 0; page < 4; ++page) {
        const keys_t more = nextKeys("tftp_policy", 2);
        seen.insert(seen.end(), more.begin(), more.end());
    }
    EXPECT_EQ(seen, (keys_t{11, 12, 13, 14, 15, 16, 17}));
}

// A range counts rows in sort order from 1 and includes both ends. An end of -1 leaves it open, a
// start of 0 acts as 1, and a start past the end selects nothing. By descending name the order is
// 3, 4, 1, 5, 2, so range 2 to 3 gives 4 and 1.
TEST_F(ConditionSelects, RangesLimitsAndTheRecordsDelivered) {
    sql(kPolicies);
    using range_t = CDBRowRange;
    EXPECT_EQ(traverseKeys("tftp_policy", "T.PK >= 0", "", "asc", "PK", range_t(1, 3)), (keys_t{1, 2, 3}));
    EXPECT_EQ(traverseKeys("tftp_policy", "T.PK >= 0", "", "asc", "PK", range_t(2, -1)), (keys_t{1, 2, 3, 4, 5}));
    EXPECT_EQ(traverseKeys("tftp_policy", "T.PK >= 0", "", "asc", "PK", range_t(0, 2)), (keys_t{1, 2}));
    EXPECT_EQ(traverseKeys("tftp_policy", "T.PK >= 0", "", "asc", "PK", range_t(4, 3)), keys_t{});
    EXPECT_EQ(traverseKeys("tftp_policy", "T.PK >= 0", "", "desc", "T.NAME", range_t(2, 3)), (keys_t{4, 1}));
    // The range bounds the whole traversal, not one page: 2 to 4 holds three rows, so pages of two
    // bring 2, 1 and then none.
    for (const char* column : {"PK", "T.NAME"}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(traverseKeys("tftp_policy", "T.PK >= 0", "", "asc", column, range_t(2, 4), 2).size(), 2u);
        EXPECT_EQ(nextKeys("tftp_policy", 2).size(), 1u);
        EXPECT_EQ(nextKeys("tftp_policy", 2), keys_t{});
    }
    EXPECT_EQ(traverseKeys("tftp_policy", "T.PK >= 0", "", "asc", "PK", range_t(2, 4), 2), (keys_t{2, 3}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{4}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), keys_t{});
    // A limit of zero or below selects nothing. SQLite reads a negative LIMIT as no limit, so -5
    // handed on unchanged would return all rows.
    for (const int32_t none : {0, -5}) {
        EXPECT_EQ(selectKeys("tftp_policy", "T.PK >= 0", "asc", "PK", none), keys_t{});
        EXPECT_EQ(traverseKeys("tftp_policy", "T.PK >= 0", "", "asc", "PK", range_t(1, 3), none), keys_t{});
        EXPECT_EQ(nextKeys("tftp_policy", none), keys_t{});
    }

    CDBResultList records;
    ASSERT_TRUE(plain("tftp_policy", "T.NAME = 'c'", "asc", "PK", 5, records)) << host.takeFailure();
    ASSERT_EQ(records.size(), 1);
    const CDBResultClone& record = *records.at(0);
    EXPECT_EQ(record.string(), hlx::CStringMap("PK=3\nNAME=c\nDESCRIPTION=\nENABLED=0\nDATA=\nOID=3\nMOD_TIME=0\n"
                                               "SECURED_REF=103\nSECURED_REF_CL=")
                                   .string());
    EXPECT_TRUE(record.isClone());
    EXPECT_TRUE(record.hasData());
    EXPECT_FALSE(record.isModified());
    EXPECT_EQ(record.tableName(), "tftp_policy");
    ASSERT_EQ(record.foreignKeys().size(), 1u);
    EXPECT_EQ(record.foreignKeys().find("SECURED_REF").keyClass()->refPrototype(), "hlx_secured_object");
}

// The memberships of policies 1 (domain 3), 2 (3 and 7), 3 (9) and 4 (-1); a domain's row with the
// key of policy 3 in domain 3.
TEST_F(ConditionSelects, TheDomainAliasFindsEachRowOnceByItsMemberships) {
    sql("INSERT INTO tftp_policy (PK, NAME) VALUES (1, 'p1'), (2, 'p2'), (3, 'p3'), (4, 'p4')");
    // SRC_TABLE starts with the domain as an unsigned 32-bit number, so domain -1 gives
    // 4294967295. Row 5 has the key of policy 3 but belongs to another table; a match on SRC_PK
    // alone would bring policy 3 into domain 3.
    sql("INSERT INTO hlx_domain_id (PK, DOMAIN_ID, SRC_PK, SRC_TABLE) VALUES (1, 3, 1, '3_tftp_policy'), "
        "(2, 3, 2, '3_tftp_policy'), (3, 7, 2, '7_tftp_policy'), (4, 9, 3, '9_tftp_policy'), "
        "(5, 3, 3, '3_hlx_domains'), (6, -1, 4, '4294967295_tftp_policy')");
    for (const char* condition : {"( DI.DOMAIN_ID IN  (3,7)) AND T.PK >= 0",
                                  "((T.NAME <> 'x') AND ( DI.DOMAIN_ID IN  (3,7))) AND T.PK >= 0"}) {
        SCOPED_TRACE(condition);
        // Policy 2 matches through two rows, domains 3 and 7, and must still come once. A plain
        // join would list it twice and make the count 3.
        EXPECT_EQ(selectKeys("tftp_policy", condition), (keys_t{1, 2}));
        EXPECT_EQ(traverseKeys("tftp_policy", condition, "hlx_domain_mships_links"), (keys_t{1, 2}));
        EXPECT_EQ(traverseKeys("tftp_policy", condition, "", "desc", "T.NAME"), (keys_t{2, 1}));
        EXPECT_EQ(counted("tftp_policy", condition), 2);
    }
    EXPECT_EQ(selectKeys("tftp_policy", "DI.DOMAIN_ID = -1"), (keys_t{4}));
    EXPECT_EQ(selectKeys("tftp_policy", "di.domain_id = 9 AND T.PK >= 0"), (keys_t{3}));
    EXPECT_EQ(selectKeys("tftp_policy", "DI.DOMAIN_ID = 3 AND T.PK >= 0", "asc", "DI.DOMAIN_ID"), (keys_t{1, 2}));
    // Names in quoted texts join nothing: UR could not be joined to the policies.
    EXPECT_EQ(selectKeys("tftp_policy", "T.NAME <> 'di.x' AND T.NAME <> \"ur.x\" AND T.PK >= 0"),
              (keys_t{1, 2, 3, 4}));
    EXPECT_EQ(counted("tftp_policy", "T.NAME <> 'ur.x'"), 4);
}

TEST_F(ConditionSelects, TablesJoinThroughTheirReferencesAndLinkTables) {
    sql(kPolicies);
    sql("INSERT INTO hlx_secured_object (PK, DOM_MEMBERSHIPS_REF) VALUES (101, 7), (103, 8)");
    EXPECT_EQ(traverseKeys("tftp_policy", "SC.DOM_MEMBERSHIPS_REF = 7", "hlx_secured_object"), (keys_t{1}));
    // Naming a join table must not filter: this test puts no rows in hlx_domain_mships_links, and
    // all five policies still come. An inner join would drop them.
    EXPECT_EQ(traverseKeys("tftp_policy", "T.PK >= 0", "hlx_domain_mships_links"), (keys_t{1, 2, 3, 4, 5}));
    EXPECT_EQ(traverseKeys("tftp_policy", "T.PK >= 0", " , hlx_domain_mships_links,, hlx_domain_id "),
              (keys_t{1, 2, 3, 4, 5}));

    // Domain 2 is in groups ga and gz, so it sorts by ga.
    sql("INSERT INTO hlx_domains (PK, NAME) VALUES (1, 'd1'), (2, 'd2'), (3, 'd3')");
    sql("INSERT INTO hlx_domain_groups (PK, NAME) VALUES (10, 'gz'), (11, 'ga'), (12, 'gm')");
    sql("INSERT INTO hlx_bi_domgrp_links (PK, BI_SRC_REF, BI_DEST_REF) VALUES (1, 10, 1), (2, 11, 2), (3, 10, 2), "
        "(4, 12, 3)");
    EXPECT_EQ(traverseKeys("hlx_domains", "T.PK >= 0", "hlx_domain_mships_links,hlx_bi_domgrp_links", "asc",
                           "DG.NAME"),
              (keys_t{2, 3, 1}));
    // The smallest group name is the sort value in this direction too: gz (1), gm (3), ga (2). By
    // its largest name, domain 2 would tie with domain 1 at gz and come before 3.
    EXPECT_EQ(traverseKeys("hlx_domains", "T.PK >= 0", "hlx_bi_domgrp_links", "desc", "DG.NAME"), (keys_t{1, 3, 2}));
    // LIKE ignores the case of ASCII letters in SQLite by default, so all three groups match, and
    // their four links lead to three domains, counted once each. The next count names no join
    // table: the DG alias alone brings the join in.
    EXPECT_EQ(counted("hlx_domains", "DG.NAME LIKE 'G%'", "hlx_bi_domgrp_links"), 3);
    EXPECT_EQ(counted("hlx_domains", "DG.NAME = 'gz'"), 2);

    EXPECT_EQ(refused("tftp_policy", "UR.OID = 1"), "Cannot join table 'hlx_roles' to 'tftp_policy'. "
                                                    "(The tables are not related.)");
    EXPECT_EQ(refused("tftp_policy", "T.PK >= 0", "", "UR.OID"), "Cannot join table 'hlx_roles' to 'tftp_policy'. "
                                                                 "(The tables are not related.)");
    // The valid first entry does not hide the bad second one. A semicolon stays part of the name,
    // so "a;b" is refused whole.
    for (const char* joinText : {"a;b", "nosuch"})
        EXPECT_EQ(refused("tftp_policy", "T.PK >= 0", std::string("hlx_domain_id, ") + joinText),
                  std::string("Cannot join table '") + joinText + "' to 'tftp_policy'. (No such table.)");
}

TEST_F(ConditionSelects, NextPagesContinueTheTablesOwnCursor) {
    sql(kPolicies);
    sql("INSERT INTO hlx_keyvalues (PK, KKEY) VALUES (10, 'x'), (11, 'y'), (12, 'z')");
    EXPECT_EQ(selectKeys("tftp_policy", "T.PK >= 0", "asc", "PK", 2), (keys_t{1, 2}));
    EXPECT_EQ(traverseKeys("hlx_keyvalues", "T.PK >= 0", "", "asc", "PK", CDBRowRange(), 1), (keys_t{10}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{3, 4}));
    EXPECT_EQ(nextKeys("hlx_keyvalues", 1), (keys_t{11}));

    // Counts and fast selects leave the cursor alone.
    EXPECT_EQ(traverseKeys("tftp_policy", "T.PK >= 0", "", "asc", "T.NAME", CDBRowRange(), 2), (keys_t{2, 5}));
    EXPECT_EQ(counted("tftp_policy", "T.PK > 3"), 2);
    ASSERT_TRUE(open("tftp_policy", "FAST_SELECT_PK_GT", "SELECT * FROM <<TABLE>> WHERE PK > ? ORDER BY PK", "PK",
                     sqlite_test::LONG_TYPE))
        << host.takeFailure();
    // By name the order is 2, 5, 1, 4, 3. The count and this fast select read the same table in
    // between, yet the next pages deliver 1, 4 and then 3.
    EXPECT_EQ(fastKeys("tftp_policy", "FAST_SELECT_PK_GT", "PK=0", 1), (keys_t{1}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{1, 4}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{3}));
    EXPECT_EQ(nextKeys("tftp_policy", 2), keys_t{});

    // Nothing to continue: none yet, or the last one failed.
    CDBResultList records;
    EXPECT_FALSE(nextPage("hlx_domains", 2, records));
    EXPECT_EQ(host.takeFailure(), "There is no select of table 'hlx_domains' to continue. (No select.)");
    // Key 12 was still undelivered from the earlier select of hlx_keyvalues. The failed select
    // drops that position, so the next page reports an error rather than bringing rows of the
    // older condition.
    EXPECT_NE(refused("hlx_keyvalues", "NOSUCH = 1"), "<selected>");
    EXPECT_FALSE(nextPage("hlx_keyvalues", 2, records));
    EXPECT_EQ(host.takeFailure(), "There is no select of table 'hlx_keyvalues' to continue. (No select.)");
}

TEST_F(ConditionSelects, KeyWindowsAndRowsWrittenBetweenPages) {
    sql("INSERT INTO tftp_policy (PK, ENABLED) VALUES (50, 1), (100, 1), (150, 0), (151, 1), (40099, 1), (40100, 1)");
    EXPECT_EQ(selectKeys("tftp_policy", "(T.enabled = 1) AND  (T.pk >= 100) AND (T.pk < 40100) AND T.PK >= 0"),
              (keys_t{100, 151, 40099}));
    EXPECT_EQ(selectKeys("tftp_policy", "(T.enabled = 1) AND  (T.pk <= 40100) AND (T.pk > 100) AND T.PK >= 0",
                         "desc", "pk"),
              (keys_t{40100, 40099, 151}));

    // Another connection writes a row before the position: the default sort goes on after the last key.
    EXPECT_EQ(selectKeys("tftp_policy", "T.PK >= 0", "asc", "PK", 2), (keys_t{50, 100}));
    sql("INSERT INTO tftp_policy (PK) VALUES (10)");
    // The page goes on with keys above 100. Skipping two rows by count would deliver 100 again,
    // because the new row 10 moved it to third place.
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{150, 151}));
    EXPECT_EQ(selectKeys("tftp_policy", "T.PK >= 0", "desc", "PK", 2), (keys_t{40100, 40099}));
    sql("INSERT INTO tftp_policy (PK) VALUES (50000)");
    EXPECT_EQ(nextKeys("tftp_policy", 2), (keys_t{151, 150}));
}

// The console's pages: T searched by its key, DI by its index, and no pass over all memberships.
TEST_F(ConditionSelects, QueryPlansSearchTheKeyAndTheMembershipIndex) {
    CSQLiteConnection connection(database());
    const CSQLiteTable& policies = *CSQLiteSchema::instance().table("tftp_policy");
    const hlx::CStringMap aliases = sqlite_test::tableAliases();
    // EXPLAIN QUERY PLAN makes SQLite describe the steps without running the statement; column 3
    // of each result row holds the text of one step.
    const auto plan = [&](const CSQLiteStatement& statement) {
        std::string steps;
        CSQLiteStatement explain(connection.handle(), "EXPLAIN QUERY PLAN " + statement.sql());
        while (explain.step())
            steps += explain.text(3) + "\n";
        return steps;
    };
    const std::string window = "( DI.DOMAIN_ID IN  (3,7)) AND  (T.pk >= 100) AND (T.pk < 40100) AND T.PK >= 0";
    for (const char* column : {"PK", "T.NAME"}) {
        CSQLiteConditionSelect select(connection, policies, aliases, sqlite_test::conditionQuery("tftp_policy", window),
                                      true, "asc", column);
        for (const std::string& steps : {plan(*select.compile(select.rowsText(false))),
                                         plan(*select.compile(select.rowsText(true))),
                                         plan(*select.compile(select.countText()))}) {
            SCOPED_TRACE(steps);
            // SQLite prints >= as > in a plan, so this text covers the window's lower bound. Both
            // bounds must limit the search of the key, and the memberships must be looked up by
            // policy key through the index.
            EXPECT_NE(steps.find("SEARCH T USING INTEGER PRIMARY KEY (rowid>? AND rowid<?)"), std::string::npos);
            EXPECT_NE(steps.find("SEARCH DI USING INDEX hlx_domain_id_SRC_PK_SRC_TABLE (SRC_PK=?)"), std::string::npos);
            // T is looked for with a line end or a blank after it, so that a longer name beginning
            // with T does not match.
            for (const char* scan : {"SCAN T\n", "SCAN T ", "SCAN DI"})
                EXPECT_EQ(steps.find(scan), std::string::npos) << scan;
        }
    }
}
