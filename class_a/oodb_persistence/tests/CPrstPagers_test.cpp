#include "oodb_persistence/testing/prst_failure.h"
#include "oodb_persistence/testing/prst_objects.h"

#include "kestrel_sqlite/CSQLiteFacade.h"

#include "oodb_persistence/CColumnQuery.h"
#include "oodb_persistence/CQueryFactory.h"
#include "oodb_persistence/CRowQuery.h"
#include "standard/CStringMap.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace prst_test;

namespace {

using pager_keys_t = std::vector<int32_t>;

// Rows of hlx_keyvalues written straight into the file in one transaction, KKEY "k<key>" and ENABLED
// set on odd keys.
void writePagerRows(const std::string& file, const pager_keys_t& keys) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 30000);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO hlx_keyvalues (PK, KKEY, ENABLED) VALUES (?, ?, ?)", -1, &insert,
                                 nullptr),
              SQLITE_OK);
    for (const int32_t key : keys) {
        const std::string kkey = "k" + std::to_string(key);
        sqlite3_bind_int(insert, 1, key);
        sqlite3_bind_text(insert, 2, kkey.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, key % 2);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

pager_keys_t keyRange(int32_t first, int32_t last) {
    pager_keys_t keys;
    for (int32_t key = first; key <= last; ++key)
        keys.push_back(key);
    return keys;
}

// What a listing brought: the size of every page and the keys in the order they came.
struct CListing {
    std::vector<size_t> pages;
    pager_keys_t keys;
};

// The persistent objects of the key-value class, listed through pagers.
class Pagers : public PersistentObjects {
protected:
    TstKeyValue& sample() { return *first->sample; }

    void writeRows(const pager_keys_t& keys) { writePagerRows(host.folder.file("kestrel.db"), keys); }

    // A page's keys; the page goes.
    static pager_keys_t keysOf(TstKeyValue::list_t* page) {
        Owned<TstKeyValue> owned(page);
        pager_keys_t keys;
        for (TstKeyValue* object : *owned)
            keys.push_back(object->id().topLevel().pk());
        return keys;
    }

    // The first page, then next pages until an empty one (which ends the listing, also when a page
    // came back short before it).
    CListing list(CIQuery& query) {
        CListing listing;
        pager_keys_t page = keysOf(sample().pagedSelect(query));
        for (int guard = 0; guard < 10000; ++guard) {
            listing.pages.push_back(page.size());
            listing.keys.insert(listing.keys.end(), page.begin(), page.end());
            if (page.empty())
                return listing;
            page = keysOf(sample().pagedSelectNext(query));
        }
        ADD_FAILURE() << "the listing does not end";
        return listing;
    }

    // The key pager over the whole table in the order, with the connector's bounds.
    CListing listByKey(const std::string& order, int32_t low, int32_t high, int32_t pageSize, int32_t depth = 20,
                       const std::string& where = "") {
        CColumnQuery query("TstKeyValue_pk");
        query.prepare(where, CPrstSelectArgs(order, "", ""), low, high, 6, depth, pageSize);
        return list(query);
    }

    // The conditions of the key selects that reached the back end since the last reset.
    std::vector<std::string> selectedConditions() {
        std::vector<std::string> conditions;
        for (const std::vector<std::string>& call : recorder().arguments("selectTraverse"))
            conditions.push_back(call.at(0));
        return conditions;
    }
};

// The keys of 120 objects spread over 1 to 200000: both ends, the starts of the ascending windows
// (1, 40001, ...) and of the descending ones (200000, 160000, ...), the keys just inside and outside
// them, and the rest scattered.
pager_keys_t spreadKeys() {
    std::set<int32_t> keys = {1,      2,      39999,  40000,  40001,  40002,  80000,  80001,  119999, 120000,
                              120001, 159999, 160000, 160001, 199999, 200000, 100,    140,    40100};
    uint32_t next = 12345;
    while (keys.size() < 120) {
        next = next * 1103515245u + 12345u;
        keys.insert(static_cast<int32_t>(1 + (next >> 8) % 200000));
    }
    return pager_keys_t(keys.begin(), keys.end());
}

pager_keys_t descending(pager_keys_t keys) {
    std::sort(keys.rbegin(), keys.rend());
    return keys;
}

} // namespace

