#include "extended/CExceptionFacade.h"
#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstQueryTimeOut.h"
#include "oodb_persistence/testing/CIFacadeRecorder.h"
#include "rconsole_database/CCmdSelectPersistent.h"
#include "rconsole_database/CConsoleCondition.h"
#include "rconsole_database/CRecordColumns.h"
#include "security/CAccessRights.h"
#include "security/CDomainID.h"
#include "security/CTableRights.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "tftp_connector/CConsoleRecordTypes.h"
#include "tftp_connector/tests/connector_host.h"
#include "tftp_connector/tests/listing_seed.h"
#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_database/CPrstTFTPPolicy.h"
#include "tftp_database/testing/CPrstSeedFixture.h"
#include "test_support/hlx_test.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace connector_test;

namespace {

using names_t = std::vector<std::string>;

hlx::CStringMap argumentsOf(const std::string& text) {
    hlx::CStringMap arguments(true);
    std::istringstream in(text);
    std::string pair;
    while (std::getline(in, pair, ' ')) {
        const size_t equals = pair.find('=');
        if (!pair.empty())
            arguments.add(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
    }
    return arguments;
}

// One argument whose value may hold blanks.
hlx::CStringMap argument(const std::string& key, const std::string& value) {
    hlx::CStringMap arguments(true);
    arguments.set(key, value);
    return arguments;
}

// A reply as the console peer reads it: the records (their lines up to "-") and what follows.
struct Reply {
    std::vector<hlx::CStringMap> records;
    std::vector<std::string> recordTexts;
    std::string end;

    names_t names() const {
        names_t out;
        for (const hlx::CStringMap& record : records)
            out.push_back(record.get("name", std::string()));
        return out;
    }
};

Reply parse(const std::string& text) {
    Reply reply;
    std::istringstream in(text);
    std::string line;
    std::string current;
    while (std::getline(in, line)) {
        if (line == "-") {
            reply.recordTexts.push_back(current);
            reply.records.emplace_back(current, "\n");
            current.clear();
        } else if (line.rfind("code=", 0) == 0) {
            reply.end = line;
        } else {
            current += line + "\n";
        }
    }
    return reply;
}

// A database seeded before the task starts: a reader "bob" (policy:read in his role's domain
// "viewers", and, as every token, read on everything in Observers), an editor "alice" whose domain
// "editors" bob cannot read, the super user "root", policies in those domains and two stored queries.
class Listings : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    void start(const std::function<void(CPrstSeedFixture&)>& more = nullptr,
               const std::string& maxSelectCount = std::string()) {
        try {
            _start(more, maxSelectCount);
        } catch (hlx::CException& e) {
            FAIL() << e.message().formatted() << " / " << e.reason().formatted() << " at " << e.where();
        }
    }

    void _start(const std::function<void(CPrstSeedFixture&)>& more, const std::string& maxSelectCount) {
        {
            CPrstSeedFixture seed(folder.file("db"), folder.file("storage"));
            seed.open();
            q1 = listing_test::seedListings(seed);
            if (more)
                more(seed);
            seed.close();
        }
        host = std::make_unique<ConnectorHost>(folder.file("db"), folder.file("storage"));
        if (!maxSelectCount.empty())
            host->settings.set("rconsole.max_select_count", maxSelectCount);
        if (forceCommit)
            host->settings.set("rconsole.force_commit_after_select", "true");
        host->load();
        task = std::make_unique<TestConnector>(host.get());
        ASSERT_EQ(task->run(), 0);
        bob = login("bob");
        alice = login("alice");
        root = login("root");
        host->recorder()->reset();
    }
    void TearDown() override {
        if (task)
            task->stop();
        task.reset();
        if (host)
            host->exceptionFacade()->clear();
    }

    CUserAccessToken login(const std::string& name) { return task->login(name); }

    Reply sp(const CUserAccessToken& token, const hlx::CStringMap& arguments) {
        reply.pieces.clear();
        task->selectPolicy(&reply, token, arguments);
        return parse(reply.text());
    }
    Reply snxp(const CUserAccessToken& token, const hlx::CStringMap& arguments = hlx::CStringMap(true)) {
        reply.pieces.clear();
        task->selectNextPolicy(&reply, token, arguments);
        return parse(reply.text());
    }
    int32_t cp(const CUserAccessToken& token, const hlx::CStringMap& arguments = hlx::CStringMap(true)) {
        const CTextCommand counted = task->countPolicy(token, arguments);
        EXPECT_EQ(counted.code(), CTextCommand::kAck);
        EXPECT_EQ(counted.size(), 1u);
        return counted.getLong("count");
    }
    // The outermost failure of the call; the caller's stack is emptied.
    hlx::CException failure(const std::function<void()>& call) {
        hlx::CException e = hlx::test::caught<hlx::CException>(call);
        lastStack = stackTexts(*host->exceptionFacade());
        host->exceptionFacade()->clear();
        return e;
    }
    CIFacadeRecorder& recorder() { return *host->recorder(); }
    int32_t reads() {
        int32_t total = 0;
        for (const char* operation : {"select", "selectTraverse", "selectNext", "selectCount", "selectCountTraverse"})
            total += recorder().calls(operation);
        return total;
    }

    hlx::test::CTempDir folder;
    std::unique_ptr<ConnectorHost> host;
    std::unique_ptr<TestConnector> task;
    bool forceCommit = false;
    int32_t q1 = 0;
    RecordingReplyProxy reply;
    // The caller's stack at the last failure, innermost first.
    std::vector<std::string> lastStack;
    CUserAccessToken bob;
    CUserAccessToken alice;
    CUserAccessToken root;
};

void expectRefusal(hlx::CException e, const std::string& message, const std::string& reason) {
    EXPECT_EQ(e.message().formatted(), message);
    EXPECT_EQ(e.reason().formatted(), reason);
}

} // namespace

