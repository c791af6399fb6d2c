#include "condition_select_test.h"

#include "kestrel_sqlite/CSQLiteFacade.h"
#include "kestrel_sqlite/CSQLiteSelectCache.h"

#include <memory>

using sqlite_test::keys_t;
using sqlite_test::keysOf;

namespace {
// Facades of the plug-in's own code, for their compile count, on one file with policies 1 to 6 in
// the domains 1 (odd keys) and 2 (even keys).
class SelectCache : public sqlite_test::ConditionSelects {
protected:
    SelectCache() {
        sql("INSERT INTO tftp_policy (PK, NAME) VALUES (1, 'f'), (2, 'e'), (3, 'd'), (4, 'c'), (5, 'b'), (6, 'a')");
        for (int key = 1; key <= 6; ++key)
            sql("INSERT INTO hlx_domain_id (DOMAIN_ID, SRC_PK, SRC_TABLE) VALUES (" + std::to_string(2 - key % 2) +
                ", " + std::to_string(key) + ", '" + std::to_string(2 - key % 2) + "_tftp_policy')");
        seams = openSeams();
    }

    std::unique_ptr<CSQLiteFacade> openSeams() {
        auto made = std::make_unique<CSQLiteFacade>(&host);
        EXPECT_TRUE(made->open("", temp.path(), 23, false)) << host.takeFailure();
        const hlx::CStringMap aliases = sqlite_test::tableAliases();
        made->setTableAliases(&aliases);
        return made;
    }

    // The keys of a traversing select on the facade, and how many statements it compiled.
    keys_t select(CSQLiteFacade& facade, const std::string& condition, int64_t& compiled,
                  const std::string& table = "tftp_policy", const std::string& sort = "PK", int32_t count = 50) {
        const int64_t before = facade.outsideCompiles();
        CDBQuerySpec query = sqlite_test::conditionQuery(table, condition, "hlx_domain_mships_links");
        CDBResultList records;
        CDBRowRange range;
        EXPECT_TRUE(facade.selectTraverse(query, records, table, 2, 20, "asc", sort, &range, count, 0))
            << host.takeFailure();
        compiled = facade.outsideCompiles() - before;
        return keysOf(records);
    }
    keys_t next(CSQLiteFacade& facade, int64_t& compiled, int32_t count = 2) {
        const int64_t before = facade.outsideCompiles();
        CDBQuerySpec query = sqlite_test::conditionQuery("tftp_policy", "T.PK < 0");
        CDBResultList records;
        EXPECT_TRUE(facade.selectNext(query, records, 3, 0, "asc", "selected_tag_sort", count, "tftp_policy"))
            << host.takeFailure();
        compiled = facade.outsideCompiles() - before;
        return keysOf(records);
    }
    int64_t count(CSQLiteFacade& facade, const std::string& condition, int64_t& compiled) {
        const int64_t before = facade.outsideCompiles();
        CDBQuerySpec query = sqlite_test::conditionQuery("tftp_policy", condition, "", CDBQuerySpec::RESULT_VALUE);
        CDBResultList records;
        EXPECT_TRUE(facade.selectCountTraverse(query, records, "tftp_policy", 2, 20)) << host.takeFailure();
        compiled = facade.outsideCompiles() - before;
        return records.size() == 1 ? std::stoll(records.at(0)->get("COUNT")) : -1;
    }

    std::unique_ptr<CSQLiteFacade> seams;
};
} // namespace

// The second run compiles nothing and still reads the file as it is now; next pages continue the
// select that ran last, their statement kept as well.
TEST_F(SelectCache, ASelectRunAgainCompilesNothingAndSeesNewRows) {
    int64_t compiled = -1;
    const std::string domain1 = "( DI.DOMAIN_ID IN  (1)) AND T.PK >= 0";
    EXPECT_EQ(select(*seams, domain1, compiled), (keys_t{1, 3, 5}));
    // One statement, as a plain select compiles.
    EXPECT_EQ(compiled, 1);
    EXPECT_EQ(select(*seams, domain1, compiled), (keys_t{1, 3, 5}));
    EXPECT_EQ(compiled, 0);

    sql("INSERT INTO tftp_policy (PK, NAME) VALUES (7, 'g')");
    sql("INSERT INTO hlx_domain_id (DOMAIN_ID, SRC_PK, SRC_TABLE) VALUES (1, 7, '1_tftp_policy')");
    EXPECT_EQ(select(*seams, domain1, compiled), (keys_t{1, 3, 5, 7}));
    EXPECT_EQ(compiled, 0);

    // A first page cut short, its next pages after the last key, twice over: the kept statements start
    // again from their own bindings.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(select(*seams, domain1, compiled, "tftp_policy", "PK", 2), (keys_t{1, 3}));
        EXPECT_EQ(compiled, 0);
        EXPECT_EQ(next(*seams, compiled), (keys_t{5, 7}));
        EXPECT_EQ(compiled, round == 0 ? 1 : 0);
        EXPECT_EQ(next(*seams, compiled), keys_t{});
    }

    EXPECT_EQ(count(*seams, domain1, compiled), 4);
    EXPECT_EQ(compiled, 1);
    sql("DELETE FROM tftp_policy WHERE PK = 7");
    EXPECT_EQ(count(*seams, domain1, compiled), 3);
    EXPECT_EQ(compiled, 0);

    // The accounts' rows come whole: the guard checks their condition alone first, once.
    EXPECT_EQ(select(*seams, "T.PK >= 0", compiled, "hlx_user_accounts"), keys_t{});
    EXPECT_EQ(compiled, 2);
    EXPECT_EQ(select(*seams, "T.PK >= 0", compiled, "hlx_user_accounts"), keys_t{});
    EXPECT_EQ(compiled, 0);
}

