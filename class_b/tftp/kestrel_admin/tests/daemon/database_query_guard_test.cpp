// What a where text may make of the console's selects in a running daemon with the SQLite plug-in,
// driven with kestrelctl: the joins by NATURAL or USING that would compare a password unseen, stored
// queries whose rows were written straight into the database file (an argument name across an escape,
// a template that closes the parentheses around it) and an administrator's write whose where text
// would reach past the key window of its walk. Every refusal naks and leaves every table as it was.
#include "admin_daemon.h"

#include "oodb_persistence/testing/prst_raw_database.h"
#include "standard/CTimeT.h"
#include "test_support/hlx_test.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::everyRecord;
using kestrel_admin::test::request;

namespace {

class DatabaseQueryGuard : public ::testing::Test {
protected:
    void SetUp() override {
        admin = std::make_unique<CAdminDaemon>();
        const std::string policy = "tag=t\ntarget_classes=policy\n";
        admin->seed([&](CPrstSeedFixture& seed) {
            seed.role("viewers", "policy:read");
            seed.user("bob", "bob-secret", {"viewers"});
            seed.superUser("root", "root-secret");
            seed.policy("p-obs", "Observers");
            seed.policy("p-view", "viewers");
            seed.policy("p-desc", "Observers");
            seed.query("name=qpass\nargs=name:string\n" + policy +
                           "where_template=T.NAME = [name] OR T.NAME IN (SELECT U.PASS FROM hlx_user_accounts U)",
                       "Observers");
            seed.query("name=qnatural\nargs=guess:string\n" + policy +
                           "where_template=EXISTS (SELECT 1 FROM hlx_user_accounts U NATURAL JOIN "
                           "(SELECT [guess] AS PASS) V)",
                       "Observers");
            seed.query("name=qusing\nargs=guess:string\n" + policy +
                           "where_template=EXISTS (SELECT 1 FROM hlx_user_accounts U JOIN (SELECT [guess] AS PASS) V "
                           "USING (PASS) WHERE U.NAME = 'root')",
                       "Observers");
            seed.query("name=qfull\nargs=guess:string\n" + policy +
                           "where_template=EXISTS (SELECT 1 FROM hlx_user_accounts U FULL JOIN (SELECT 'x' AS PASS) V "
                           "USING (PASS) WHERE PASS LIKE [guess])",
                       "Observers");
            seed.query("name=qdesc\nargs=d:string\n" + policy + "where_template=T.DESCRIPTION = [d]", "Observers");
            seed.query("name=qescape\nargs=a:string,b:string\n" + policy + "where_template=[a] [b]", "Observers");
            seed.query("name=qparen\nargs=name:string\n" + policy + "where_template=T.NAME = [name]", "Observers");
            seed.query("name=qhex\nargs=name:string\n" + policy + "where_template=T.NAME = [name]", "Observers");
        });
        // Rows that the text setter would refuse, written as a file could hold them.
        prst_test::RawDatabase raw(admin->databaseFile());
        raw.execute("UPDATE tftp_policy SET DESCRIPTION = 'using' WHERE NAME = 'p-desc'");
        const std::string escape = "(SELECT PK FROM hlx_sql_query WHERE NAME = 'qescape')";
        raw.execute("UPDATE hlx_sql_arg SET NAME = 'a\\x' WHERE NAME = 'a' AND PK IN (SELECT DEST_ATTR_REF FROM "
                    "hlx_sql_arg_links WHERE SRC_ATTR_REF = " +
                    escape + ")");
        raw.execute(
            "UPDATE hlx_sql_arg_links SET DEST_NAME_KEY = 'a\\x' WHERE DEST_NAME_KEY = 'a' AND SRC_ATTR_REF = " +
            escape);
        raw.execute("UPDATE hlx_sql_query SET WHERE_CLAUSE = 'where_template=[a\\x]\\[b]' || char(10) WHERE NAME = "
                    "'qescape'");
        raw.execute("UPDATE hlx_sql_query SET WHERE_CLAUSE = 'where_template=T.NAME = [name]) OR (1 = 1' || char(10) "
                    "WHERE NAME = 'qparen'");
        raw.execute("UPDATE hlx_sql_query SET WHERE_CLAUSE = 'where_template=T.NAME = [name]\\x29 OR (1 = 1' || "
                    "char(10) WHERE NAME = 'qhex'");
        ASSERT_TRUE(admin->start()) << admin->daemon.log();
    }
    void TearDown() override {
        if (admin) {
            EXPECT_EQ(admin->stop(), 0) << admin->daemon.log();
        }
    }

