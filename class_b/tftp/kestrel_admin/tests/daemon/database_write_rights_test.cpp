// The console's writes in a running daemon with the SQLite plug-in, as the users of the database drive
// them: which role may insert, update and delete which record type; the hostile where texts through
// the writes of a user; and writes that the back end refuses half-way, which leave nothing behind.
#include "admin_daemon.h"

#include "oodb_persistence/testing/prst_raw_database.h"
#include "test_support/hlx_test.h"
#include "test_support/sql/hostile_where.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using hlx::test::CRawConsoleClient;
using kestrel_admin::test::acked;
using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::everyRecord;
using kestrel_admin::test::everyRow;
using kestrel_admin::test::isNak;
using kestrel_admin::test::request;
using kestrel_admin::test::valueOf;

namespace {

// The wait passed with each request of the three tests, multiplied by kSlowdown so that one value
// serves them all.
const int kRightsWait = 20000 * hlx::test::kSlowdown;

// The rows of every table, by table.
std::map<std::string, int64_t> rowCounts(const std::string& file) {
    // The file is opened anew on each call, beside the running daemon. SQLite shows such a second
    // connection only committed rows, so a count taken here says what was stored and not what a
    // daemon's transaction still holds.
    prst_test::RawDatabase raw(file);
    std::map<std::string, int64_t> counts;
    // The table names come from the schema and not from a list, so a table added later is counted
    // too. Counts tell of rows added or removed, not of rows changed in place.
    for (const auto& table : raw.rows("SELECT name FROM sqlite_master WHERE type = 'table'"))
        counts[table.at(0)] = std::stoll(raw.value("SELECT count(*) FROM \"" + table.at(0) + "\""));
    // Subtracting two such maps table by table gives what a write added, which is how the rollback
    // test uses them.
    return counts;
}

// The policies' names and descriptions as libsqlite3 reads them, in key order.
std::string policyRows(const std::string& file) {
    std::string rows;
    // The key order keeps the text stable between calls. It also lets a test append the line of a
    // newly inserted policy at the end of its expected text; a policy without a description reads
    // as "plain=" and a line break.
    for (const auto& row : prst_test::RawDatabase(file).rows("SELECT NAME, DESCRIPTION FROM tftp_policy ORDER BY PK"))
        rows += row.at(0) + "=" + row.at(1) + "\n";
    return rows;
}

} // namespace

