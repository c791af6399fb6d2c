// The console's inserts, updates and deletes in a running daemon with the SQLite plug-in: the six
// record types as the administrator, the super-user guard, and a dump fed back into an empty database.
#include "admin_daemon.h"
#include "test_support/hlx_test.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using hlx::test::CRawConsoleClient;
using kestrel_admin::test::CAdminDaemon;
using ploverctl::test::CRun;

namespace {

const int kWriteWait = 20000 * hlx::test::kSlowdown;

std::string writeRequest(const std::string& command, const std::vector<std::string>& pairs = {}) {
    std::string text = command + "\n";
    for (const std::string& pair : pairs)
        text += pair + "\n";
    return text + "\n";
}

// The value of the reply's line key=, empty when none.
std::string valueOf(const std::string& reply, const std::string& key) {
    const std::string start = key + "=";
    size_t at = reply.rfind(start, 0) == 0 ? 0 : reply.find("\n" + start);
    if (at == std::string::npos)
        return std::string();
    at += reply.compare(at, start.size(), start) == 0 ? start.size() : start.size() + 1;
    return reply.substr(at, reply.find('\n', at) - at);
}

bool acked(const std::string& reply) {
    return reply.size() >= 10 && reply.compare(reply.size() - 10, 10, "code=ack\n\n") == 0;
}

// The dump with its times masked.
std::string masked(const std::string& dump) {
    return std::regex_replace(dump, std::regex("mod_time=[^\n]*"), "mod_time=*");
}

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
        if (admin)
            EXPECT_EQ(admin->stop(), 0) << admin->daemon.log();
    }
    std::string ask(CRawConsoleClient& client, const std::string& command, const std::vector<std::string>& pairs = {}) {
        return client.request(writeRequest(command, pairs), kWriteWait);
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
    ASSERT_TRUE(acked(session.request(writeRequest("id", {"name=edge"}), kWriteWait)));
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