TEST_F(Listings, TheCountOfAReaderIsTheRecordsOfItsReadableDomainsEachOnce) {
    struct Case {
        const char* who;
        const char* where;
        int32_t count;
    };
    const Case cases[] = {
        {"root", "", 6},
        {"bob", "", 5},
        {"alice", "", 5},
        {"bob", "T.NAME<>'di.domain_id'", 5},
        {"bob", "DI.DOMAIN_ID IN (0)", 0},
        {"bob", "name like 'p%' and not (enabled = 0)", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.who) + " " + c.where);
        const CUserAccessToken& token = std::string(c.who) == "root" ? root : std::string(c.who) == "bob" ? bob : alice;
        EXPECT_EQ(cp(token, argument("where", c.where)), c.count);
    }
    // An administrator's text is SQL: the membership rows of every table share the key space.
    EXPECT_GE(cp(root, argument("where", "T.PK IN (SELECT SRC_PK FROM hlx_domain_id WHERE DOMAIN_ID = 1)")), 4);
    // Access-control entries have no domains: every reader counts them all.
    EXPECT_EQ(task->countAccessControl(bob, hlx::CStringMap(true)).getLong("count"),
              task->countAccessControl(root, hlx::CStringMap(true)).getLong("count"));
    EXPECT_GE(task->countAccessControl(bob, hlx::CStringMap(true)).getLong("count"), 2);
}

TEST_F(Listings, TheCountsDepthDecidesTheTraversalAndABadDepthCancelsTheAccess) {
    EXPECT_EQ(cp(root, argumentsOf("depth=1 join=hlx_domain_id")), 6);
    EXPECT_EQ(recorder().calls("selectCount"), 1);
    EXPECT_EQ(recorder().calls("selectCountTraverse"), 0);
    // The count reads in a snapshot of its own and takes no write transaction.
    EXPECT_EQ(recorder().calls("setAccess"), 0);
    EXPECT_EQ(recorder().calls("beginRead"), 1);
    EXPECT_EQ(recorder().calls("endRead"), 1);

    recorder().reset();
    hlx::CException bad = failure([&] { task->countPolicy(root, argumentsOf("depth=x")); });
    EXPECT_EQ(bad.message().formatted(), "Cannot deserialize number 'x' from text.");
    EXPECT_EQ(reads(), 0);
    EXPECT_GE(recorder().calls("cancelAccess"), 1);

    // Every token reads everything in Observers unless its Observers entry names other tables.
    CTableRights rights;
    rights.grant(CDomainID::observers(), "sample", CAccessRights::read);
    CUserAccessToken none;
    none.setTableRights(rights);
    recorder().reset();
    hlx::CException refused = failure([&] { task->countPolicy(none, hlx::CStringMap(true)); });
    EXPECT_EQ(refused.message().formatted(), "Logged in user is not authorized to read records of type policy.");
    EXPECT_EQ(refused.where(), "CCmdCountPersistent::execute");
    EXPECT_EQ(reads(), 0);
    EXPECT_GE(recorder().calls("cancelAccess"), 1);
    refused = failure([&] { task->selectPolicy(&reply, none, hlx::CStringMap(true)); });
    expectRefusal(refused, "Unable to select any persistent objects.",
                  "Logged in user is not authorized to read records of type policy.");
    EXPECT_EQ(refused.module(), "tftp_connector");
    EXPECT_EQ(reads(), 0);
    // Access-control entries are listed and counted without a domain condition.
    EXPECT_EQ(task->countAccessControl(none, hlx::CStringMap(true)).getLong("count"),
              task->countAccessControl(root, hlx::CStringMap(true)).getLong("count"));
}