// Who may write what: each role's rights decide its inserts, updates and deletes of each record type,
// the domains a user names, the record ids only the administrator gives, and the super user's
// privileged writes. A refused write changes no record.
TEST(DatabaseWriteRights, EachRoleWritesWhatItsRightsGrantAndARefusalChangesNothing) {
    CAdminDaemon admin;
    // Seeding comes before start(), so the daemon comes up on a database that already holds the
    // roles, users and policies.
    admin.seed([](CPrstSeedFixture& seed) {
        seed.role("viewers", "policy:read");
        seed.role("editors", "policy:read,write,create");
        seed.role("writers", "policy:read,write");
        seed.role("makers", "policy:read,create");
        seed.role("keepers", "account:read,write,create");
        // The same rights as editors. carol holds both roles and names editors as her last
        // argument, so the check on her policy "carols" can tell which of the two domains a new
        // record joins.
        seed.role("crafters", "policy:read,write,create");
        seed.user("bob", "bob-secret", {"viewers"});
        seed.user("alice", "alice-secret", {"editors"});
        seed.user("wendy", "wendy-secret", {"writers"});
        seed.user("mark", "mark-secret", {"makers"});
        seed.user("kate", "kate-secret", {"keepers"});
        seed.user("carol", "carol-secret", {"editors", "crafters"}, true, "editors");
        seed.superUser("root", "root-secret");
        seed.superUser("root2", "root2-secret", "2");
        // One policy in the domain of each of these four roles: p-viewers lies in viewers,
        // p-editors in editors and so on. No other domain is given, which is why bob can match
        // p-viewers but not p-editors.
        for (const char* role : {"viewers", "editors", "writers", "makers"})
            seed.policy(std::string("p-") + role, role);
        seed.deviceAccount("dev1", "tftp", {"Observers"});
    });
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    std::map<std::string, std::unique_ptr<CRawConsoleClient>> sessions;
    sessions["admin"] = std::make_unique<CRawConsoleClient>();
    ASSERT_TRUE(admin.session(*sessions["admin"])) << admin.daemon.log();
    // The password is built from the name, so a user added here must be seeded with
    // "<name>-secret".
    for (const char* user : {"bob", "alice", "wendy", "mark", "kate", "carol", "root", "root2"}) {
        sessions[user] = std::make_unique<CRawConsoleClient>();
        ASSERT_TRUE(admin.userSession(*sessions[user], user, std::string(user) + "-secret")) << admin.daemon.log();
    }
    const auto ask = [&](const std::string& user, const std::string& command, const std::vector<std::string>& pairs) {
        // at() throws for a user without a session, where operator[] would add a null client and
        // dereference it.
        return sessions.at(user)->request(request(command, pairs), kRightsWait);
    };
    // The id of an existing policy, needed for the case in which the administrator asks for an id
    // that is taken.
    const std::string used = valueOf(ask("admin", "sp", {"where=T.NAME='p-viewers'"}), "oid");
    ASSERT_FALSE(used.empty());

    // The expected reply: "oid" any insert's ack, "oid=N" or "count=N" that exact reply, else a text
    // of the nak.
    struct Case {
        const char* user;
        const char* command;
        std::vector<std::string> pairs;
        std::string expected;
    };
    // Only the tail of the message, since the nak is searched for it: one string serves the
    // refused inserts, updates and deletes alike.
    const std::string policyDenied = "of class CPrstTFTPPolicy. (Access denied.)";
    const std::string superUser = "Unable to execute privileged command. (You need to become a 'super user' to "
                                  "execute this command)";
    const std::string whereName = "where=T.NAME='";
    // The cases run in this order and build on one another. wendy marks p-writers before she
    // deletes it, mark's refused writes need the m1 he inserted, and bob counts "fresh" before and
    // after alice's refused move of it to editors alone. A policy the user may read but not write
    // gives a nak, as p-viewers does for bob; one the user cannot read is simply not matched, so
    // bob's update of p-editors is acked with count=0.
    const std::vector<Case> cases{
        {"bob", "ip", {"name=b1"}, policyDenied},
        {"bob", "up", {whereName + "p-viewers'", "description=hit"}, policyDenied},
        {"bob", "dp", {whereName + "p-viewers'"}, policyDenied},
        {"bob", "ia", {"name=b-acc"}, "of class CPrstDeviceAccount. (Access denied.)"},
        {"bob", "up", {whereName + "p-editors'", "description=hit"}, "count=0"},
        {"wendy", "ip", {"name=w1"}, policyDenied},
        {"wendy", "up", {whereName + "p-writers'", "description=hit"}, "count=1"},
        {"wendy", "dp", {whereName + "p-writers'"}, "count=1"},
        {"mark", "ip", {"name=m1"}, "oid"},
        {"mark", "up", {whereName + "m1'", "description=hit"}, policyDenied},
        {"mark", "dp", {whereName + "m1'"}, policyDenied},
        {"kate", "ia", {"name=k-acc"}, "oid"},
        {"kate", "ua", {whereName + "k-acc'", "description=hit"}, "count=1"},
        {"kate", "da", {whereName + "k-acc'"}, "count=1"},
        {"kate", "ip", {"name=k1"}, policyDenied},
        {"kate", "id", {"name=k-domain"}, "of class CPrstDomain. (Access denied.)"},
        {"kate", "idg", {"name=k-group"}, "of class CPrstDomainGroup. (Access denied.)"},
        {"alice", "ip", {"name=fresh"}, "oid"},
        {"bob", "cp", {whereName + "fresh'"}, "count=1"},
        {"alice", "up", {whereName + "fresh'", "domains=editors"}, policyDenied},
        {"bob", "cp", {whereName + "fresh'"}, "count=1"},
        {"alice", "up", {whereName + "p-editors'", "description=hit"}, "count=1"},
        {"alice", "ip", {"name=placed", "domains=viewers"}, policyDenied},
        {"alice", "up", {whereName + "p-editors'", "domains=viewers,editors"}, policyDenied},
        {"alice", "ip", {"name=given", "oid=900000"}, "Only an administrator may give an 'oid'."},
        {"alice", "iac", {"account=dev1", "domain=editors"}, superUser},
        {"alice", "ic", {"target_class=policy", "rights=read", "role_id=1"}, superUser},
        {"alice", "dc", {"where=T.PK>0"}, superUser},
        {"admin", "ip", {"name=given", "oid=" + used}, "Record id " + used + " is already in use."},
        {"admin", "ip", {"name=given", "oid=2147483632"}, "Record id 2147483632 is out of range."},
        {"admin", "ip", {"name=given", "oid=900000"}, "oid=900000"},
        {"admin", "up", {whereName + "given'", "oid=5"}, "The 'oid' of a record cannot be changed."},
        {"alice", "up", {whereName + "p-editors'", "oid=5"}, "The 'oid' of a record cannot be changed."},
        {"admin", "dd", {whereName + "editors'"}, "The domain of a role is removed with its role."},
        {"admin", "iac", {"account=dev1", "domain=editors"}, "oid"},
        {"root", "iac", {"account=dev1", "domain=viewers"}, "oid"},
        {"carol", "ip", {"name=carols"}, "oid"},
        {"root2", "ip", {"name=listed"}, "oid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.command + " " + c.pairs.front());
        // Taken anew for each case, because the acked cases before it have changed the records.
        const std::string before = everyRecord(admin.databaseFile());
        const std::string reply = ask(c.user, c.command, c.pairs);
        // The bare "oid" is compared whole and first. "oid=900000" then goes to the branch of
        // exact replies, where rfind at position 0 tests for a prefix, and "The 'oid' of a record
        // cannot be changed." matches neither and is looked for in a nak.
        if (c.expected == "oid") {
            EXPECT_TRUE(acked(reply) && !valueOf(reply, "oid").empty()) << reply;
        } else if (c.expected.rfind("oid=", 0) == 0 || c.expected.rfind("count=", 0) == 0) {
            EXPECT_EQ(reply, c.expected + "\ncode=ack\n\n");
        } else {
            EXPECT_TRUE(isNak(reply)) << reply;
            EXPECT_NE(reply.find(c.expected), std::string::npos) << reply;
            EXPECT_EQ(everyRecord(admin.databaseFile()), before);
        }
    }
    // Only the acked writes are stored; the new records joined the domains their users create in.
    EXPECT_EQ(hlx::test::namesListed(ask("admin", "sp", {})),
              (std::set<std::string>{"p-viewers", "p-editors", "p-makers", "m1", "fresh", "given", "carols", "listed"}));
    // alice's update is the one that reached p-editors. bob's attempt on p-viewers was refused, so
    // its description stays empty.
    EXPECT_EQ(valueOf(ask("admin", "sp", {whereName + "p-editors'"}), "description"), "hit");
    EXPECT_EQ(valueOf(ask("admin", "sp", {whereName + "p-viewers'"}), "description"), "");
    // All three domains are still there, although alice asked for editors alone; Observers is also
    // what lets bob count this policy.
    EXPECT_EQ(valueOf(ask("admin", "sp", {whereName + "fresh'"}), "domains"), "Administrators,editors,Observers");
    // editors is listed and crafters is not, though carol may create through both roles.
    EXPECT_EQ(valueOf(ask("admin", "sp", {whereName + "carols'"}), "domains"), "Administrators,editors,Observers");
    EXPECT_EQ(valueOf(ask("admin", "sp", {whereName + "m1'"}), "domains"), "Administrators,makers,Observers");
    EXPECT_NE(valueOf(ask("admin", "sp", {whereName + "listed'"}), "domains").find("All devices"), std::string::npos);
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// The hostile where corpus through the writes of alice, who writes the corpus's Observers policies
// through her role's domain (so that she changes what bob, as every reader, lists) and cannot read the
// others.
// A refused text changes and removes nothing, not a row of any table; an accepted one marks exactly
// the policies it matches among those she may write.
TEST(DatabaseHostileWrites, EveryTextIsRefusedOrMarksExactlyItsPolicies) {
    const hlx::test::CHostileWhere corpus = kestrel_admin::test::hostileWhere();
    // The names the corpus expects for each text are those a reader of Observers finds. alice can
    // write just those policies, so the names serve as her expected results only while this holds.
    ASSERT_EQ(corpus.reads, std::vector<std::string>{"Observers"});
    std::set<std::string> writable;
    CAdminDaemon admin;
    admin.seed([&](CPrstSeedFixture& seed) {
        seed.role("editors", "policy:read,write");
        seed.user("alice", "alice-secret", {"editors"});
        // This role gives bob no right on policies, so what he counts later does not come from it.
        seed.role("nothing", "sample:read");
        seed.user("bob", "bob-secret", {"nothing"});
        for (const auto& policy : corpus.seeds) {
            if (policy.domain == "Observers") {
                // Two domains for two purposes: editors gives alice the right to write, Observers
                // makes the policy visible to bob.
                seed.policy(policy.policy, std::vector<std::string>{"Observers", "editors"});
                writable.insert(policy.policy);
            } else {
                seed.policy(policy.policy, policy.domain);
            }
        }
    });
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient root;
    ASSERT_TRUE(admin.session(root)) << admin.daemon.log();
    CRawConsoleClient alice;
    ASSERT_TRUE(admin.userSession(alice, "alice", "alice-secret")) << admin.daemon.log();
    CRawConsoleClient bob;
    ASSERT_TRUE(admin.userSession(bob, "bob", "bob-secret")) << admin.daemon.log();
    const auto ask = [](CRawConsoleClient& client, const std::string& command, const std::vector<std::string>& pairs) {
        return client.request(request(command, pairs), kRightsWait);
    };
    // Both baselines are taken once the three sessions are open, so anything a login stores is
    // already in them.
    const std::string dumped = kestrel_admin::test::masked(ask(root, "dump", {}));
    const std::map<std::string, int64_t> counts = rowCounts(admin.databaseFile());
    // Asked as the administrator and not as alice, so that a mark on a policy outside her rights
    // would show up as well.
    const auto marked = [&] { return hlx::test::namesListed(ask(root, "sp", {"where=T.DESCRIPTION='hit'"})); };

    // Refused texts first: nothing of the database moves, the key generators included.
    const std::string rows = everyRow(admin.databaseFile());
    size_t refused = 0;
    for (const auto& c : corpus.cases) {
        if (!c.refused)
            continue;
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.text);
        ++refused;
        const std::string updated = ask(alice, "up", {"where=" + c.text, "description=hit"});
        EXPECT_TRUE(isNak(updated)) << updated;
        // The text of the nak matters: a refusal for want of rights would also be a nak, but would
        // not show that the where text itself was turned down.
        EXPECT_NE(updated.find("Cannot process query."), std::string::npos) << updated;
        const std::string removed = ask(alice, "dp", {"where=" + c.text});
        EXPECT_TRUE(isNak(removed)) << removed;
        EXPECT_NE(removed.find("Cannot process query."), std::string::npos) << removed;
    }
    // Without a lower bound, a corpus that lost its refused texts would pass with the loop doing
    // nothing.
    EXPECT_GT(refused, 50u);
    // Compared once after the whole loop, so a difference here does not tell which text caused it.
    EXPECT_EQ(everyRow(admin.databaseFile()), rows);
    EXPECT_TRUE(marked().empty());

    size_t marking = 0;
    for (const auto& c : corpus.cases) {
        if (c.refused)
            continue;
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.text);
        // Accepted texts go through the update only. A delete would remove policies that the later
        // texts are expected to match.
        const std::string updated = ask(alice, "up", {"where=" + c.text, "description=hit"});
        // Holds for an empty text as well as for one of spaces and tabs. Such a text is not marked
        // as refused in the corpus, yet the update answers it with an error of its own, so it is
        // handled before any names are compared.
        if (c.text.find_first_not_of(" \t") == std::string::npos) {
            EXPECT_NE(updated.find("Empty 'where' clause."), std::string::npos) << updated;
            continue;
        }
        // A text about the memberships selects among every policy (as the administrator's select
        // shows), and her rights among those.
        std::set<std::string> expected = c.names;
        // For these texts the corpus's names do not apply, so the expected set is worked out here:
        // what the administrator's select lists, cut down to the names in writable.
        if (hlx::test::aboutMemberships(c.text)) {
            expected.clear();
            for (const std::string& name : hlx::test::namesListed(ask(root, "sp", {"where=" + c.text})))
                if (writable.count(name) != 0)
                    expected.insert(name);
        }
        EXPECT_EQ(updated, "count=" + std::to_string(expected.size()) + "\ncode=ack\n\n");
        // The count alone would not notice one policy marked in place of another, so the names are
        // compared too.
        EXPECT_EQ(marked(), expected);
        // Every reader lists what she changed.
        EXPECT_EQ(ask(bob, "cp", {"where=T.DESCRIPTION='hit'"}),
                  "count=" + std::to_string(expected.size()) + "\ncode=ack\n\n");
        marking += expected.empty() ? 0 : 1;
        // Clears the marks so that the next text starts from none. The reply is not checked, but a
        // mark left behind would turn up in the next comparison of marked() or in the final dump.
        ask(root, "up", {"where=T.DESCRIPTION='hit'", "description="});
    }
    // Ensures that enough texts matched something; texts that match nothing would otherwise
    // satisfy every comparison with empty sets.
    EXPECT_GT(marking, 20u);
    EXPECT_EQ(kestrel_admin::test::masked(ask(root, "dump", {})), dumped);
    EXPECT_EQ(rowCounts(admin.databaseFile()), counts);
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// A write that an SQLite trigger refuses on its third row naks and stores none of its rows, and the
// session's next insert commits only itself: the rows it adds are those of an insert that follows
// no failure.
TEST(DatabaseWriteRollback, AWriteRefusedOnItsThirdRowLeavesNothingForTheNextCommit) {
    CAdminDaemon admin;
    admin.seed([](CPrstSeedFixture& seed) {
        // Five policies, so that the refused r002 has two rows before it and two after it.
        for (const char* name : {"r000", "r001", "r002", "r003", "r004"})
            seed.policy(name, "Observers");
    });
    // The triggers need the seeded tables and are in place before the daemon starts. In SQLite,
    // RAISE(ABORT) undoes the failing statement but leaves the transaction open with the work of
    // earlier statements, so rows written before r002 could still be committed unless the back end
    // rolls them back. Each WHEN clause is narrow enough to let the test's other inserts through.
    prst_test::RawDatabase(admin.databaseFile())
        .execute("CREATE TRIGGER refuse_update BEFORE UPDATE ON tftp_policy "
                 "WHEN NEW.NAME='r002' AND NEW.DESCRIPTION='x' BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                 "CREATE TRIGGER refuse_delete BEFORE DELETE ON tftp_policy "
                 "WHEN OLD.NAME='r002' BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                 "CREATE TRIGGER refuse_insert BEFORE INSERT ON tftp_policy "
                 "WHEN NEW.NAME='refused' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient console;
    ASSERT_TRUE(admin.session(console)) << admin.daemon.log();
    const std::string file = admin.databaseFile();

    std::string policies = policyRows(file);
    std::map<std::string, int64_t> counts = rowCounts(file);
    // An insert with no failure before it, as the measure for the later ones.
    ASSERT_TRUE(acked(console.request(request("ip", {"name=plain"}), kRightsWait)));
    std::map<std::string, int64_t> oneInsert = rowCounts(file);
    // Leaves the rows that one insert adds to each table: tftp_policy goes from 5 to 6 and so
    // keeps 1, and an untouched table keeps 0.
    for (auto& [table, rows] : oneInsert)
        rows -= counts[table];
    policies += "plain=\n";
    ASSERT_EQ(policyRows(file), policies);

    struct Case {
        const char* title;
        const char* command;
        std::vector<std::string> pairs;
        // A part of the expected nak. It names the record or step at which the write stopped, so a
        // refusal for some other reason does not pass.
        const char* failure;
    };
    // r002's key is 3.
    const std::vector<Case> cases{
        {"update", "up", {"where=T.NAME LIKE 'r%'", "description=x", "bulk=1"}, "Cannot write record 3 of table"},
        {"delete", "dp", {"where=T.NAME LIKE 'r%'", "bulk=1"}, "Cannot write record 3 of table"},
        {"insert", "ip", {"name=refused", "description=x"}, "Unable to commit record with primary key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Counted again for each case, since the insert that ends the case before has added rows.
        counts = rowCounts(file);
        const std::string records = everyRecord(file);
        const std::string reply = console.request(request(c.command, c.pairs), kRightsWait);
        EXPECT_TRUE(isNak(reply)) << reply;
        EXPECT_NE(reply.find(c.failure), std::string::npos) << reply;
        // r000 and r001 come before the refused row, so this is where a half-done update or delete
        // would show first.
        EXPECT_EQ(everyRecord(file), records);
        const std::string next = std::string("after-") + c.title;
        // The same session now commits. Changes left pending by the refused write would be stored
        // along with this insert: a line "r000=x" after the update, or a missing r000 after the
        // delete.
        EXPECT_TRUE(acked(console.request(request("ip", {"name=" + next}), kRightsWait)));
        policies += next + "=\n";
        EXPECT_EQ(policyRows(file), policies);
        std::map<std::string, int64_t> added = rowCounts(file);
        for (auto& [table, rows] : added)
            rows -= counts[table];
        // Covers the tables that policyRows does not read: a row left over in any of them makes
        // the difference larger or smaller than that of the plain insert.
        EXPECT_EQ(added, oneInsert);
    }
    // Asks the daemon itself, where the checks above read the file: its own view must hold no
    // policy with the refused description either.
    EXPECT_EQ(console.request(request("cp", {"where=T.DESCRIPTION='x'"}), kRightsWait), "count=0\ncode=ack\n\n");
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
    // Nothing waited in a transaction that the stop could have stored.
    EXPECT_EQ(policyRows(file), policies);
}
