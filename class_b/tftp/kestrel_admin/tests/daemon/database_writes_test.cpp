// The console's inserts, updates and deletes in a running daemon with the SQLite plug-in: the six
// record types as the administrator, the super-user guard, and a dump fed back into an empty database.
#include "admin_daemon.h"
#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstUserBase.h"
#include "test_support/hlx_test.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using hlx::test::CRawConsoleClient;
using kestrel_admin::test::acked;
using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::masked;
using kestrel_admin::test::request;
using kestrel_admin::test::valueOf;
using ploverctl::test::CRun;

namespace {

const int kWriteWait = 20000 * hlx::test::kSlowdown;

class DatabaseWrites : public ::testing::Test {
protected:
    // With base false the database holds only what more seeds.
    void start(const std::function<void(CPrstSeedFixture&)>& more = nullptr, bool base = true) {
        admin = std::make_unique<CAdminDaemon>();
        admin->seed([&](CPrstSeedFixture& seed) {
            if (more)
                more(seed);
            if (!base)
                return;
            seed.role("editors", "policy:read,write,create");
            seed.user("alice", "alice-secret", {"editors"});
            seed.superUser("root", "root-secret");
            seed.policy("p-alice", "editors");
            seed.deviceAccount("dev1", "tftp", {"Observers"});
        });
        ASSERT_TRUE(admin->start()) << admin->daemon.log();
        ASSERT_TRUE(admin->session(console)) << admin->daemon.log();
    }
    void TearDown() override {
        if (admin) {
            EXPECT_EQ(admin->stop(), 0) << admin->daemon.log();
        }
    }
    std::string ask(CRawConsoleClient& client, const std::string& command, const std::vector<std::string>& pairs = {}) {
        return client.request(request(command, pairs), kWriteWait);
    }

    std::unique_ptr<CAdminDaemon> admin;
    CRawConsoleClient console;
};

} // namespace