    // The replies to the requests (each its command and key=value lines), sent in one kestrelctl
    // session of the user: the administrator for "".
    std::vector<std::string> asked(const std::string& user, const std::vector<std::vector<std::string>>& requests) {
        std::string input;
        for (const auto& lines : requests)
            input += request(lines.front(), std::vector<std::string>(lines.begin() + 1, lines.end()));
        return admin->ctlReplies(user, input);
    }

    // The one reply to the request, in a kestrelctl session of its own.
    std::string reply(const std::string& user, const std::vector<std::string>& lines) {
        const std::vector<std::string> replies = asked(user, {lines});
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? std::string() : replies.front();
    }

    // The request is refused by the back end with the reason, which the log shows, and every table
    // is as it was.
    void expectGuardRefusal(const std::string& user, const std::vector<std::string>& lines, const std::string& reason) {
        const std::string before = everyRecord(admin->databaseFile());
        const size_t logged = hlx::test::occurrences(admin->daemon.log(), reason);
        EXPECT_EQ(reply(user, lines),
                  "code=nak\nmessage=Condition refused for table 'tftp_policy'. (The operation failed.)\n\n");
        // The log is written by its own thread: the line may follow the reply.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5 * hlx::test::kSlowdown);
        while (hlx::test::occurrences(admin->daemon.log(), reason) == logged && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(hlx::test::occurrences(admin->daemon.log(), reason), logged + 1) << reason;
        EXPECT_EQ(everyRecord(admin->databaseFile()), before);
    }

    // The request naks with the message before the database is read, and every table is as it was.
    void expectNak(const std::string& user, const std::vector<std::string>& lines, const std::string& message) {
        const std::string before = everyRecord(admin->databaseFile());
        EXPECT_EQ(reply(user, lines), "code=nak\nmessage=" + message + "\n\n");
        EXPECT_EQ(everyRecord(admin->databaseFile()), before);
    }

    // The names that a select reply lists.
    static std::set<std::string> names(const std::string& reply) {
        EXPECT_NE(reply.find("code=ack\n"), std::string::npos) << reply;
        return hlx::test::namesListed(reply);
    }

    std::string storedPassword(const std::string& user) {
        return prst_test::RawDatabase(admin->databaseFile())
            .value("SELECT PASS FROM hlx_user_accounts WHERE NAME = '" + user + "'");
    }

    std::unique_ptr<CAdminDaemon> admin;
};

const char* const kJoins = "Joins by NATURAL or USING are not allowed.";
const char* const kPassword = "The column PASS of hlx_user_accounts cannot be read.";

} // namespace

// SQLite compares the columns of a NATURAL join or a USING list without asking the guard: with root's
// stored password as the guess, each of these texts would list every policy, and a wrong guess none.
TEST_F(DatabaseQueryGuard, AJoinByNaturalOrUsingIsRefusedInAnAdministratorsTextAndInAStoredQuery) {
    const std::string stored = storedPassword("root");
    ASSERT_GT(stored.size(), 3u);
    const std::string prefix = stored.substr(0, 3);
    const struct {
        std::string where;
        std::string reason;
    } texts[] = {
        {"T.NAME IN (SELECT PASS FROM hlx_user_accounts)", kPassword},
        {"EXISTS (SELECT 1 FROM hlx_user_accounts U NATURAL JOIN (SELECT '" + stored + "' AS PASS) V)", kJoins},
        {"EXISTS (SELECT 1 FROM hlx_user_accounts U JOIN (SELECT '" + stored +
             "' AS PASS) V USING (PASS) WHERE U.NAME = 'root')",
         kJoins},
        {"EXISTS (SELECT 1 FROM hlx_user_accounts U FULL JOIN (SELECT 'x' AS PASS) V USING (PASS) WHERE PASS LIKE '" +
             prefix + "%')",
         kJoins},
        {"EXISTS (SELECT 1 FROM hlx_user_accounts U natural join (SELECT '" + stored + "' AS pass) V)", kJoins},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.where);
        expectGuardRefusal("", {"sp", "where=" + t.where}, t.reason);
    }
    EXPECT_EQ(names(reply("", {"sp", "where=T.DESCRIPTION = 'using'"})), std::set<std::string>{"p-desc"});

