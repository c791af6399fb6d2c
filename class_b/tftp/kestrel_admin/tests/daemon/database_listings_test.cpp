// The console's listings and counts in a running daemon with the SQLite plug-in: the six record types,
// paging, the readers' rights, the conditions users and administrators may write, stored queries and
// reads the back end fails.
#include "admin_daemon.h"

#include "oodb_persistence/testing/prst_raw_database.h"
#include "test_support/hlx_test.h"
#include "test_support/sql/hostile_where.h"
#include "tftp_connector/tests/listing_seed.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using hlx::test::CRawConsoleClient;
using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::everyRow;
using kestrel_admin::test::isNak;
using kestrel_admin::test::Listing;
using kestrel_admin::test::listing;
using kestrel_admin::test::request;

namespace {

using names_t = kestrel_admin::test::names_t;

// The wait given to each request sent through the fixture's helpers. It grows with the build's
// slowdown, so a slow build gets more time instead of failing.
const int kWait = 20000 * hlx::test::kSlowdown;

// A daemon whose database holds: bob, who reads policies in his role's domain "viewers" (and, as every
// user, everything in Observers); alice, whose domain "editors" bob cannot read; root, a super user;
// policies in those domains, two device accounts with access-control entries, two stored queries.
class DatabaseListings : public ::testing::Test {
protected:
    // Derived fixtures override this to call start with their own configuration, policy count or
    // SQL, so a test starts one daemon and does not have to reconfigure it.
    void SetUp() override { start(""); }

    // The SQL runs on the seeded file before the daemon starts.
    void start(const std::string& lines, int policies = 0, const std::string& sql = "") {
        // The extra lines are put directly in front of the listen line, so a caller must end each
        // with a newline, as "rconsole.max_select_count=100\n" does.
        admin = std::make_unique<CAdminDaemon>(lines + "rconsole.listen_on=127.0.0.1\n");
        // Adding 1000 keeps the bulk names at four digits, so their text order is also their
        // numeric order: 120 policies run from bulk1000 to bulk1119.
        admin->seed([&](CPrstSeedFixture& seed) {
            listing_test::seedListings(seed);
            for (int i = 0; i < policies; ++i)
                seed.policy("bulk" + std::to_string(1000 + i), "Observers");
        });
        // The SQL comes after the seeding because it changes seeded rows. The raw connection is a
        // temporary that ends with this statement, before the daemon opens the file.
        if (!sql.empty())
            prst_test::RawDatabase(admin->databaseFile()).execute(sql);
        // A fatal failure here leaves start and, as it happens within SetUp, makes GoogleTest skip
        // the test body. TearDown still runs. Both sessions are logged in before a body begins, so
        // tests can use root and bob at once.
        ASSERT_TRUE(admin->start()) << admin->daemon.log();
        ASSERT_TRUE(admin->session(root)) << admin->daemon.log();
        ASSERT_TRUE(admin->userSession(bob, "bob", "bob-secret")) << admin->daemon.log();
    }
    // Stopping is part of what each test checks: a daemon that does not end with status 0 fails
    // the test even when all its replies were right.
    void TearDown() override {
        if (admin) {
            EXPECT_EQ(admin->stop(), 0) << admin->daemon.log();
        }
    }

    // Gives back the raw reply, acknowledged or not, so tests of refusals and exact texts use this
    // one. The pairs are "key=value" strings sent with the command.
    std::string ask(CRawConsoleClient& client, const std::string& command, const std::vector<std::string>& pairs = {}) {
        return client.request(request(command, pairs), kWait);
    }
    // For listings that must succeed. A refusal is recorded as a failure without ending the test,
    // and the reply is still parsed, so a comparison of names may fail right after it.
    Listing list(CRawConsoleClient& client, const std::string& command, const std::vector<std::string>& pairs = {}) {
        const std::string reply = ask(client, command, pairs);
        EXPECT_FALSE(isNak(reply)) << command << ": " << reply;
        return listing(reply);
    }
    // Checks the form of the reply before reading the number. The 6 skips "count=", and atoi stops
    // at the newline: "count=5\ncode=ack\n\n" gives 5.
    int32_t count(CRawConsoleClient& client, const std::string& command, const std::vector<std::string>& pairs = {}) {
        const std::string reply = ask(client, command, pairs);
        EXPECT_EQ(reply.rfind("count=", 0), 0u) << command << ": " << reply;
        EXPECT_NE(reply.find("\ncode=ack\n\n"), std::string::npos) << reply;
        return std::atoi(reply.c_str() + 6);
    }