TEST_F(DatabaseWrites, TheAdministratorWritesEveryRecordTypeUnderLongAndShortNames) {
    start();
    struct Case {
        const char* insert;
        const char* update;
        const char* remove;
        std::vector<std::string> fields;
        const char* name;
        const char* changed;
    };
    const std::vector<Case> cases{
        {"insert_policy",
         "update_policy",
         "delete_policy",
         {"description=d", "data=payload"},
         "w-policy",
         "description=changed"},
        {"ip", "up", "dp", {}, "w-policy2", "description=changed"},
        {"insert_domain", "update_domain", "delete_domain", {}, "w-domain", "description=changed"},
        {"idg", "udg", "ddg", {}, "w-group", "description=changed"},
        {"insert_device_account", "uda", "dda", {"class=tftp"}, "w-account", "description=changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.insert);
        std::vector<std::string> fields = c.fields;
        fields.push_back(std::string("name=") + c.name);
        const std::string inserted = ask(console, c.insert, fields);
        EXPECT_TRUE(acked(inserted)) << inserted;
        EXPECT_FALSE(valueOf(inserted, "oid").empty()) << inserted;
        const std::string where = std::string("where=T.NAME='") + c.name + "'";
        EXPECT_EQ(ask(console, c.update, {where, c.changed}), "count=1\ncode=ack\n\n");
        EXPECT_EQ(ask(console, c.remove, {where}), "count=1\ncode=ack\n\n");
    }
    // An update changes only the keys it names.
    ask(console, "ip", {"name=kept", "description=first", "data=payload"});
    EXPECT_EQ(ask(console, "up", {"where=T.NAME='kept'", "description=second"}), "count=1\ncode=ack\n\n");
    const std::string kept = ask(console, "sp", {"where=T.NAME='kept'"});
    EXPECT_EQ(valueOf(kept, "data"), "payload") << kept;
    EXPECT_EQ(valueOf(kept, "description"), "second") << kept;

    // A domain from its name alone; an account's class defaults.
    EXPECT_TRUE(acked(ask(console, "id", {"name=edge"})));
    const std::string edge = ask(console, "sd", {"where=T.NAME='edge'"});
    EXPECT_EQ(valueOf(edge, "groups"), "All") << edge;
    EXPECT_EQ(valueOf(edge, "priority"), "1000") << edge;
    EXPECT_EQ(valueOf(edge, "type"), "device") << edge;
    EXPECT_EQ(ask(console, "ud", {"where=T.NAME='edge'", "groups=Operators"}), "count=1\ncode=ack\n\n");
    EXPECT_EQ(valueOf(ask(console, "sd", {"where=T.NAME='edge'"}), "groups"), "Operators");
    EXPECT_TRUE(acked(ask(console, "ia", {"name=acc1"})));
    EXPECT_EQ(valueOf(ask(console, "sa", {"where=T.NAME='acc1'"}), "class"), "device");
}

TEST_F(DatabaseWrites, AccessControlWritesAreASuperUsersAndTheDeletesTakeTheEntriesAlong) {
    start();
    ASSERT_TRUE(acked(ask(console, "id", {"name=edge"})));
    const std::string entries = ask(console, "cac");
    EXPECT_TRUE(acked(ask(console, "iac", {"account=dev1", "domain=edge"})));
    CRawConsoleClient root;
    ASSERT_TRUE(admin->userSession(root, "root", "root-secret")) << admin->daemon.log();
    EXPECT_TRUE(acked(ask(root, "iac", {"account=dev1", "domain=editors"})));
    CRawConsoleClient alice;
    ASSERT_TRUE(admin->userSession(alice, "alice", "alice-secret")) << admin->daemon.log();
    const std::string refused = ask(alice, "iac", {"account=dev1", "domain=edge"});
    EXPECT_EQ(refused.rfind("code=nak\n", 0), 0u) << refused;
    EXPECT_NE(refused.find("Unable to execute privileged command."), std::string::npos) << refused;
    EXPECT_NE(refused.find("You need to become a 'super user' to execute this command"), std::string::npos) << refused;

    const std::string capability = ask(console, "ic", {"target_class=Domain", "rights=read", "role_id=1"});
    EXPECT_EQ(capability.rfind("code=nak\n", 0), 0u) << capability;
    EXPECT_NE(capability.find("Target classes must be a set of '"), std::string::npos) << capability;

    // The domain's delete takes its entry; the account's delete takes the rest.
    EXPECT_EQ(ask(console, "dd", {"where=T.NAME='edge'"}), "count=1\ncode=ack\n\n");
    EXPECT_EQ(ask(console, "da", {"where=T.NAME='dev1'"}), "count=1\ncode=ack\n\n");
    EXPECT_EQ(valueOf(ask(console, "cac"), "count"), std::to_string(std::stoi(valueOf(entries, "count")) - 1));
    const std::string builtIn = ask(console, "dd", {"where=T.NAME='Observers'"});
    EXPECT_NE(builtIn.find("Built-in records cannot be removed."), std::string::npos) << builtIn;
}

// The administrator's dump, less its end record, fed back into a database that holds the built-in
// records and the policies' domain, gives the same dump again, ids included.
TEST_F(DatabaseWrites, ADumpFedBackIntoAnEmptyDatabaseDumpsTheSame) {
    start(
        [](CPrstSeedFixture& seed) {
            for (int i = 0; i < 51; ++i)
                seed.policy("d" + std::to_string(100 + i), i < 10 ? "edge" : "Observers");
        },
        false);
    const CRun dumped = admin->ctl({"-p=", "--noheader", "-e", "dump"});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    ASSERT_EQ(dumped.out.rfind("set_session\n-\n", 0), 0u) << dumped.out;
    const size_t end = dumped.out.rfind("code=ack\n");
    ASSERT_NE(end, std::string::npos) << dumped.out;
    EXPECT_EQ(admin->stop(), 0) << admin->daemon.log();

    CAdminDaemon target;
    ASSERT_TRUE(target.start()) << target.daemon.log();
    CRawConsoleClient session;
    ASSERT_TRUE(target.session(session)) << target.daemon.log();
    ASSERT_TRUE(acked(session.request(request("id", {"name=edge"}), kWriteWait)));
    hlx::test::CTempDir folder;
    const std::string file = folder.file("replay.txt");
    std::ofstream(file) << dumped.out.substr(0, end);
    const CRun replayed = target.ctl({"-p=", "--noheader", "--file", file});
    EXPECT_EQ(replayed.status, 0) << replayed.err << replayed.out;
    EXPECT_EQ(replayed.out.find("code=nak"), std::string::npos) << replayed.out;
    EXPECT_EQ(hlx::test::occurrences(replayed.out, "code=ack"), 52u) << replayed.out;
    const CRun again = target.ctl({"-p=", "--noheader", "-e", "dump"});
    EXPECT_EQ(masked(again.out), masked(dumped.out));
    EXPECT_EQ(target.stop(), 0) << target.daemon.log();
    admin.reset();
}

namespace {

// The command file beside this test, its @OPS_ROLE@ replaced, run with kestrelctl --noheader --file and
// the login words: the transcript (the role id masked back) compared line by line with the file's
// .expected; kestrelctl ends with 1 after a nak. With HLX_SCENARIO_TRANSCRIPTS naming a folder, the transcript is also written there.
void expectTranscript(CAdminDaemon& admin, const std::vector<std::string>& login, const std::string& name,
                      const std::string& role, int status = 0) {
    SCOPED_TRACE(name);
    const std::string commands = kestrel_admin::test::testFile(name + ".txt");
    ASSERT_FALSE(commands.empty()) << name;
    hlx::test::CTempDir folder;
    std::ofstream(folder.file(name + ".txt")) << std::regex_replace(commands, std::regex("@OPS_ROLE@"), role);
    std::vector<std::string> words = login;
    words.insert(words.end(), {"--noheader", "--file", folder.file(name + ".txt")});
    const CRun run = admin.ctl(words);
    EXPECT_EQ(run.status, status) << run.err;
    const std::string got = std::regex_replace(kestrel_admin::test::transcript(run.out),
                                               std::regex("role_id=" + role + "\n"), "role_id=@OPS_ROLE@\n");
    if (const char* out = std::getenv("HLX_SCENARIO_TRANSCRIPTS"))
        std::ofstream(std::string(out) + "/" + name + ".expected") << got;
    EXPECT_TRUE(kestrel_admin::test::sameLines(got, kestrel_admin::test::testFile(name + ".expected")));
}

// The role id of ops, as the administrator's sc lists it.
std::string opsRole(CAdminDaemon& admin) {
    CRawConsoleClient console;
    EXPECT_TRUE(admin.session(console)) << admin.daemon.log();
    return valueOf(console.request(request("sc"), kWriteWait), "role_id");
}

} // namespace

// The administrator's session of the scenario beside this file, run from its command file in one
// secure session: its output, ids and times masked, is the transcript beside it line for line.
TEST(DatabaseScenario, TheAdministratorsSessionGivesItsTranscript) {
    CAdminDaemon admin;
    admin.seed([](CPrstSeedFixture& seed) {
        seed.role("ops", "policy:read");
        seed.user("viewer", "viewer-secret", {"ops"});
    });
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const std::string role = opsRole(admin);
    ASSERT_FALSE(role.empty());
    expectTranscript(admin, {"-p="}, "admin_scenario", role);
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// A user whose role reads policies only: the listing shows them, every write and the dump nak and
// change nothing. A capability on all tables for the role lets the next login insert and update an
// account, but not insert or change a policy: the role's own line for policies, read, decides every
// right on them. Each of the viewer's sessions is a command file with its transcript.
TEST(DatabaseScenario, AViewerReadsAndIsRefusedEveryWriteUntilItsRoleGrantsMore) {
    CAdminDaemon admin;
    admin.seed([](CPrstSeedFixture& seed) {
        seed.role("ops", "policy:read");
        seed.user("viewer", "viewer-secret", {"ops"});
        seed.policy("seen", "ops");
        seed.policy("shared", "Observers");
        seed.policy("hidden", "lab");
        seed.deviceAccount("dev", "tftp", {"lab"});
    });
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const std::string role = opsRole(admin);
    ASSERT_FALSE(role.empty());
    CRawConsoleClient console;
    ASSERT_TRUE(admin.session(console)) << admin.daemon.log();
    const std::string rows = kestrel_admin::test::everyRecord(admin.databaseFile());
    const std::string counted = console.request(request("cp"), kWriteWait);

    const std::vector<std::string> viewer{"-u", "viewer", "-p", "viewer-secret"};
    expectTranscript(admin, viewer, "viewer_scenario", role, 1);
    EXPECT_EQ(console.request(request("cp"), kWriteWait), counted);
    EXPECT_EQ(kestrel_admin::test::everyRecord(admin.databaseFile()), rows);

    EXPECT_TRUE(acked(console.request(
        request("ic", {"target_class=*", "rights=read,write,create", "role_id=" + role}), kWriteWait)));
    expectTranscript(admin, viewer, "viewer_granted", role, 1);
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// The walks of the updates and the deletes: every matching row once, rows the user cannot read
// stepped over, any page size; the where text required, and a stored query in its place.
TEST(DatabaseWalks, UpdatesAndDeletesVisitEveryMatchingRowOnce) {
    CAdminDaemon admin;
    admin.seed([](CPrstSeedFixture& seed) {
        seed.role("viewers", "policy:read");
        seed.role("editors", "policy:read,write,create");
        seed.user("alice", "alice-secret", {"editors"});
        for (int i = 0; i < 10; ++i)
            seed.policy("gone" + std::to_string(100 + i), "viewers");
        for (int i = 0; i < 40; ++i)
            seed.policy("gone" + std::to_string(200 + i), "editors");
        for (int i = 0; i < 500; ++i) {
            std::unique_ptr<CPrstUserBase> made(
                seed.session()->abstractFactory()->create("CPrstTFTPPolicy", seed.context()));
            made->fromString("name=off" + std::to_string(1000 + i) + "\nenabled=False\ndomains=Observers");
            made->commit(2, 6);
        }
        seed.query("name=q1\ntag=t\nargs=name:string\nwhere_template=T.NAME like '[name]%'\ntarget_classes=policy",
                   "Observers");
    });
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient root;
    ASSERT_TRUE(admin.session(root)) << admin.daemon.log();
    const auto ask = [&](CRawConsoleClient& client, const std::string& command, const std::vector<std::string>& pairs) {
        return client.request(request(command, pairs), kWriteWait);
    };
    EXPECT_EQ(ask(root, "cp", {"where=T.ENABLED=0"}), "count=500\ncode=ack\n\n");
    EXPECT_EQ(ask(root, "up", {"where=T.ENABLED=0", "enabled=True", "bulk=1"}), "count=500\ncode=ack\n\n");
    EXPECT_EQ(ask(root, "cp", {"where=T.ENABLED=0"}), "count=0\ncode=ack\n\n");
    EXPECT_EQ(ask(root, "up", {"query=q1", "q.name=off10", "description=x"}), "count=100\ncode=ack\n\n");
    EXPECT_EQ(ask(root, "cp", {"where=T.DESCRIPTION='x'"}), "count=100\ncode=ack\n\n");

    CRawConsoleClient alice;
    ASSERT_TRUE(admin.userSession(alice, "alice", "alice-secret")) << admin.daemon.log();
    EXPECT_EQ(ask(alice, "dp", {"where=name like 'gone%'", "bulk=1"}), "count=40\ncode=ack\n\n");
    EXPECT_EQ(ask(root, "cp", {"where=T.NAME LIKE 'gone%'"}), "count=10\ncode=ack\n\n");
    EXPECT_EQ(ask(root, "dp", {"where=T.NAME LIKE 'off%'", "bulk=0"}), "count=500\ncode=ack\n\n");

    struct Case {
        const char* command;
        std::vector<std::string> pairs;
        const char* text;
    };
    const std::vector<Case> refused{
        {"up", {"description=x"}, "Cannot update package. (No 'where' clause nor 'query' specified.)"},
        {"dp", {}, "Cannot delete persistent object of type 'package'. (No 'where' clause nor 'query' specified.)"},
        {"up", {"where=", "description=x"}, "Cannot update package. (Empty 'where' clause.)"},
        {"dp", {"where="}, "Cannot delete persistent object of type 'package'. (Empty 'where' clause specified.)"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.command);
        const std::string reply = ask(root, c.command, c.pairs);
        EXPECT_EQ(reply.rfind("code=nak\n", 0), 0u) << reply;
        EXPECT_NE(reply.find(c.text), std::string::npos) << reply;
    }
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}
