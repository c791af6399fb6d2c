#include "oodb_persistence/CIQuery.h"
#include "oodb_persistence/CPrstQueryTimeOut.h"
#include "oodb_persistence/CPrstSelectArgs.h"
#include "security/CAccessRights.h"
#include "security/CTableRights.h"
#include "security/CTableRightsEntry.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "tftp_connector/tests/connector_host.h"
#include "test_support/hlx_test.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace connector_test;

namespace {

// Counts the select commands that were built.
std::atomic<int> builtSelects{0};

class CCountedSelect : public CAsyncCommand {
public:
    CCountedSelect(CIDirectReplyProxy*, CIQuery*, CPrstTFTPContext*, const CUserAccessToken&, const std::string&,
                   CPrstQueryTimeOut*, const hlx::CStringMap&, CConnectorProxyTask::reply_result_t result)
        : CAsyncCommand("test-select"), m_result(result) {
        ++builtSelects;
    }
    void execute(uint32_t) override { m_result.setSucceeded(true); }
    void complete() override { m_result.signal(); }

private:
    CConnectorProxyTask::reply_result_t m_result;
};

// A select that sets its pager up, as a select does, with a where text of "size" bytes.
class CPreparingSelect : public CAsyncCommand {
public:
    CPreparingSelect(CIDirectReplyProxy*, CIQuery* pager, CPrstTFTPContext*, const CUserAccessToken&,
                     const std::string&, CPrstQueryTimeOut*, const hlx::CStringMap& args,
                     CConnectorProxyTask::reply_result_t result)
        : CAsyncCommand("test-preparing-select"), m_pager(pager), m_size(args.getLong("size", 0)), m_result(result) {}
    void execute(uint32_t) override {
        m_pager->prepare(std::string(static_cast<size_t>(m_size), 'x'), CPrstSelectArgs(), 1, 9, 6, 0, 5);
        m_result.setSucceeded(true);
    }
    void complete() override { m_result.signal(); }

private:
    CIQuery* m_pager;
    int32_t m_size;
    CConnectorProxyTask::reply_result_t m_result;
};

// The pager bookkeeping runs on the caller's thread and opens nothing: a task that was never started.
class PagerQueries : public ::testing::Test {
protected:
    void SetUp() override { host.settings.set("rconsole.max_select_count", "100"); }

    TestConnector& task() {
        if (!m_task)
            m_task = std::make_unique<TestConnector>(&host);
        return *m_task;
    }
    std::vector<std::string> keys() {
        std::vector<std::string> out;
        for (const auto& [key, query] : task()._storedQueries())
            out.push_back(key);
        return out;
    }

    ConnectorHost host;

private:
    std::unique_ptr<TestConnector> m_task;
};

} // namespace