    // Members are destroyed in reverse order, so both clients go before the daemon object.
    // TearDown comes earlier still, so the daemon is stopped while these two sessions are open.
    std::unique_ptr<CAdminDaemon> admin;
    CRawConsoleClient root;
    CRawConsoleClient bob;
};

} // namespace

TEST_F(DatabaseListings, TheSessionListsItsObjectNamesAndAliases) {
    // The whole reply is compared, so adding, removing or renaming a persistent object name
    // changes this text. The aliases below are only sampled.
    EXPECT_EQ(ask(bob, "get_persistent_object_names"),
              "names=access_control, account, capability, domain, domain_group, keyvalue, policy, sample, snmp_query, "
              "snmp_query_group, sql_query, sql_query_group, user_access_control, user_account, user_role\n"
              "code=ack\n\n");
    const std::string aliases = ask(bob, "get_aliases");
    for (const char* pair : {"P=policy\n", "T=<Applies to current first-class object>\n", "UR=user_role\n"})
        EXPECT_NE(aliases.find(pair), std::string::npos) << aliases;
}

TEST_F(DatabaseListings, EveryRecordTypeListsSortedRecordsAndCountsThemUnderEveryName) {
    struct Case {
        const char* select;
        const char* shortSelect;
        const char* count;
        const char* shortCount;
    };
    // Each row pairs the long and short names of one listing with those of its count. The names
    // are not formed by one rule, as count_account with cda shows, so they are written out.
    const Case cases[] = {
        {"select_policy", "sp", "count_policy", "cp"},
        {"select_domain", "sd", "count_domain", "cd"},
        {"select_domain_group", "sdg", "count_domain_group", "cdg"},
        {"select_device_account", "sa", "count_account", "cda"},
        {"select_access_control", "sac", "count_access_control", "cac"},
        {"select_capability", "sc", "count_capability", "cc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        const std::string reply = ask(root, c.select);
        // Asking twice and comparing whole replies shows that both names give the same records in
        // the same order, with the same fields.
        EXPECT_EQ(reply, ask(root, c.shortSelect));
        // The ending "code=ack\n\n" is 10 characters long. On a shorter reply the unsigned
        // subtraction below would wrap and substr would throw, so the length is asserted first.
        ASSERT_GE(reply.size(), 10u);
        EXPECT_EQ(reply.substr(reply.size() - 10), "code=ack\n\n") << reply;
        const Listing listed = listing(reply);
        // Each line is cut at its first "=" and only the keys are compared. Equal neighbours count
        // as sorted, so a key that appears twice in a record passes.
        for (const auto& record : listed.records) {
            std::vector<std::string> keys;
            for (const std::string& line : record)
                keys.push_back(line.substr(0, line.find('=')));
            EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        }
        EXPECT_EQ(count(root, c.count), static_cast<int32_t>(listed.records.size()));
        EXPECT_EQ(count(root, c.shortCount), static_cast<int32_t>(listed.records.size()));
    }
    // The comparison includes the order. With no sort property asked for, the names are not
    // alphabetical: q-obs comes before p-view.
    EXPECT_EQ(list(root, "sp").names(), (names_t{"p-obs1", "p-obs2", "q-obs", "p-view", "p-alice", "p-both"}));
    // Sorting domains by groups must merely be accepted, while sorting accounts by class must also
    // put dev2 ahead of dev1.
    EXPECT_FALSE(isNak(ask(root, "sd", {"sort_property=groups"})));
    EXPECT_FALSE(isNak(ask(root, "sa", {"sort_property=class"})));
    EXPECT_EQ(list(root, "sa", {"sort_property=class"}).names(), (names_t{"dev2", "dev1"}));
}

TEST(DatabaseListingsFresh, TheAdministratorListsTheBuiltInDomainsAndGroups) {
    // This test has its own daemon without seeding, because the fixture's additional domains would
    // change the counts. It must therefore stop the daemon itself at the end.
    CAdminDaemon admin;
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
    EXPECT_EQ(listing(client.request(request("sd"), kWait)).records.size(), 3u);
    EXPECT_EQ(listing(client.request(request("sdg"), kWait)).records.size(), 3u);
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

TEST_F(DatabaseListings, AReaderSeesItsReadableDomainsOnlyAndEachRecordOnce) {
    // The one policy missing here compared with root's listing is p-alice, which is why the counts
    // below are 5 for bob and 6 for root.
    EXPECT_EQ(list(bob, "sp").names(), (names_t{"p-obs1", "p-obs2", "q-obs", "p-view", "p-both"}));
    EXPECT_EQ(count(bob, "cp"), 5);
    EXPECT_EQ(count(root, "cp"), 6);
    // The quoted text looks like a column name but must stay a plain value. No policy has that
    // name, so all five remain.
    EXPECT_EQ(count(bob, "cp", {"where=T.NAME<>'di.domain_id'"}), 5);
    // Naming a domain in the condition is accepted, but it must not add rows to what bob may read:
    // the listing is empty, not refused.
    EXPECT_EQ(list(bob, "sp", {"where=DI.DOMAIN_ID IN (0)"}).names(), names_t{});
    // A join with the memberships could give one policy several rows. The listing must name p-both
    // once and the count must say 1, so both ways of reading are checked.
    EXPECT_EQ(list(bob, "sp", {"where=T.NAME = 'p-both'"}).names(), names_t{"p-both"});
    EXPECT_EQ(count(bob, "cp", {"where=T.NAME = 'p-both'"}), 1);
    EXPECT_EQ(count(bob, "cac"), count(root, "cac"));
    EXPECT_GE(count(bob, "cac"), 2);
}

TEST_F(DatabaseListings, AUsersConditionFollowsTheGrammarAndAnAdministratorsIsGuarded) {
    // Columns are written here in lower case and without the "T." prefix, which the grammar must
    // accept. The pattern drops q-obs from bob's five policies.
    EXPECT_EQ(list(bob, "sp", {"where=name like 'p%' and not (enabled = 0)"}).names(),
              (names_t{"p-obs1", "p-obs2", "p-view", "p-both"}));
    // p-alice is asked for by name and silently left out, so a reader gets no error that would
    // reveal it.
    EXPECT_EQ(list(bob, "sp", {"where=T.NAME IN ('q-obs', 'p-alice')"}).names(), names_t{"q-obs"});
    EXPECT_EQ(list(bob, "sp", {"where=T.PK BETWEEN 1 AND 1000000"}).names().size(), 5u);
    // A condition that is true for all rows still gives bob five policies and not root's six: it
    // narrows his view and cannot replace the check of his domains.
    EXPECT_EQ(list(bob, "sp", {"where=1=1"}).names().size(), 5u);
    // Each set holds one sort argument carrying text that is not a plain order, property or
    // column. All three must be refused with the same general message.
    for (const std::vector<std::string>& pairs : std::vector<std::vector<std::string>>{
             {"sort_order=desc;x"}, {"sort_property=name;x"}, {"sort_column=(SELECT 1)"}}) {
        SCOPED_TRACE(pairs.front());
        const std::string reply = ask(bob, "sp", pairs);
        EXPECT_TRUE(isNak(reply)) << reply;
        EXPECT_NE(reply.find("Cannot process query."), std::string::npos) << reply;
    }
    // An administrator's SQL: the membership rows of every table share the key space.
    EXPECT_GE(list(root, "sp", {"where=T.PK IN (SELECT SRC_PK FROM hlx_domain_id WHERE DOMAIN_ID = 1)"}).names().size(),
              4u);
    // The reply is checked only for being a refusal. The reason, with the column's name, is looked
    // for in the daemon's log.
    const std::string pass = ask(root, "sp", {"where=T.NAME IN (SELECT PASS FROM hlx_user_accounts)"});
    EXPECT_TRUE(isNak(pass)) << pass;
    // The log is written by its own thread: the line may follow the reply.
    EXPECT_TRUE(admin->daemon.waitForLog("The column PASS of hlx_user_accounts cannot be read.",
                                         std::chrono::milliseconds(5000 * hlx::test::kSlowdown)))
        << admin->daemon.log();
    // The refusal alone would not show that the second statement did not run, so the count after
    // it must still be 6.
    const std::string deleting = ask(root, "sp", {"where=1=1; DELETE FROM tftp_policy"});
    EXPECT_TRUE(isNak(deleting)) << deleting;
    EXPECT_EQ(count(root, "cp"), 6);
}

TEST_F(DatabaseListings, StoredQueriesAreFoundWithinTheReadersDomains) {
    // The value p fills the template's pattern as "p%", which leaves q-obs out. The next value
    // contains quotes and is compared as text, so no policy name matches it.
    EXPECT_EQ(list(bob, "sp", {"query=q1", "q.name=p"}).names(), (names_t{"p-obs1", "p-obs2", "p-view", "p-both"}));
    EXPECT_EQ(list(bob, "sp", {"query=q1", "q.name=x' OR '1'='1"}).names(), names_t{});
    const std::string missing = ask(bob, "sp", {"query=q1"});
    EXPECT_NE(missing.find("Missing parameter 'name' of type 'string', formatted as 'q.name' or 'query.name'."),
              std::string::npos)
        << missing;
    const std::string target = ask(root, "sd", {"query=q1", "q.name=x"});
    EXPECT_NE(target.find("Invalid target class 'domain' for query."), std::string::npos) << target;
    EXPECT_NE(target.find("Acceptable classes are 'policy'."), std::string::npos) << target;
    const std::string both = ask(bob, "sp", {"query=q1", "q.name=p", "where=1=1"});
    EXPECT_NE(both.find("Cannot combine 'where' and 'query' arguments."), std::string::npos) << both;
    // The message covers both a query that is hidden and one that does not exist, so bob cannot
    // tell which it is. Root then runs the same query and gets five names.
    const std::string hidden = ask(bob, "sp", {"query=q2", "q.name=p"});
    EXPECT_NE(hidden.find("Unable to find query object q2."), std::string::npos) << hidden;
    EXPECT_NE(hidden.find("You have no right to access the object or it doesn't exist."), std::string::npos) << hidden;
    EXPECT_EQ(list(root, "sp", {"query=q2", "q.name=p"}).names().size(), 5u);
}

TEST_F(DatabaseListings, AReadTheBackEndFailsLeavesNoStatementBusyAndTheNextReadWorks) {
    CRawConsoleClient writer;
    ASSERT_TRUE(admin->session(writer)) << admin->daemon.log();
    int inserts = 0;
    // The two conditions fail for different reasons: SQLite's abs reports an integer overflow for
    // the smallest 64-bit integer, and the second reads a column that is refused.
    for (const char* where : {"abs(-9223372036854775807 - 1) > 0", "T.NAME IN (SELECT PASS FROM hlx_user_accounts)"}) {
        SCOPED_TRACE(where);
        EXPECT_TRUE(isNak(ask(root, "sp", {std::string("where=") + where})));
        {
            // The first column of the checkpoint's result is SQLite's busy flag. A statement left
            // open by the failed read would still hold its snapshot of the log and make it 1. The
            // block closes this connection before the console is used again.
            prst_test::RawDatabase raw(admin->databaseFile());
            const auto checkpoint = raw.rows("PRAGMA wal_checkpoint(TRUNCATE)");
            ASSERT_FALSE(checkpoint.empty());
            EXPECT_EQ(checkpoint.front().at(0), "0");
        }
        // The expected number follows the inserts of earlier rounds: 6 in the first round and 7 in
        // the second.
        EXPECT_EQ(list(root, "sp").names().size(), 6u + inserts);
        EXPECT_TRUE(isNak(ask(root, "cp", {std::string("where=") + where})));
        {
            // The failed count holds no write lock: another session's insert commits well within the
            // back end's busy wait of 10 s, in a domain that bob cannot read.
            const auto begun = std::chrono::steady_clock::now();
            // The counter is raised inside the name, giving after-failure1 and then
            // after-failure2, so root's count below already includes this round's insert: 7, then
            // 8.
            const std::string inserted =
                ask(writer, "ip", {"name=after-failure" + std::to_string(++inserts), "domains=editors"});
            EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
            EXPECT_EQ(inserted.rfind("oid=", 0), 0u) << inserted;
            EXPECT_NE(inserted.find("\ncode=ack\n\n"), std::string::npos) << inserted;
        }
        EXPECT_EQ(count(bob, "cp"), 5);
        EXPECT_EQ(count(root, "cp"), 6 + inserts);
    }
}

// kestrelctl reads bob's requests from standard input, as he types them. Pasted into q1's template
// ("T.NAME like '[name]%'") the second value would match every policy.
TEST_F(DatabaseListings, AStoredQueryValueTypedOnStandardInputStaysAValue) {
    // The control shows that the query works for an ordinary value. Its raw reply is used again
    // below as the expected last part of kestrelctl's output.
    const std::string control = ask(bob, "sp", {"query=q1", "q.name=q"});
    ASSERT_EQ(listing(control).names(), names_t{"q-obs"}) << control;
    // A blank line ends each request. Pasted into the template, the second value would read like
    // 'x' OR 'a' like '%', which is true for any row; the first would end in '1'='1%', which is
    // false and would prove little alone.
    const ploverctl::test::CRun typed = admin->ctl({"-u", "bob", "-p", "bob-secret", "--noheader"},
                                                   "sp\nquery=q1\nq.name=x' OR '1'='1\n\n"
                                                   "sp\nquery=q1\nq.name=x' OR 'a' like '\n\n"
                                                   "sp\nquery=q1\nq.name=q\n\n");
    EXPECT_EQ(typed.status, 0) << typed.err;
    EXPECT_EQ(typed.out, "code=ack\n\ncode=ack\n\n" + control) << typed.err;
}

// The capabilities' modification times lie apart and out of the order of their keys.
class DatabaseCapabilityTimes : public DatabaseListings {
protected:
    // The product is taken modulo 101 before the addition, so keys 1, 2 and 3 get offsets 37, 74
    // and 10 and list as 2, 1, 3. As 101 is prime, keys less than 101 apart never share a time,
    // which leaves no ties.
    void SetUp() override { start("", 0, "UPDATE hlx_capability SET MOD_TIME = 1700000000 + PK * 37 % 101"); }
};

TEST_F(DatabaseCapabilityTimes, TheNewestCapabilityIsListedFirst) {
    names_t newestFirst;
    names_t byKey;
    {
        // The expected orders are read from the file itself, with "oid=" put in front so that they
        // compare directly with the lines of a console record.
        prst_test::RawDatabase raw(admin->databaseFile());
        for (const auto& row : raw.rows("SELECT OID FROM hlx_capability ORDER BY MOD_TIME DESC"))
            newestFirst.push_back("oid=" + row.at(0));
        for (const auto& row : raw.rows("SELECT OID FROM hlx_capability ORDER BY PK"))
            byKey.push_back("oid=" + row.at(0));
    }
    ASSERT_GE(newestFirst.size(), 3u);
    // If the two orders were equal, a listing by key would pass as well and the test would show
    // nothing, so this is asserted before the console is asked.
    ASSERT_NE(newestFirst, byKey);
    names_t listed;
    for (const auto& record : list(root, "sc").records)
        for (const std::string& line : record)
            if (line.rfind("oid=", 0) == 0)
                listed.push_back(line);
    EXPECT_EQ(listed, newestFirst);
}

// 120 more policies that bob reads, and pages of at most 100.
class DatabasePaging : public DatabaseListings {
protected:
    // With the five seeded policies he can read, bob has 125 in all, which is more than one page
    // of the largest size.
    void SetUp() override { start("rconsole.max_select_count=100\n", 120); }
};

TEST_F(DatabasePaging, PagesFollowEachOtherToTheEndAndTheirSizeIsBounded) {
    for (const char* type : {"pk", "db"}) {
        SCOPED_TRACE(type);
        // The 125 policies come as pages of 50, 50 and 25, and a further request gives a bare
        // acknowledgement. Both pager types must page alike.
        EXPECT_EQ(list(bob, "sp", {"count=50", std::string("pager_type=") + type}).records.size(), 50u);
        EXPECT_EQ(list(bob, "snxp").records.size(), 50u);
        // The number is not needed here. The count is sent between two pages to show that it does
        // not disturb the session's open pager.
        count(bob, "cp");
        EXPECT_EQ(list(bob, "snxp").records.size(), 25u);
        EXPECT_EQ(ask(bob, "snxp"), "code=ack\n\n");
    }
    const std::string missing = ask(bob, "snxp", {"pager=x"});
    EXPECT_NE(missing.find("Cannot find query for pager x, class CPrstTFTPPolicy."), std::string::npos) << missing;
    names_t names = list(bob, "sp", {"pager_type=db", "sort_property=name", "count=100"}).names();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.size(), 100u);
    // A count above the configured maximum is cut to 100 and not refused, unlike the counts below
    // 1 that follow.
    EXPECT_EQ(list(bob, "sp", {"count=20000"}).records.size(), 100u);
    for (const char* command : {"sp", "snxp"}) {
        // The second letter tells the commands apart: sp is sent a count of 0 and snxp a count of
        // -5, so both the zero and the negative case are covered.
        const std::string refused = ask(bob, command, {std::string("count=") + (command[1] == 'p' ? "0" : "-5")});
        EXPECT_TRUE(isNak(refused)) << refused;
        EXPECT_NE(refused.find("The 'count' argument must be at least 1."), std::string::npos) << refused;
    }
}

namespace {

// Policies "row00000" on in Observers, written into the stopped daemon's file as the seeding fixture
// writes one (its secured object, its memberships of the Administrators domain and of Observers), but
// one statement per table; after the first half the keys jump by the gap.
void bulkPolicies(const std::string& file, int count, int gap) {
    prst_test::RawDatabase raw(file);
    // Reads the last key handed out for a table, as text to be joined into the SQL. New keys start
    // one above it.
    const auto last = [&](const std::string& table) {
        return raw.value("SELECT LAST_KEY FROM SCHEMA_GENERATORS WHERE TABLE_NAME = '" + table + "'");
    };
    // One transaction takes the write lock at once and covers all the tables and their key
    // generators, so the file never holds half of the policies.
    raw.execute("BEGIN IMMEDIATE");
    // Works out all keys in advance so that the inserts can refer to each other's rows. With 60000
    // policies, a gap of 10000 and a last key L, row 29999 gets L + 30000 and row 30000 gets L +
    // 40001. Only the policy keys jump. The id and link keys advance by two, as each policy has
    // two memberships.
    raw.execute("CREATE TEMP TABLE bulk AS WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(count - 1) + ") SELECT i, " + last("tftp_policy") + " + 1 + i + CASE WHEN i >= " +
                std::to_string(count / 2) + " THEN " + std::to_string(gap) + " ELSE 0 END AS pk, " +
                last("hlx_secured_object") + " + 1 + i AS secured, " + last("hlx_domain_mships") +
                " + 1 + i AS mships, " + last("hlx_domain_id") + " + 1 + 2 * i AS id, " +
                last("hlx_domain_mships_links") + " + 1 + 2 * i AS link FROM n");
    // The two-row table d doubles each policy for domains 0 and 1. If the last id key is 10, the
    // first policy takes 11 and 12 and the next takes 13 and 14. The links use the same d, so each
    // one points at the membership row of its own domain.
    raw.execute(
        "INSERT INTO tftp_policy (PK, NAME, ENABLED, OID, MOD_TIME, SECURED_REF, SECURED_REF_CL) "
        "SELECT pk, printf('row%05d', i), 1, (pk + 100) * 16, CAST(strftime('%s', 'now') AS INTEGER), secured, "
        "'CPrstSecuredObjectImpl[simple]' FROM bulk;"
        "INSERT INTO hlx_secured_object (PK, DOM_MEMBERSHIPS_REF, DOM_MEMBERSHIPS_REF_CL) "
        "SELECT secured, mships, 'CPrstDomainMemberships[simple]' FROM bulk;"
        "INSERT INTO hlx_domain_mships (PK, DOM_LIST, DOM_LIST_SC) SELECT mships, link + 1, "
        "'(hlx_domain_mships_links.SRC_ATTR_NAME = ''DOM_LIST'' AND hlx_domain_mships_links.SRC_ATTR_REF = ' || mships "
        "|| ')' FROM bulk;"
        "INSERT INTO hlx_domain_id (PK, DOMAIN_ID, SRC_PK, SRC_TABLE, DOMAIN_TYPE) "
        "SELECT id + d, d, pk, d || '_tftp_policy', 1 FROM bulk, (SELECT 0 AS d UNION ALL SELECT 1);"
        "INSERT INTO hlx_domain_mships_links (PK, SRC_ATTR_REF, SRC_ATTR_REF_CL, DEST_ATTR_REF, DEST_ATTR_REF_CL, "
        "SRC_ATTR_NAME, DEST_ATTR_NAME, DEST_SEQ_KEY, DEST_NAME_KEY) "
        "SELECT link + d, mships, 'CPrstDomainMemberships[simple]', id + d, 'CPrstDomainID[simple]', 'DOM_LIST', "
        "'NO BILINK', d, 'undefined' FROM bulk, (SELECT 0 AS d UNION ALL SELECT 1);");
    // The generators must move past the keys written here, or the daemon could hand out one
    // already in use. The highest key is read from each table because the gap makes it larger than
    // the old key plus the number of rows.
    for (const char* table :
         {"tftp_policy", "hlx_secured_object", "hlx_domain_mships", "hlx_domain_id", "hlx_domain_mships_links"})
        raw.execute(std::string("UPDATE SCHEMA_GENERATORS SET LAST_KEY = (SELECT MAX(PK) FROM ") + table +
                    ") WHERE TABLE_NAME = '" + table + "'");
    raw.execute("COMMIT");
}

} // namespace