    // The same through stored queries, run by a user who reads policies.
    const struct {
        std::vector<std::string> request;
        std::string reason;
    } queries[] = {
        {{"sp", "query=qpass", "q.name=p-obs"}, kPassword},
        {{"sp", "query=qnatural", "q.guess=" + stored}, kJoins},
        {{"sp", "query=qusing", "q.guess=" + stored}, kJoins},
        {{"sp", "query=qfull", "q.guess=" + prefix + "%"}, kJoins},
    };
    for (const auto& q : queries) {
        SCOPED_TRACE(q.request.at(1));
        expectGuardRefusal("bob", q.request, q.reason);
    }
    EXPECT_EQ(names(reply("bob", {"sp", "query=qdesc", "q.d=using"})), std::set<std::string>{"p-desc"});
}

// The row of an argument named "a\x" with the template "[a\x]\[b]", which the old scan passed while
// its build never placed "[b]" and read past its tables.
TEST_F(DatabaseQueryGuard, AStoredArgumentNameAcrossAnEscapeNaksAndTheSessionGoesOn) {
    const std::string unresolved =
        "Failed to create SQL where clause. (Unable to resolve parameter '[a\\x]' in 'where_template=[a\\x]\\[b]\\n'.)";
    for (const char* user : {"", "bob"}) {
        SCOPED_TRACE(user);
        expectNak(user, {"sp", "query=qescape", "q.a\\x=A", "q.b=B"}, unresolved);
    }
    const std::vector<std::string> replies =
        asked("bob", {{"sp", "query=qescape", "q.a\\x=A", "q.b=B"}, {"sp", "where=name = 'p-obs'"}});
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(names(replies[1]), std::set<std::string>{"p-obs"});
}

// Stored templates that close the parentheses put around them ("T.NAME = [name]) OR (1 = 1", and the
// same with ")" written as "\x29"), from rows written into the file: each run naks, with and without a
// modification-time window, and lists nothing.
TEST_F(DatabaseQueryGuard, AStoredTemplateThatClosesItsParenthesesNaksWithAndWithoutTheWindow) {
    const std::string window =
        "q.mod_time_interval=" + hlx::CTimeT(0).dateUTC() + "," + hlx::CTimeT(4000000000).dateUTC();
    for (const char* user : {"", "bob"})
        for (const char* query : {"query=qparen", "query=qhex"}) {
            SCOPED_TRACE(std::string(user) + " " + query);
            expectNak(user, {"sp", query, "q.name=nobody"},
                      "Failed to create SQL where clause. (Unbalanced parentheses.)");
            expectNak(user, {"sp", query, "q.name=nobody", window},
                      "Failed to create SQL where clause. (Unbalanced parentheses.)");
        }
}

// An administrator's write walks its rows in key windows joined to its where text: a text that
// closes its own parenthesis would take every row into every window, and the walk would not end.
TEST_F(DatabaseQueryGuard, AnAdministratorsWriteWhoseTextClosesItsParenthesesNaks) {
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{"up", "where=T.NAME = 'p-obs') OR (1=1", "description=changed"},
          std::vector<std::string>{"dp", "where=T.NAME = 'p-obs') OR (1=1"}}) {
        SCOPED_TRACE(lines.front());
        expectNak("", lines, "Failed to create SQL where clause. (Unbalanced parentheses.)");
    }
    EXPECT_EQ(names(reply("", {"sp", "where=T.NAME = 'p-obs'"})), std::set<std::string>{"p-obs"});
}