TEST_F(PagerQueries, SelectsStoreReplaceAndCapTheirQueriesAndSelectNextsContinueThem) {
    struct Step {
        const char* title;
        const char* className;
        bool next;
        const char* arguments;
        // A failure's message and reason; the rest is then unchecked but the keys.
        const char* message;
        const char* reason;
        int32_t type;
        int32_t pageSize;
        // The step whose query this one continues; -1 for a new query.
        int32_t sameAs;
        std::vector<std::string> keys;
    };
    const Step steps[] = {
        {"a select without pager", "CPrstDomain", false, "", nullptr, nullptr, CIQuery::KEY_PAGER, 0, -1,
         {"CPrstDomain_"}},
        {"a named pager", "CPrstDomain", false, "pager=p1\ncount=20", nullptr, nullptr, CIQuery::KEY_PAGER, 20, -1,
         {"CPrstDomain_", "CPrstDomain_p1"}},
        {"no count keeps the page size", "CPrstDomain", true, "pager=p1", nullptr, nullptr, CIQuery::KEY_PAGER, 20, 1,
         {"CPrstDomain_", "CPrstDomain_p1"}},
        {"a larger count is capped", "CPrstDomain", true, "pager=p1\ncount=500", nullptr, nullptr,
         CIQuery::KEY_PAGER, 100, 1, {"CPrstDomain_", "CPrstDomain_p1"}},
        {"a select-next keeps the type", "CPrstDomain", true, "pager=p1\npager_type=db\ncount=", nullptr, nullptr,
         CIQuery::KEY_PAGER, 100, 1, {"CPrstDomain_", "CPrstDomain_p1"}},
        {"a select of another type replaces", "CPrstDomain", false, "pager=p1\npager_type=db\ncount=5", nullptr,
         nullptr, CIQuery::ROW_PAGER, 5, -1, {"CPrstDomain_", "CPrstDomain_p1"}},
        {"a select of the same type continues", "CPrstDomain", false, "pager=p1\npager_type=db", nullptr, nullptr,
         CIQuery::ROW_PAGER, 5, 5, {"CPrstDomain_", "CPrstDomain_p1"}},
        {"a sort by another column pages by row", "CPrstDomain", false, "sort_column=name\ncount=7", nullptr,
         nullptr, CIQuery::ROW_PAGER, 7, -1, {"CPrstDomain_", "CPrstDomain_p1"}},
        {"an unknown pager", "CPrstDomain", true, "pager=p9", "Cannot find query for pager p9, class CPrstDomain.",
         "No such query.", 0, 0, -1, {"CPrstDomain_", "CPrstDomain_p1"}},
        {"a class never selected", "CPrstDomainGroup", true, "", "Cannot find query for pager , class CPrstDomainGroup.",
         "No such query.", 0, 0, -1, {"CPrstDomain_", "CPrstDomain_p1"}},
        {"no such pager type", "CPrstDomain", false, "pager=p1\npager_type=zz", "Unable to create a pager query object.",
         "Wrong pager type.", 0, 0, -1, {"CPrstDomain_"}},
        {"the type comes back", "CPrstDomain", false, "pager=p1", nullptr, nullptr, CIQuery::KEY_PAGER, 0, -1,
         {"CPrstDomain_", "CPrstDomain_p1"}},
    };
    const CUserAccessToken token;
    int32_t index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        const hlx::CStringMap arguments(step.arguments);
        builtSelects = 0;
        if (step.message != nullptr) {
            CIQuery* before = task()._currentQuery();
            hlx::CException e = hlx::test::caught<hlx::CException>([&] {
                task()._streamOperation<CCountedSelect>(nullptr, step.className, "domain", token, arguments, step.next);
            });
            EXPECT_EQ(e.message().formatted(), step.message);
            EXPECT_EQ(e.reason().formatted(), step.reason);
            EXPECT_EQ(builtSelects.load(), 0);
            // The current query stays unless the failure destroyed it.
            bool stored = false;
            for (const auto& [key, query] : task()._storedQueries())
                stored = stored || query.get() == before;
            EXPECT_EQ(task()._currentQuery(), stored ? before : nullptr);
        } else {
            CIQuery* query = task()._query(step.className, arguments, step.next);
            ASSERT_NE(query, nullptr);
            EXPECT_EQ(query->type(), step.type);
            EXPECT_EQ(query->pageSize(), step.pageSize);
            EXPECT_EQ(task()._currentQuery(), query);
            // A new query is set up as its select would, and marked with its step, so that a continued
            // one shows where it began.
            if (step.sameAs < 0) {
                EXPECT_EQ(query->depth(), 0);
                EXPECT_FALSE(query->isPrepared());
                query->prepare("", CPrstSelectArgs(), 1, 1, 6, 0, query->pageSize());
                query->setDepth(1000 + index);
            } else {
                EXPECT_EQ(query->depth(), 1000 + step.sameAs);
            }
        }
        EXPECT_EQ(keys(), step.keys);
        ++index;
    }
    // A current query destroyed by a failed select is current no more.
    task()._query("CPrstDomain", hlx::CStringMap("pager=p1"), false);
    EXPECT_THROW(task()._query("CPrstDomain", hlx::CStringMap("pager=p1\npager_type=zz"), false), hlx::CException);
    EXPECT_EQ(task()._currentQuery(), nullptr);
    EXPECT_EQ(keys(), std::vector<std::string>{"CPrstDomain_"});
}

TEST_F(PagerQueries, ASelectNextContinuesOnlyAPagerThatASelectSetUp) {
    const CUserAccessToken token;
    const hlx::CStringMap arguments("pager=a");
    CIQuery* query = task()._query("CPrstTFTPPolicy", arguments, false);
    const auto refusedNext = [&] {
        builtSelects = 0;
        hlx::CException e = hlx::test::caught<hlx::CException>([&] {
            task()._streamOperation<CCountedSelect>(nullptr, "CPrstTFTPPolicy", "package", token, arguments, true);
        });
        EXPECT_EQ(e.message().formatted(), "Cannot find query for pager a, class CPrstTFTPPolicy.");
        EXPECT_EQ(e.reason().formatted(), "No such query.");
        EXPECT_EQ(e.where(), "CConnectorProxyTask::_query");
        EXPECT_EQ(builtSelects.load(), 0);
        EXPECT_EQ(keys(), std::vector<std::string>{"CPrstTFTPPolicy_a"});
    };
    refusedNext();
    query->prepare("", CPrstSelectArgs(), 1, 9, 6, 0, 5);
    EXPECT_TRUE(query->isPrepared());
    EXPECT_EQ(task()._query("CPrstTFTPPolicy", arguments, true), query);
    // A select refused before it set the pager up again leaves it so, and started no more.
    query->setStarted();
    query->clearPrepared();
    EXPECT_FALSE(query->isStarted());
    refusedNext();
}