// The row pager counts the matching rows however far apart their keys lie: 60 000 policies whose keys
// span 70 000 page to the last one. As bob, whose count joins his memberships; a listing takes about
// 0.4 ms a record, so one reader only.
TEST(DatabaseRowPager, ASelectReachesTheLastOfPoliciesWhoseKeysSpanMoreThanTheirRows) {
#if defined(__SANITIZE_ADDRESS__)
    // 60 000 records through the console take minutes under the sanitizers; the row ranges are also
    // checked in-process there, and this runs in the release build.
    GTEST_SKIP() << "too slow under the sanitizers";
#endif
    CAdminDaemon admin;
    admin.seed([](CPrstSeedFixture& seed) {
        seed.role("viewers", "policy:read");
        seed.user("bob", "bob-secret", {"viewers"});
    });
    // This has to follow the seeding, whose file and key generators it builds on, and come before
    // the start, since it writes to the file directly.
    bulkPolicies(admin.databaseFile(), 60000, 10000);
    // Proves the gap is there: 60000 rows over 70000 keys. A pager that took the number of rows
    // for the range of keys would stop 10000 keys early and miss the last policies.
    EXPECT_EQ(prst_test::RawDatabase(admin.databaseFile()).value("SELECT MAX(PK) - MIN(PK) + 1 FROM tftp_policy"),
              "70000");
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient bob;
    ASSERT_TRUE(admin.userSession(bob, "bob", "bob-secret")) << admin.daemon.log();
    const int pageWait = 60000 * hlx::test::kSlowdown;
    names_t names = listing(bob.request(request("sp", {"pager_type=db", "count=5000"}), pageWait)).names();
    // Full pages of 5000 make twelve in all, so the loop normally ends at the bare
    // acknowledgement. The limit of 20 keeps a pager that never finishes from running on.
    for (int page = 0; page < 20; ++page) {
        const std::string reply = bob.request(request("snxp"), pageWait);
        // An empty reply means that none came in time. The first page was fetched before the loop,
        // so pass 0 is waiting for page 2.
        ASSERT_FALSE(reply.empty()) << "no page " << page + 2 << " in time";
        if (reply == "code=ack\n\n")
            break;
        const names_t more = listing(reply).names();
        // A reply that is neither the end nor a page with names, such as a refusal, stops the test
        // here. The message is cut to 400 characters because a page can be very long.
        ASSERT_FALSE(more.empty()) << reply.substr(0, 400);
        names.insert(names.end(), more.begin(), more.end());
    }
    // The three checks work together: the total finds missing rows, the last name shows that the
    // end was reached, and the set finds a policy listed twice in place of another.
    ASSERT_EQ(names.size(), 60000u);
    EXPECT_EQ(names.back(), "row59999");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 60000u);
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// The corpus of hostile where texts, as bob, who reads policies in Observers only.
TEST(DatabaseHostileWhere, EveryTextIsRefusedOrListsItsNamesAndNoRowChanges) {
    const hlx::test::CHostileWhere corpus = kestrel_admin::test::hostileWhere();
    CAdminDaemon admin;
    // Bob's role grants no right on policies, so what he can list comes from Observers, which
    // every user may read.
    admin.seed([&](CPrstSeedFixture& seed) {
        seed.role("nothing", "sample:read");
        seed.user("bob", "bob-secret", {"nothing"});
        for (const auto& policy : corpus.seeds)
            seed.policy(policy.policy, policy.domain);
    });
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient bob;
    ASSERT_TRUE(admin.userSession(bob, "bob", "bob-secret")) << admin.daemon.log();
    // Taken after the start and the login, so that rows written by either do not appear as changes
    // in the comparison at the end.
    const std::string before = everyRow(admin.databaseFile());
    size_t refused = 0;
    for (const auto& c : corpus.cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.text);
        // Each text goes through both the listing and the count, as both take a condition and must
        // agree on refusing it.
        const std::string selected = bob.request(request("sp", {"where=" + c.text}), kWait);
        const std::string counted = bob.request(request("cp", {"where=" + c.text}), kWait);
        if (c.refused) {
            ++refused;
            for (const std::string& reply : {selected, counted}) {
                EXPECT_TRUE(isNak(reply)) << reply;
                EXPECT_TRUE(reply.find("Unsupported 'where' clause near '") != std::string::npos ||
                            reply.find("Unknown column '") != std::string::npos)
                    << reply;
            }
            continue;
        }
        const names_t listed = listing(selected).names();
        // Comparing sets ignores order and would hide a name listed twice. The exact count in the
        // next check is what shows a row counted more than once.
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), c.names) << selected;
        EXPECT_EQ(counted, "count=" + std::to_string(c.names.size()) + "\ncode=ack\n\n");
    }
    // Guards the corpus itself: if it were read as empty or lost most of its refused texts, the
    // loop would pass without having tested much.
    EXPECT_GT(refused, 50u);
    EXPECT_EQ(everyRow(admin.databaseFile()), before);
    EXPECT_TRUE(admin.downloads());
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}