// A refused text is refused every time, compiles nothing, and leaves nothing that a next page could
// continue.
TEST_F(SelectCache, ARefusedConditionIsRefusedAgainAndKeepsNothing) {
    for (const std::string condition : {"T.PK > 0 AND zeroblob(9) IS NOT NULL",
                                        "T.PK IN (SELECT PK FROM hlx_user_accounts WHERE PASS LIKE 'a%')"}) {
        SCOPED_TRACE(condition);
        for (int round = 0; round < 2; ++round) {
            const int64_t before = seams->outsideCompiles();
            CDBQuerySpec query = sqlite_test::conditionQuery("tftp_policy", condition);
            CDBResultList records;
            CDBRowRange range;
            EXPECT_FALSE(seams->selectTraverse(query, records, "tftp_policy", 2, 20, "asc", "PK", &range, 5, 0));
            EXPECT_EQ(host.takeFailure().rfind("Condition refused for table 'tftp_policy'.", 0), 0u);
            EXPECT_EQ(seams->outsideCompiles(), before);
            EXPECT_FALSE(seams->selectNext(query, records, 3, 0, "asc", "selected_tag_sort", 5, "tftp_policy"));
            EXPECT_EQ(host.takeFailure(), "There is no select of table 'tftp_policy' to continue. (No select.)");
        }
    }
}

// More texts than are kept all select right; the least recently used one compiles again, the
// others do not.
TEST_F(SelectCache, TheLeastRecentlyUsedTextGoesFirst) {
    const auto window = [](int from) { return "T.PK >= " + std::to_string(from % 6 + 1) + " AND " +
                                              std::to_string(from) + " = " + std::to_string(from); };
    const int texts = static_cast<int>(CSQLiteSelectCache::kKept) + 4;
    int64_t compiled = -1;
    for (int round = 0; round < 2; ++round)
        for (int text = 0; text < texts; ++text) {
            keys_t expected;
            for (int64_t key = text % 6 + 1; key <= 6; ++key)
                expected.push_back(key);
            SCOPED_TRACE(std::to_string(round) + "/" + std::to_string(text));
            EXPECT_EQ(select(*seams, window(text), compiled), expected);
            // Each text was pushed out by the ones after it before its turn came again.
            EXPECT_EQ(compiled, 1);
        }
    // The most recent ones are still there; an old one kept in use stays while newer ones push others out.
    EXPECT_EQ(select(*seams, window(texts - 1), compiled).size(), size_t(6 - (texts - 1) % 6));
    EXPECT_EQ(compiled, 0);
    const int oldest = texts - static_cast<int>(CSQLiteSelectCache::kKept);
    select(*seams, window(oldest), compiled);
    EXPECT_EQ(compiled, 0);
    select(*seams, window(1000), compiled);
    EXPECT_EQ(compiled, 1);
    select(*seams, window(oldest), compiled);
    EXPECT_EQ(compiled, 0);
    select(*seams, window(oldest + 1), compiled);
    EXPECT_EQ(compiled, 1);
}

// Each facade compiles on its own connection; closing one lets its statements go, and it starts
// again from nothing once it opens.
TEST_F(SelectCache, EachFacadeKeepsItsOwnUntilItCloses) {
    int64_t compiled = -1;
    EXPECT_EQ(select(*seams, "T.PK <= 2", compiled), (keys_t{1, 2}));
    EXPECT_EQ(compiled, 1);
    std::unique_ptr<CSQLiteFacade> second = openSeams();
    EXPECT_EQ(select(*second, "T.PK <= 2", compiled), (keys_t{1, 2}));
    EXPECT_EQ(compiled, 1);
    EXPECT_EQ(select(*second, "T.PK <= 2", compiled), (keys_t{1, 2}));
    EXPECT_EQ(compiled, 0);

    // New aliases may join otherwise.
    const hlx::CStringMap aliases = sqlite_test::tableAliases();
    seams->setTableAliases(&aliases);
    EXPECT_EQ(select(*seams, "T.PK <= 2", compiled), (keys_t{1, 2}));
    EXPECT_EQ(compiled, 1);

    seams->close();
    ASSERT_TRUE(seams->open("", temp.path(), 23, false)) << host.takeFailure();
    seams->setTableAliases(&aliases);
    EXPECT_EQ(select(*seams, "T.PK <= 2", compiled), (keys_t{1, 2}));
    EXPECT_EQ(compiled, 1);
    // A cursor that outlives its cache entry still pages.
    EXPECT_EQ(select(*seams, "T.PK >= 1", compiled, "tftp_policy", "PK", 4), (keys_t{1, 2, 3, 4}));
    for (int text = 0; text < static_cast<int>(CSQLiteSelectCache::kKept) + 1; ++text) {
        CDBQuerySpec query = sqlite_test::conditionQuery("tftp_policy", "T.PK = " + std::to_string(text), "",
                                                         CDBQuerySpec::RESULT_VALUE);
        CDBResultList records;
        ASSERT_TRUE(seams->selectCount(query, records, 2, "tftp_policy")) << host.takeFailure();
    }
    EXPECT_EQ(next(*seams, compiled), (keys_t{5, 6}));
    // Closed with a cursor and a full cache; ASan sees whether anything stays.
    seams->close();
    EXPECT_EQ(seams->outsideCompiles(), 0);
}