TEST_F(PagerQueries, APagerNameLongerThan64BytesIsRefusedBeforeAnythingIsStored) {
    const CUserAccessToken token;
    const std::string longest(64, 'p');
    CIQuery* kept = task()._query("CPrstDomain", hlx::CStringMap("pager=" + longest), false);
    kept->prepare("", CPrstSelectArgs(), 1, 9, 6, 0, 5);
    for (const std::string& name : {longest + "q", std::string(400000, 'n')}) {
        for (const bool next : {false, true}) {
            SCOPED_TRACE(std::to_string(name.size()) + (next ? " select-next" : " select"));
            builtSelects = 0;
            hlx::CException e = hlx::test::caught<hlx::CException>([&] {
                task()._streamOperation<CCountedSelect>(nullptr, "CPrstDomain", "domain", token,
                                                        hlx::CStringMap("pager=" + name), next);
            });
            EXPECT_EQ(e.message().formatted(), "Cannot process query.");
            EXPECT_EQ(e.reason().formatted(), "The 'pager' argument must be at most 64 bytes.");
            EXPECT_EQ(builtSelects.load(), 0);
            EXPECT_EQ(keys(), std::vector<std::string>{"CPrstDomain_" + longest});
            EXPECT_EQ(task()._currentQuery(), kept);
        }
    }
    EXPECT_EQ(task()._query("CPrstDomain", hlx::CStringMap("pager=" + longest), true), kept);
}