TEST_F(Listings, ASelectListsEachReadableRecordOnceSortedByKeyWithItsLinesSorted) {
    const Reply all = sp(root, hlx::CStringMap(true));
    EXPECT_EQ(all.names(), (names_t{"p-obs1", "p-obs2", "q-obs", "p-view", "p-alice", "p-both"}));
    EXPECT_EQ(all.end, "code=ack");
    EXPECT_EQ(reply.text().substr(reply.text().size() - 10), "code=ack\n\n");
    for (const std::string& record : all.recordTexts) {
        std::vector<std::string> keys;
        std::istringstream in(record);
        std::string line;
        while (std::getline(in, line))
            keys.push_back(line.substr(0, line.find('=')));
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << record;
        EXPECT_EQ(record.find("\n\n"), std::string::npos) << record;
    }
    EXPECT_EQ(sp(bob, hlx::CStringMap(true)).names(), (names_t{"p-obs1", "p-obs2", "q-obs", "p-view", "p-both"}));
    EXPECT_EQ(sp(bob, argument("where", "DI.DOMAIN_ID IN (0)")).names(), names_t{});
    EXPECT_EQ(sp(bob, argument("where", "T.NAME IN ('p-alice', 'p-both')")).names(), names_t{"p-both"});
    EXPECT_EQ(sp(root, argument("where", "T.NAME IN ('p-alice', 'p-both')")).names(), (names_t{"p-alice", "p-both"}));
    EXPECT_EQ(sp(bob, argumentsOf("pager_type=db sort_property=name")).names(),
              (names_t{"p-both", "p-obs1", "p-obs2", "p-view", "q-obs"}));
    EXPECT_EQ(sp(bob, argumentsOf("sort_order=desc")).names(),
              (names_t{"p-both", "p-view", "q-obs", "p-obs2", "p-obs1"}));
    EXPECT_EQ(sp(bob, argument("where", "T.PK BETWEEN 2 AND 4 OR 1=0")).names(), (names_t{"p-obs2", "q-obs", "p-view"}));
}