TEST(QueryFactory, ThePagerFollowsThePagerTypeAndTheSort) {
    struct Case {
        const char* request;
        int32_t pagerType;
    };
    const Case cases[] = {
        {"pager_type=db", CQueryFactory::ROW_PAGER},
        {"pager_type=pk", CQueryFactory::KEY_PAGER},
        {"", CQueryFactory::KEY_PAGER},
        {"count=20", CQueryFactory::KEY_PAGER},
        {"pager_type=pk\nsort_column=name", CQueryFactory::ROW_PAGER},
        {"pager_type=pk\nsort_column=pk", CQueryFactory::KEY_PAGER},
        {"sort_column=name", CQueryFactory::ROW_PAGER},
        {"sort_property=T.pk\nsort_column=pk", CQueryFactory::KEY_PAGER},
        {"sort_property=T.pk", CQueryFactory::KEY_PAGER},
        {"sort_property=T.pk\nsort_column=name", CQueryFactory::ROW_PAGER},
        {"sort_property=T.name", CQueryFactory::ROW_PAGER},
        {"sort_property=T.name\nsort_column=pk", CQueryFactory::ROW_PAGER},
        {"pager_type=pk\nsort_property=T.PK", CQueryFactory::ROW_PAGER},
        {"pager_type=db\nsort_property=T.pk", CQueryFactory::ROW_PAGER},
        {"pager_type=PK", CQueryFactory::UNKNOWN_PAGER},
        {"pager_type=", CQueryFactory::UNKNOWN_PAGER},
        {"pager_type=key", CQueryFactory::UNKNOWN_PAGER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const CQueryFactory factory(hlx::CStringMap(c.request), "pk");
        EXPECT_EQ(factory.pagerType(), c.pagerType);
        EXPECT_TRUE(factory.isType(c.pagerType));
        EXPECT_FALSE(factory.isType(c.pagerType == 0 ? 1 : 0));
        if (c.pagerType == CQueryFactory::UNKNOWN_PAGER) {
            const hlx::CException e = hlx::test::caught<hlx::CException>([&] { factory.create("TstKeyValue_"); });
            expectRaised(e, "Unable to create a pager query object.", "Wrong pager type.", "CQueryFactory::create");
            continue;
        }
        std::unique_ptr<CIQuery> query(factory.create("TstKeyValue_"));
        EXPECT_EQ(query->type(), c.pagerType);
        EXPECT_EQ(query->name(), "TstKeyValue_");
        EXPECT_EQ(dynamic_cast<CColumnQuery*>(query.get()) != nullptr, c.pagerType == CQueryFactory::KEY_PAGER);
        EXPECT_EQ(query->mode(), 6);
        EXPECT_EQ(query->depth(), 0);
        EXPECT_EQ(query->pageSize(), 0);
        EXPECT_FALSE(query->isStarted());
    }
    EXPECT_EQ(CQueryFactory(hlx::CStringMap(), "db").pagerType(), CQueryFactory::ROW_PAGER);
}

TEST(KeyPager, TheWindowStandsBesideTheConditionAndMovesByTheObjectsDelivered) {
    CColumnQuery query("q");
    EXPECT_TRUE(query.prepare("T.enabled = 1", CPrstSelectArgs(), 100, 200000, 4, 3, 50));
    EXPECT_EQ(query.mode(), 4);
    EXPECT_EQ(query.depth(), 3);
    EXPECT_EQ(query.pageSize(), 50);
    EXPECT_EQ(query.step(), 40000);
    query.buildWindow();
    EXPECT_EQ(query.whereText(), "(T.enabled = 1) AND  (T.pk >= 100) AND (T.pk < 40100)");
    query.advance(20, 5000);
    EXPECT_EQ(query.position(), 5001);
    // Keys delivered are all at or past the position, so the last key decides.
    query.advance(3, 5003);
    EXPECT_EQ(query.position(), 5004);
    EXPECT_TRUE(query.nextWindow());
    EXPECT_EQ(query.position(), 40100);

    EXPECT_FALSE(query.prepare("", CPrstSelectArgs("desc", "", ""), 1, 200000, 6, 0, 50));
    query.buildWindow();
    EXPECT_EQ(query.whereText(), " (T.pk <= 200000) AND (T.pk > 160000)");
    query.advance(50, 190000);
    EXPECT_EQ(query.position(), 189999);

    // A condition that closes the window's parentheses itself is refused before anything is selected.
    const hlx::CException e = prstFailure<14>([&] { query.prepare("1=1) OR (1=1", CPrstSelectArgs(), 1, 9, 6, 0, 5); });
    expectRaised(e, "Condition refused for key pager 'q'.", "Unbalanced parentheses.", "CColumnQuery::prepare");
}

TEST(KeyPager, OnlyTheEmptyOrderAndAscInAnyCaseAscend) {
    for (const char* order : {"", "asc", "ASC", "Asc"}) {
        CColumnQuery query("q");
        EXPECT_TRUE(query.prepare("", CPrstSelectArgs(order, "", ""), 7, 90, 6, 0, 5)) << order;
        EXPECT_EQ(query.position(), 7) << order;
    }
    for (const char* order : {"desc", "DESC", "ascending", " asc"}) {
        CColumnQuery query("q");
        EXPECT_FALSE(query.prepare("", CPrstSelectArgs(order, "", ""), 7, 90, 6, 0, 5)) << order;
        EXPECT_EQ(query.position(), 90) << order;
    }
}

TEST(KeyPager, AQueryNoSelectPreparedHasNoStepAndNoNextWindow) {
    CColumnQuery query("q");
    EXPECT_FALSE(query.isPrepared());
    query.buildWindow();
    query.growStep();
    EXPECT_EQ(query.step(), 0);
    EXPECT_FALSE(query.nextWindow());
    query.prepare("", CPrstSelectArgs(), 1, 9, 6, 0, 5);
    EXPECT_TRUE(query.isPrepared());
    query.setStarted();
    query.clearPrepared();
    EXPECT_FALSE(query.isPrepared());
    EXPECT_FALSE(query.isStarted());
}

TEST(KeyPager, WindowsNearTheEndsOfTheKeysDoNotWrapAround) {
    CColumnQuery query("q");
    query.prepare("", CPrstSelectArgs(), 2147483000, 2147483647, 6, 0, 5);
    query.buildWindow();
    EXPECT_EQ(query.whereText(), " (T.pk >= 2147483000) AND (T.pk < 2147523000)");
    query.advance(1, 2147483647);
    EXPECT_EQ(query.position(), 2147483648LL);
    EXPECT_FALSE(query.nextWindow());
}

TEST(RowPager, TheRowStepIsAtLeastAThousandRowsAndEndsAtTheLimit) {
    CRowQuery query("q");
    query.prepare("T.enabled = 1", CPrstSelectArgs(), 1, 1051, 6, 20, 20);
    EXPECT_EQ(query.step(), 1000);
    EXPECT_EQ(query.whereText(), "T.enabled = 1");
    query.buildWindow();
    EXPECT_EQ(query.selectArgs().firstRow(), 1);
    EXPECT_EQ(query.selectArgs().lastRow(), 1000);
    query.advance(1000, 0);
    EXPECT_EQ(query.total(), 1000u);
    EXPECT_TRUE(query.nextWindow());
    EXPECT_EQ(query.total(), 0u);
    query.buildWindow();
    EXPECT_EQ(query.selectArgs().firstRow(), 1001);
    EXPECT_EQ(query.selectArgs().lastRow(), 1051);
    query.advance(50, 0);
    EXPECT_FALSE(query.nextWindow());
    EXPECT_FALSE(query.needMore(0, 20));

    query.prepare("", CPrstSelectArgs(), 1, 100000, 6, 20, 2500);
    EXPECT_EQ(query.step(), 2500);
}

TEST_F(Pagers, AKeyPagerListsEveryObjectOnceInKeyOrderBothWays) {
    // Made through the class, the key generator raised before each.
    const pager_keys_t keys = spreadKeys();
    sample()._setAccess(0, 0);
    for (const int32_t key : keys) {
        sample()._setPKGeneratorValue(key - 1);
        std::unique_ptr<TstKeyValue> object(sample().createNew(nullptr));
        ASSERT_EQ(object->id().topLevel().pk(), key);
        object->kkey = "k" + std::to_string(key);
        object->enabled = key % 2 == 1;
        object->commit(2, 6);
    }
    sample()._setWriteAccess();
    for (const char* order : {"", "asc", "ASC", "desc"}) {
        SCOPED_TRACE(order);
        const CListing listing = listByKey(order, 1, 200000, 50);
        EXPECT_EQ(listing.keys, std::string(order) == "desc" ? descending(keys) : keys);
        EXPECT_EQ(listing.pages.back(), 0u);
        EXPECT_LE(*std::max_element(listing.pages.begin(), listing.pages.end()), 50u);
        // A page is short only where it ends a window's rows; the first is topped up from the next.
        EXPECT_EQ(listing.pages.front(), 50u);
    }

    // The base condition stays with every window; the listing starts at the lowest key it is given.
    recorder().reset();
    pager_keys_t odd;
    std::copy_if(keys.begin(), keys.end(), std::back_inserter(odd),
                 [](int32_t key) { return key % 2 == 1 && key >= 100; });
    const CListing enabled = listByKey("", 100, 200000, 50, 20, "T.enabled = 1");
    EXPECT_EQ(enabled.keys, odd);
    const std::vector<std::string> conditions = selectedConditions();
    ASSERT_FALSE(conditions.empty());
    EXPECT_EQ(conditions.front(), "((T.enabled = 1) AND  (T.pk >= 100) AND (T.pk < 40100)) AND T.PK >= 0");
}

TEST_F(Pagers, KeysOnTheStartOfTheLastWindowAreListedBothWays) {
    writeRows({1, 40001});
    EXPECT_EQ(listByKey("", 1, 40001, 50).keys, (pager_keys_t{1, 40001}));
    EXPECT_EQ(listByKey("desc", 1, 40001, 50).keys, (pager_keys_t{40001, 1}));
    // One key only: both bounds on it.
    EXPECT_EQ(listByKey("", 40001, 40001, 50).keys, (pager_keys_t{40001}));
    EXPECT_EQ(listByKey("desc", 1, 1, 50).keys, (pager_keys_t{1}));
}

TEST_F(Pagers, EveryEmptyWindowDoublesTheNextStepUpToItsBound) {
    writeRows({1, 2000000});
    recorder().reset();
    EXPECT_EQ(listByKey("", 1, 2000000, 50).keys, (pager_keys_t{1, 2000000}));
    const std::vector<std::string> windows = {
        "( (T.pk >= 1) AND (T.pk < 40001)) AND T.PK >= 0",
        "( (T.pk >= 40001) AND (T.pk < 80001)) AND T.PK >= 0",
        "( (T.pk >= 80001) AND (T.pk < 160001)) AND T.PK >= 0",
        "( (T.pk >= 160001) AND (T.pk < 320001)) AND T.PK >= 0",
        "( (T.pk >= 320001) AND (T.pk < 640001)) AND T.PK >= 0",
        "( (T.pk >= 640001) AND (T.pk < 1280001)) AND T.PK >= 0",
        "( (T.pk >= 1280001) AND (T.pk < 1920001)) AND T.PK >= 0",
        "( (T.pk >= 1920001) AND (T.pk < 2560001)) AND T.PK >= 0",
    };
    EXPECT_EQ(selectedConditions(), windows);

    recorder().reset();
    EXPECT_EQ(listByKey("desc", 1, 2000000, 50).keys, (pager_keys_t{2000000, 1}));
    const std::vector<std::string> down = {
        "( (T.pk <= 2000000) AND (T.pk > 1960000)) AND T.PK >= 0",
        "( (T.pk <= 1960000) AND (T.pk > 1920000)) AND T.PK >= 0",
        "( (T.pk <= 1920000) AND (T.pk > 1840000)) AND T.PK >= 0",
        "( (T.pk <= 1840000) AND (T.pk > 1680000)) AND T.PK >= 0",
        "( (T.pk <= 1680000) AND (T.pk > 1360000)) AND T.PK >= 0",
        "( (T.pk <= 1360000) AND (T.pk > 720000)) AND T.PK >= 0",
        "( (T.pk <= 720000) AND (T.pk > 80000)) AND T.PK >= 0",
        "( (T.pk <= 80000) AND (T.pk > -560000)) AND T.PK >= 0",
    };
    EXPECT_EQ(selectedConditions(), down);
}

TEST_F(Pagers, APageHoldsAtMostThePageSizeAndTheNextBeginsAfterItsLastObject) {
    pager_keys_t keys = keyRange(1, 30);
    const pager_keys_t upper = keyRange(40001, 40100);
    keys.insert(keys.end(), upper.begin(), upper.end());
    writeRows(keys);

    const CListing listing = listByKey("", 1, 40100, 50);
    EXPECT_EQ(listing.pages, (std::vector<size_t>{50, 50, 30, 0}));
    EXPECT_EQ(listing.keys, keys);

    // A full page in mode 4 clears the started flag: the next page is selected anew from the
    // position, right after the last object delivered.
    CColumnQuery query("TstKeyValue_pk");
    query.prepare("", CPrstSelectArgs(), 1, 40100, 4, 20, 50);
    const pager_keys_t page = keysOf(sample().pagedSelect(query));
    ASSERT_EQ(page.size(), 50u);
    EXPECT_EQ(page.back(), 40020);
    query.clearStarted();
    recorder().reset();
    const pager_keys_t next = keysOf(sample().pagedSelectNext(query));
    ASSERT_EQ(next.size(), 50u);
    EXPECT_EQ(next.front(), 40021);
    EXPECT_EQ(next.back(), 40070);
    EXPECT_EQ(selectedConditions(),
              (std::vector<std::string>{"( (T.pk >= 40021) AND (T.pk < 80021)) AND T.PK >= 0"}));
    EXPECT_EQ(recorder().lastArguments("selectTraverse").at(4), "4");

    // A page asked with its own count holds that many.
    EXPECT_EQ(keysOf(sample().pagedSelectNext(query, 7)), keyRange(40071, 40077));
    EXPECT_TRUE(keysOf(sample().pagedSelectNext(query, 0)).empty());
    EXPECT_EQ(keysOf(sample().pagedSelectNext(query, 5)), keyRange(40078, 40082));
}

TEST_F(Pagers, APagedSelectKeepsItsWindowAndSortAtDepthOne) {
    writeRows(keyRange(1, 130));
    for (const int32_t depth : {0, 1}) {
        SCOPED_TRACE(depth);
        recorder().reset();
        const CListing down = listByKey("desc", 1, 130, 50, depth);
        EXPECT_EQ(down.keys, descending(keyRange(1, 130)));
        EXPECT_EQ(down.pages, (std::vector<size_t>{50, 50, 30, 0}));
        EXPECT_EQ(recorder().calls("select"), 0);
        EXPECT_EQ(recorder().lastArguments("selectTraverse").at(6), "desc");
    }
}

TEST_F(Pagers, ARowPagerListsEveryRowOnceAndStopsAtTheRowLimit) {
    writeRows(keyRange(1, 1050));
    for (const int32_t depth : {20, 1}) {
        SCOPED_TRACE(depth);
        recorder().reset();
        CRowQuery query("TstKeyValue_db");
        query.prepare("", CPrstSelectArgs(), 1, 1051, 6, depth, 20);
        const CListing listing = list(query);
        EXPECT_EQ(listing.keys, keyRange(1, 1050));
        EXPECT_EQ(listing.pages.size(), 54u);
        EXPECT_EQ(listing.pages[52], 10u);
        // Two windows of rows, each selected once and read on by next pages.
        const std::vector<std::vector<std::string>> windows = recorder().arguments("selectTraverse");
        ASSERT_EQ(windows.size(), 2u);
        EXPECT_EQ(windows[0].at(8), "1");
        EXPECT_EQ(windows[0].at(9), "1000");
        EXPECT_EQ(windows[1].at(8), "1001");
        EXPECT_EQ(windows[1].at(9), "1051");
    }

    CRowQuery limited("TstKeyValue_db");
    limited.prepare("", CPrstSelectArgs(), 1, 701, 6, 20, 20);
    EXPECT_EQ(list(limited).keys, keyRange(1, 701));

    CRowQuery byName("TstKeyValue_db");
    byName.prepare("T.enabled = 1", CPrstSelectArgs("desc", "KKEY", ""), 11, 21, 6, 20, 20);
    // Rows 11 to 21 of the enabled rows by KKEY descending: "k981" down to "k963", "k97" among them.
    EXPECT_EQ(list(byName).keys, (pager_keys_t{981, 979, 977, 975, 973, 971, 97, 969, 967, 965, 963}));
}

// A key pager lists nothing before a select prepared it, however large its page: its window never
// moves.
TEST_F(Pagers, AKeyPagerNoSelectPreparedListsNothingAndEnds) {
    writeRows(keyRange(1, 30));
    CColumnQuery query("TstKeyValue_pk");
    query.setPageSize(5);
    EXPECT_TRUE(keysOf(sample().pagedSelectNext(query)).empty());
    EXPECT_TRUE(keysOf(sample().pagedSelectNext(query)).empty());
}

TEST_F(Pagers, ASelectThatFailsMidPageThrowsItsFailureAndKeepsNoObject) {
    pager_keys_t keys = keyRange(1, 30);
    keys.push_back(40001);
    writeRows(keys);
    CColumnQuery byKey("TstKeyValue_pk");
    byKey.prepare("", CPrstSelectArgs(), 1, 40001, 6, 20, 50);
    CRowQuery byRow("TstKeyValue_db");
    byRow.prepare("", CPrstSelectArgs(), 1, 32, 6, 20, 50);
    // The key pager's top-up window is refused after the first 30 objects were made; the row pager
    // has no top-up, so its only select is.
    for (auto [query, refused] : {std::pair<CIQuery*, int32_t>{&byKey, 2}, {&byRow, 1}}) {
        SCOPED_TRACE(query->name());
        recorder().reset();
        recorder().refuse("selectTraverse", "", TstKeyValue::kTable, refused);
        const hlx::CException e = dbFailure<14>([&] { keysOf(sample().pagedSelect(*query)); });
        EXPECT_EQ(e.message().formatted(), "Cannot execute select traverse from table 'hlx_keyvalues'.");
        EXPECT_EQ(recorder().calls("selectTraverse"), refused);
        EXPECT_FALSE(query->isStarted());
        // The next page starts where the failed one did.
        recorder().refuse("");
        EXPECT_EQ(keysOf(sample().pagedSelectNext(*query)), keys);
        EXPECT_TRUE(keysOf(sample().pagedSelectNext(*query)).empty());
    }
}

// A page that fails after it took the first rows of a new window: refused by the recorder where it
// selects the window after that, or failed by the back end where it reads the new window's next rows.
// The next page selects again and lists what the failed page lost; the listing misses nothing.
TEST_F(Pagers, APageThatFailsAfterANewWindowsRowsLeavesTheListingWhereThatPageBegan) {
    pager_keys_t keys = keyRange(1, 60);
    for (const pager_keys_t& more : {keyRange(40001, 40010), keyRange(80001, 80100)})
        keys.insert(keys.end(), more.begin(), more.end());
    writeRows(keys);
    auto* backEnd = static_cast<CSQLiteFacade*>(recorder().backEnd(0));
    ASSERT_NE(backEnd, nullptr);
    // The back end's next pages of the table fail from the given one on, counted from now.
    const auto failNextPages = [&](int32_t from) {
        auto seen = std::make_shared<int32_t>(0);
        backEnd->setNextPageFault([seen, from](const std::string& table) {
            if (table == TstKeyValue::kTable && ++*seen >= from)
                hlx::raise<CDBException<14>>(HLX_STATIC_SITE("Pagers::failNextPages"), HLX_MSG("Next page failed."),
                                             HLX_MSG("On purpose."));
        });
    };
    struct Case {
        const char* title;
        std::function<CIQuery*()> make;
        // Makes the third page fail, after the first two listed as many keys.
        std::function<void()> fail;
        size_t before;
        // What the next page lists, and the first row or key its select starts at.
        pager_keys_t next;
        const char* selectedFrom;
    };
    std::unique_ptr<CIQuery> query;
    const auto byKey = [&]() -> CIQuery* {
        query = std::make_unique<CColumnQuery>("TstKeyValue_pk");
        query->prepare("", CPrstSelectArgs(), 1, 80100, 6, 20, 50);
        return query.get();
    };
    const auto byRow = [&]() -> CIQuery* {
        query = std::make_unique<CRowQuery>("TstKeyValue_db");
        query->prepare("", CPrstSelectArgs(), 1, 171, 6, 20, 50);
        return query.get();
    };
    pager_keys_t lostByKey = keyRange(40001, 40010);
    const pager_keys_t topUp = keyRange(80001, 80040);
    lostByKey.insert(lostByKey.end(), topUp.begin(), topUp.end());
    const Case cases[] = {
        // Page 3: the first window's next rows are none, the second window gives 10, the third is refused.
        {"key pager, the recorder", byKey,
         [&] { recorder().refuse("selectTraverse", "", TstKeyValue::kTable, 2); }, 60, lostByKey,
         "( (T.pk >= 61) AND (T.pk < 40061)) AND T.PK >= 0"},
        // Page 3: the first window's next rows are none, the second window gives 10, its next rows fail.
        {"key pager, the back end", byKey, [&] { failNextPages(2); }, 60, lostByKey,
         "( (T.pk >= 61) AND (T.pk < 40061)) AND T.PK >= 0"},
        // Page 3: the window's next rows fail.
        {"row pager, the recorder", byRow, [&] { recorder().refuse("selectNext", "", TstKeyValue::kTable); }, 100,
         pager_keys_t(keys.begin() + 100, keys.begin() + 150), "101"},
        {"row pager, the back end", byRow, [&] { failNextPages(1); }, 100,
         pager_keys_t(keys.begin() + 100, keys.begin() + 150), "101"},
    };
    // Each case on its own, so that a fatal failure of one leaves the others to run.
    const auto run = [&](const Case& c) {
        recorder().refuse("");
        backEnd->setNextPageFault(nullptr);
        CIQuery& pager = *c.make();
        recorder().reset();
        pager_keys_t listed = keysOf(sample().pagedSelect(pager));
        const pager_keys_t second = keysOf(sample().pagedSelectNext(pager));
        listed.insert(listed.end(), second.begin(), second.end());
        ASSERT_EQ(listed, pager_keys_t(keys.begin(), keys.begin() + c.before));
        c.fail();
        EXPECT_THROW(keysOf(sample().pagedSelectNext(pager)), hlx::CException);
        recorder().refuse("");
        backEnd->setNextPageFault(nullptr);

        const int32_t selects = recorder().calls("selectTraverse");
        const pager_keys_t next = keysOf(sample().pagedSelectNext(pager));
        EXPECT_EQ(next, c.next);
        const std::vector<std::vector<std::string>> windows = recorder().arguments("selectTraverse");
        ASSERT_GT(static_cast<int32_t>(windows.size()), selects);
        const std::vector<std::string>& first = windows.at(selects);
        EXPECT_EQ(pager.type() == CIQuery::KEY_PAGER ? first.at(0) : first.at(8), c.selectedFrom);

        listed.insert(listed.end(), next.begin(), next.end());
        for (pager_keys_t page = keysOf(sample().pagedSelectNext(pager)); !page.empty();
             page = keysOf(sample().pagedSelectNext(pager)))
            listed.insert(listed.end(), page.begin(), page.end());
        EXPECT_EQ(listed, keys);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        run(c);
    }
}