TEST_F(PagerQueries, ASessionKeepsAtMost32PagersAndAtMost8MiBOfTheirTexts) {
    host.load();
    TestConnector connector(&host);
    ASSERT_EQ(connector.run(), 0);
    const CUserAccessToken token;
    const auto select = [&](int i, int32_t size) {
        connector._streamOperation<CPreparingSelect>(
            nullptr, "CPrstTFTPPolicy", "package", token,
            hlx::CStringMap("pager=p" + std::to_string(i) + "\nsize=" + std::to_string(size)), false);
    };
    const auto stored = [&] {
        std::vector<std::string> out;
        for (const auto& [key, query] : connector._storedQueries())
            out.push_back(key.substr(std::string("CPrstTFTPPolicy_").size()));
        return out;
    };
    const auto has = [&](const char* name) {
        const std::vector<std::string> names = stored();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (int i = 0; i < 32; ++i)
        select(i, 0);
    // A select-next uses its pager too: of p0 and p1, p1 is the least recently used.
    connector._query("CPrstTFTPPolicy", hlx::CStringMap("pager=p0"), true);
    select(32, 0);
    EXPECT_EQ(stored().size(), 32u);
    EXPECT_TRUE(has("p0"));
    EXPECT_FALSE(has("p1"));
    EXPECT_TRUE(has("p32"));
    const hlx::CException dropped = hlx::test::caught<hlx::CException>(
        [&] { connector._query("CPrstTFTPPolicy", hlx::CStringMap("pager=p1"), true); });
    EXPECT_EQ(dropped.message().formatted(), "Cannot find query for pager p1, class CPrstTFTPPolicy.");

    // Texts of 3 MiB: once the third select set its pager up, the least recently used pagers go
    // until the rest fit.
    for (int i = 40; i < 43; ++i)
        select(i, 3 << 20);
    EXPECT_EQ(stored(), (std::vector<std::string>{"p41", "p42"}));
    // A pager larger than the bound by itself stays while it is in use, alone.
    select(43, 9 << 20);
    EXPECT_EQ(stored(), std::vector<std::string>{"p43"});
    connector.stop();
}

TEST_F(PagerQueries, OnlyTheCurrentQueryKeepsItsStartedFlag) {
    CIQuery* a = task()._query("CPrstDomain", hlx::CStringMap(), false);
    CIQuery* b = task()._query("CPrstDomain", hlx::CStringMap("pager=b"), false);
    CIQuery* c = task()._query("CPrstCapability", hlx::CStringMap(), false);
    ASSERT_EQ(task()._currentQuery(), c);
    const auto startAll = [&] {
        for (CIQuery* q : {a, b, c})
            q->setStarted();
    };
    const auto flags = [&] { return std::vector<bool>{a->isStarted(), b->isStarted(), c->isStarted()}; };

    startAll();
    task()._activateQuery(c);
    EXPECT_EQ(flags(), (std::vector<bool>{true, true, true}));
    task()._activateQuery(a);
    EXPECT_EQ(flags(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(task()._currentQuery(), a);

    startAll();
    task()._clearQueries();
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(task()._currentQuery(), nullptr);
    EXPECT_EQ(task()._storedQueries().size(), 3u);

    // Invalidating one query by its key leaves the others and the current query.
    startAll();
    task()._activateQuery(b);
    startAll();
    task()._query(std::string("CPrstDomain_"));
    EXPECT_EQ(flags(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(task()._currentQuery(), b);
    hlx::CException e = hlx::test::caught<hlx::CException>([&] { task()._query(std::string("cprstdomain_")); });
    EXPECT_EQ(e.message().formatted(), "Unable to invalidate query.");
    EXPECT_EQ(e.reason().formatted(), "No query matches key cprstdomain_.");
    EXPECT_EQ(e.where(), "CConnectorProxyTask::_query");
    EXPECT_EQ(e.module(), "tftp_connector");
    EXPECT_EQ(flags(), (std::vector<bool>{false, true, true}));
}

TEST_F(PagerQueries, TheQueryModeFollowsTheForceCommitSetting) {
    const std::pair<const char*, int32_t> cases[] = {
        {nullptr, 6}, {"false", 6}, {"true", 4}, {"TRUE", 4}, {"True", 4}, {"yes", 6}, {"1", 6}};
    for (const auto& [value, mode] : cases) {
        SCOPED_TRACE(value == nullptr ? "<unset>" : value);
        ConnectorHost settings;
        if (value != nullptr)
            settings.settings.set("rconsole.force_commit_after_select", value);
        TestConnector connector(&settings);
        CIQuery* query = connector._query("CPrstTFTPPolicy", hlx::CStringMap(), false);
        EXPECT_EQ(query->mode(), mode);
        query->setMode(1);
        EXPECT_EQ(connector._setQueryMode(query), query);
        EXPECT_EQ(query->mode(), mode);
    }
}

TEST_F(PagerQueries, TheSettingsAreReadOnceWithTheirDefaults) {
    struct Case {
        const char* maxSelectCount;
        const char* commitTimeOut;
        int32_t max;
        int32_t timeOut;
    };
    const Case cases[] = {{nullptr, nullptr, 10000, 600}, {"20", "5", 20, 5}, {"lots", "", 10000, 600}};
    for (const Case& c : cases) {
        ConnectorHost settings;
        if (c.maxSelectCount != nullptr)
            settings.settings.set("rconsole.max_select_count", c.maxSelectCount);
        if (c.commitTimeOut != nullptr)
            settings.settings.set("rconsole.commit_time_out", c.commitTimeOut);
        TestConnector connector(&settings);
        EXPECT_EQ(connector.maxSelectCount(), c.max);
        EXPECT_EQ(connector.commitTimeOut()->timeOut(), c.timeOut);
        settings.settings.set("rconsole.max_select_count", "3");
        EXPECT_EQ(connector.maxSelectCount(), c.max);
    }
}

TEST(ConnectorSuperUser, AnyEntryForTheAdministratorsDomainMakesASuperUser) {
    CTableRights administratorsWithoutRights;
    administratorsWithoutRights[CDomainID::administrators()] = CTableRightsEntry();
    CUserAccessToken loggedIn;
    loggedIn.setTableRights(administratorsWithoutRights);
    CTableRights otherDomain;
    otherDomain[CDomainID(7)] = CTableRightsEntry();
    CUserAccessToken other;
    other.setTableRights(otherDomain);
    CUserAccessToken allFlagOnly;
    allFlagOnly.grantAccess(CDomainID(7), "*", CAccessRights::all);
    CTableRights flagged = allFlagOnly.tableRights();
    flagged.setAllRights();
    allFlagOnly.setTableRights(flagged);

    const std::pair<CUserAccessToken, bool> cases[] = {
        {CUserAccessToken(CDomainID::administrators(), CTableRightsEntry()), true},
        {loggedIn, true},
        {CUserAccessToken(CDomainID::administrators(), "*", CAccessRights(CAccessRights::all)), true},
        {CUserAccessToken(), false},
        {other, false},
        {allFlagOnly, false},
    };
    for (const auto& [token, superUser] : cases)
        EXPECT_EQ(TestConnector::_isSuperUser(token), superUser) << token.string();
}