TEST_F(Listings, ARefusedTextNaksBeforeAnyReadAndEveryConditionOfAReaderParses) {
    const CRecordColumns columns =
        CRecordColumns::of(CPolicyRecords::prototype(task->_session()), CPolicyRecords::objectName());
    struct Case {
        const char* key;
        const char* value;
        const char* reason;
    };
    const Case cases[] = {
        {"where", "1=1) OR (1=1", "Unsupported 'where' clause near ') OR (1=1'."},
        {"where", "T.PK IN (SELECT 1)", "Unsupported 'where' clause near 'SELECT 1)'."},
        {"where", "X.NAME = 'a'", nullptr},
        {"where", "nosuch = 1", "Unknown column 'nosuch' for records of type policy."},
        {"sort_column", "(SELECT 1)", "Unsupported 'sort_column' value '(SELECT 1)'."},
        {"sort_order", "desc;x", "Unsupported 'sort_order' value 'desc;x'."},
        {"sort_property", "name;x", "Unknown sort property 'name;x' for records of type policy."},
        {"count", "0", "The 'count' argument must be at least 1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        recorder().reset();
        reply.pieces.clear();
        hlx::CException e = failure([&] { task->selectPolicy(&reply, bob, argument(c.key, c.value)); });
        EXPECT_EQ(e.message().formatted(), "Cannot process query.");
        if (c.reason != nullptr) {
            EXPECT_EQ(e.reason().formatted(), c.reason);
        }
        EXPECT_EQ(reads(), 0);
        EXPECT_EQ(reply.text(), "");
        if (std::string(c.key) == "where") {
            hlx::CException counted = failure([&] { task->countPolicy(bob, argument(c.key, c.value)); });
            EXPECT_EQ(counted.message().formatted(), "Cannot process query.");
            EXPECT_EQ(counted.module(), "rconsole_database");
            EXPECT_EQ(counted.where(), "CCmdCountPersistent::execute");
            EXPECT_EQ(reads(), 0);
        }
    }
    hlx::CException next = failure([&] { task->selectNextPolicy(&reply, bob, argumentsOf("count=-5")); });
    expectRefusal(next, "Cannot process query.", "The 'count' argument must be at least 1.");

    recorder().reset();
    sp(bob, argument("where", "name like 'p%' and not (enabled = 0)"));
    sp(bob, argumentsOf("pager_type=db count=2"));
    snxp(bob);
    cp(bob, argument("where", "T.NAME <> 'x'"));
    size_t checked = 0;
    for (const char* operation : {"select", "selectTraverse", "selectNext", "selectCount", "selectCountTraverse"}) {
        for (const std::vector<std::string>& call : recorder().arguments(operation)) {
            const std::string& condition = std::string(operation) == "selectNext" ? call.at(1) : call.at(0);
            SCOPED_TRACE(std::string(operation) + ": " + condition);
            EXPECT_NO_THROW(CConsoleCondition::compile(condition, columns, "test"));
            EXPECT_NE(condition.find("DI.DOMAIN_ID IN"), std::string::npos);
            ++checked;
        }
    }
    EXPECT_GE(checked, 4u);
}

TEST_F(Listings, SelectNextGoesOnWithTheNextPageUntilTheEndAndNeedsASelectFirst) {
    hlx::CException missing = failure([&] { task->selectNextPolicy(&reply, bob, argumentsOf("pager=x")); });
    expectRefusal(missing, "Cannot find query for pager x, class CPrstTFTPPolicy.", "No such query.");
    for (const char* type : {"pk", "db"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(sp(bob, argumentsOf(std::string("count=2 pager_type=") + type)).names(),
                  (names_t{"p-obs1", "p-obs2"}));
        EXPECT_EQ(snxp(bob).names(), (names_t{"q-obs", "p-view"}));
        // A count between two pages restarts the page it is on, which still comes next.
        cp(bob);
        EXPECT_EQ(snxp(bob).names(), names_t{"p-both"});
        const Reply end = snxp(bob);
        EXPECT_EQ(end.names(), names_t{});
        EXPECT_EQ(end.end, "code=ack");
        EXPECT_EQ(reply.text(), "code=ack\n\n");
    }
}

TEST_F(Listings, APageWhoseReadAheadFailsLeavesTheListingWhereThatPageBegan) {
    for (const char* type : {"pk", "db"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(sp(bob, argumentsOf(std::string("count=2 pager_type=") + type)).names(),
                  (names_t{"p-obs1", "p-obs2"}));
        // The page's rows are taken; the read-ahead of their secured records then fails.
        recorder().refuse("fastSelectValues", "", "hlx_secured_object");
        failure([&] { task->selectNextPolicy(&reply, bob, argumentsOf("")); });
        recorder().refuse("");
        EXPECT_EQ(snxp(bob).names(), (names_t{"q-obs", "p-view"}));
        EXPECT_EQ(snxp(bob).names(), names_t{"p-both"});
        EXPECT_EQ(snxp(bob).names(), names_t{});
    }
}

// The same database with the console's maximum page size lowered to 3.
class SmallPages : public Listings {
protected:
    void SetUp() override { start(nullptr, "3"); }
};

TEST_F(SmallPages, APageIsTheCountLoweredToTheConsolesMaximum) {
    EXPECT_EQ(sp(bob, argumentsOf("count=20000")).records.size(), 3u);
    EXPECT_EQ(snxp(bob).records.size(), 2u);
    EXPECT_EQ(sp(bob, hlx::CStringMap(true)).records.size(), 3u);
    EXPECT_EQ(sp(bob, argumentsOf("count=2")).records.size(), 2u);
    EXPECT_EQ(snxp(bob).records.size(), 2u);
}

// The same database with a commit after every full page.
class CommittedPages : public Listings {
protected:
    void SetUp() override {
        forceCommit = true;
        start();
    }
    int32_t commits() {
        int32_t count = 0;
        for (const std::vector<std::string>& call : recorder().arguments("setAccessMode"))
            count += call.size() > 1 && call.at(1) == "2" ? 1 : 0;
        return count;
    }
};

TEST_F(CommittedPages, AFullPageEndsTheReadAtOnceAndAShortOneLeavesItToTheTimeOut) {
    EXPECT_EQ(sp(bob, argumentsOf("count=3")).records.size(), 3u);
    EXPECT_EQ(commits(), 1);
    EXPECT_EQ(task->commitTimeOut()->timerId(), -1);
    recorder().reset();
    // The pager starts its page afresh after the commit, and still comes next.
    EXPECT_EQ(snxp(bob).names(), (names_t{"p-view", "p-both"}));
    EXPECT_EQ(commits(), 0);
    EXPECT_NE(task->commitTimeOut()->timerId(), -1);
}

TEST_F(Listings, StoredQueriesAreFoundWithinTheReadersDomains) {
    EXPECT_EQ(sp(bob, argumentsOf("query=q1 q.name=p")).names(), (names_t{"p-obs1", "p-obs2", "p-view", "p-both"}));
    EXPECT_EQ(sp(bob, argumentsOf("query=" + std::to_string(q1) + " q.name=p")).names(),
              (names_t{"p-obs1", "p-obs2", "p-view", "p-both"}));
    hlx::CStringMap hostile = argumentsOf("query=q1");
    hostile.set("q.name", "x' OR '1'='1");
    EXPECT_EQ(sp(bob, hostile).names(), names_t{});

    expectRefusal(failure([&] { task->selectPolicy(&reply, bob, argumentsOf("query=q1")); }),
                  "Failed to execute query.",
                  "Missing parameter 'name' of type 'string', formatted as 'q.name' or 'query.name'.");
    expectRefusal(failure([&] { task->selectDomain(&reply, root, argumentsOf("query=q1 q.name=x")); }),
                  "Invalid target class 'domain' for query.", "Acceptable classes are 'policy'.");
    expectRefusal(failure([&] { task->selectPolicy(&reply, bob, argumentsOf("query=q1 where=1=1")); }),
                  "Cannot process query.", "Cannot combine 'where' and 'query' arguments.");
    recorder().reset();
    expectRefusal(failure([&] { task->selectPolicy(&reply, bob, argumentsOf("query=q2 q.name=p")); }),
                  "Unable to find query object q2.", "You have no right to access the object or it doesn't exist.");
    EXPECT_GE(recorder().calls("cancelAccess"), 1);
    EXPECT_EQ(sp(root, argumentsOf("query=q2 q.name=p")).names(),
              (names_t{"p-obs1", "p-obs2", "p-view", "p-alice", "p-both"}));
}

TEST_F(Listings, AReadTheBackEndFailsCancelsItsAccessAndTheNextSelectWorks) {
    for (const char* where : {"abs(-9223372036854775807 - 1) > 0", "T.PK IN (SELECT PASS FROM hlx_user_accounts)",
                              "1=1; DELETE FROM tftp_policy"}) {
        SCOPED_TRACE(where);
        recorder().reset();
        failure([&] { task->selectPolicy(&reply, root, argument("where", where)); });
        EXPECT_GE(recorder().calls("cancelAccess"), 1);
        failure([&] { task->countPolicy(root, argument("where", where)); });
        EXPECT_GE(recorder().calls("cancelAccess"), 2);
        EXPECT_EQ(sp(root, hlx::CStringMap(true)).records.size(), 6u);
        EXPECT_EQ(cp(root), 6);
    }
}

TEST(ConsoleKeyRange, AnEmptyTableIsZeroToZeroAndOneRecordIsItsKeyTwice) {
    using select_t = CCmdSelectPersistent<CPrstTFTPPolicy, CPrstTFTPPolicy>;
    ConnectorHost host;
    host.load();
    TestConnector task(&host);
    ASSERT_EQ(task.run(), 0);
    task.onThread([&] {
        CPrstDBSession* session = task._session();
        const select_t::finder_t finder(session->abstractFactory());
        int32_t first = -1;
        int32_t last = -1;
        select_t::_keyRange(finder, session, first, last);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 0);
        select_t::_rowRange(finder, session, "", "", first, last);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(last, 1);

        std::unique_ptr<CPrstUserBase> made(session->abstractFactory()->create("CPrstTFTPPolicy", task.context()));
        made->fromString("name=only\ndomains=Observers");
        made->commit(2, 6);
        const int32_t k = made->id().topLevel().pk();
        EXPECT_GT(k, 0);
        select_t::_keyRange(finder, session, first, last);
        EXPECT_EQ(first, k);
        EXPECT_EQ(last, k);
        select_t::_rowRange(finder, session, "T.NAME = 'only'", "", first, last);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(last, 2);
        select_t::_rowRange(finder, session, "T.NAME = 'other'", "", first, last);
        EXPECT_EQ(last, 1);

        // Keys that lie 60 000 apart still give the rows' own count.
        made->_setPKGeneratorValue(k + 60000);
        std::unique_ptr<CPrstUserBase> far(session->abstractFactory()->create("CPrstTFTPPolicy", task.context()));
        far->fromString("name=far\ndomains=Observers");
        far->commit(2, 6);
        select_t::_keyRange(finder, session, first, last);
        EXPECT_EQ(first, k);
        EXPECT_GE(last, k + 50000);
        select_t::_rowRange(finder, session, "", "", first, last);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(last, 3);
    });
    task.stop();
    host.exceptionFacade()->clear();
}

TEST_F(Listings, TheSessionsObjectNamesAndAliases) {
    EXPECT_EQ(task->getPersistentObjectNames().get("names"),
              "access_control, account, capability, domain, domain_group, keyvalue, policy, sample, snmp_query, "
              "snmp_query_group, sql_query, sql_query_group, user_access_control, user_account, user_role");
    const CTextCommand aliases = task->getAliases();
    EXPECT_EQ(aliases.code(), CTextCommand::kAck);
    EXPECT_EQ(aliases.get("P"), "policy");
    EXPECT_EQ(aliases.get("T"), "<Applies to current first-class object>");
    EXPECT_EQ(aliases.get("UR"), "user_role");
    EXPECT_EQ(reads(), 0);
}

TEST_F(Listings, EveryRecordTypeListsAndCountsForTheAdministrator) {
    const std::function<void()> selects[] = {
        [&] { task->selectDomain(&reply, root, hlx::CStringMap(true)); },
        [&] { task->selectDomainGroup(&reply, root, hlx::CStringMap(true)); },
        [&] { task->selectAccount(&reply, root, argumentsOf("sort_property=class")); },
        [&] { task->selectAccessControl(&reply, root, hlx::CStringMap(true)); },
        [&] { task->selectCapability(&reply, root, hlx::CStringMap(true)); },
        [&] { task->selectDomain(&reply, root, argumentsOf("sort_property=groups")); },
    };
    const std::function<CTextCommand()> counts[] = {
        [&] { return task->countDomain(root, hlx::CStringMap(true)); },
        [&] { return task->countDomainGroup(root, hlx::CStringMap(true)); },
        [&] { return task->countAccount(root, hlx::CStringMap(true)); },
        [&] { return task->countAccessControl(root, hlx::CStringMap(true)); },
        [&] { return task->countCapability(root, hlx::CStringMap(true)); },
        [&] { return task->countDomain(root, hlx::CStringMap(true)); },
    };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        reply.pieces.clear();
        selects[i]();
        const Reply listed = parse(reply.text());
        EXPECT_EQ(listed.end, "code=ack");
        EXPECT_EQ(static_cast<int32_t>(listed.records.size()), counts[i]().getLong("count"));
    }
    recorder().reset();
    task->selectCapability(&reply, root, hlx::CStringMap(true));
    bool sortedByTime = false;
    for (const char* operation : {"select", "selectTraverse"})
        for (const std::vector<std::string>& call : recorder().arguments(operation))
            for (const std::string& value : call)
                sortedByTime = sortedByTime || value == "mod_time";
    EXPECT_TRUE(sortedByTime);
    // A reader's default capability sort passes the reader's checks too.
    EXPECT_NO_THROW(task->selectCapability(&reply, bob, hlx::CStringMap(true)));
    EXPECT_NO_THROW(task->selectAccount(&reply, bob, argumentsOf("sort_property=class sort_order=DESC")));
    EXPECT_NO_THROW(task->selectDomain(&reply, bob, argumentsOf("sort_property=groups,type,name")));
}
