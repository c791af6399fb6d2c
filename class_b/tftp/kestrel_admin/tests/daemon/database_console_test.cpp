// The console's database sessions in a running daemon with the SQLite plug-in: each session's own
// connector task, the logins of the database's users, the policy dump, and the end of the tasks.
#include "admin_daemon.h"

#include "oodb_persistence/testing/prst_raw_database.h"
#include "test_support/hlx_test.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using hlx::test::CRawConsoleClient;
using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::lineWith;
using kestrel_admin::test::settled;
using kestreld::test::openDescriptors;
using kestreld::test::threadCount;
using ploverctl::test::CRun;
using namespace std::chrono_literals;

namespace {

const char* const kRefusedLogin = "Failed to login to remote server. (The password is incorrect.)\n";
// The nak of a session whose task cannot start: "cause" names what failed first.
std::string failedStart(const std::string& cause) {
    return "cause=" + cause + "\ncode=nak\nmessage=Failed to start the proxy task. (Task failed to run.)\n\n";
}

// Roles and users of the login tests: alice reads policies, bob writes accounts, carol is disabled,
// dave's password is stored in the clear, erin has none stored, root is the database's super user.
struct CSeeded {
    int32_t readers = 0;
    int32_t writers = 0;
};

CSeeded seedUsers(CAdminDaemon& admin) {
    CSeeded seeded;
    admin.seed([&](CPrstSeedFixture& seed) {
        seeded.readers = seed.role("readers", "policy:read");
        seeded.writers = seed.role("writers", "account:write,create");
        seed.user("alice", "alice-secret", {"readers"});
        seed.user("bob", "bob-secret", {"writers"});
        seed.user("carol", "carol-secret", {"readers"}, false);
        seed.user("dave", "dave-secret", {"readers"});
        seed.user("erin", "", {"readers"});
        seed.superUser("root", "root-secret");
    });
    prst_test::RawDatabase raw(admin.databaseFile());
    raw.execute("UPDATE hlx_user_accounts SET PASS = 'dave-secret' WHERE NAME = 'dave'");
    return seeded;
}

struct CModeCase {
    const char* name;
    bool secure;
};

class DatabaseSessionFlag : public ::testing::TestWithParam<CModeCase> {};

} // namespace

// Each session has its own task and context: the flag one session sets is not the other's; a
// set_session without "numeric" starts no task.
TEST_P(DatabaseSessionFlag, IsPerConnection) {
    const bool secure = GetParam().secure;
    CAdminDaemon admin(secure ? "rconsole.listen_on=127.0.0.1\n" : "rconsole.encryption=false\nrconsole.listen_on=127.0.0.1\n");
    if (secure)
        admin.useAdminPassword("admin-secret");
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const pid_t pid = admin.daemon.pid();

    CRawConsoleClient first;
    ASSERT_TRUE(admin.session(first, secure)) << admin.daemon.log();
    const size_t threads = settled([&] { return threadCount(pid); });
    EXPECT_EQ(first.request("set_session\n\n", 10000 * hlx::test::kSlowdown), "code=ack\n\n");
    EXPECT_EQ(settled([&] { return threadCount(pid); }), threads) << "a task started for set_session alone";

    EXPECT_EQ(first.request("set_session\nnumeric=True\n\n", 20000 * hlx::test::kSlowdown), "code=ack\n\n");
    EXPECT_GT(threadCount(pid), threads);
    EXPECT_EQ(first.request("get_session\n\n", 10000 * hlx::test::kSlowdown), "numeric=true\ncode=ack\n\n");

    CRawConsoleClient second;
    ASSERT_TRUE(admin.session(second, secure)) << admin.daemon.log();
    EXPECT_EQ(second.request("get_session\n\n", 20000 * hlx::test::kSlowdown), "numeric=false\ncode=ack\n\n");
    EXPECT_EQ(first.request("get_session\n\n", 10000 * hlx::test::kSlowdown), "numeric=true\ncode=ack\n\n");
    EXPECT_EQ(first.request("set_session\nnumeric=false\n\n", 10000 * hlx::test::kSlowdown), "code=ack\n\n");
    EXPECT_EQ(first.request("get_session\n\n", 10000 * hlx::test::kSlowdown), "numeric=false\ncode=ack\n\n");
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

INSTANTIATE_TEST_SUITE_P(Modes, DatabaseSessionFlag,
                         ::testing::Values(CModeCase{"SecureWithAPassword", true}, CModeCase{"Clear", false}),
                         [](const ::testing::TestParamInfo<CModeCase>& info) { return info.param.name; });

// A database that cannot be opened fails each command's start of the task, and each command tries
// again; the daemon goes on serving files and sessions.
TEST(DatabaseConsole, ADatabaseThatCannotBeOpenedNaksEveryCommandAndTheDaemonServesOn) {
    hlx::test::CTempDir elsewhere;
    const std::string file = elsewhere.write("not-a-folder", "a regular file\n");
    CAdminDaemon admin("rconsole.listen_on=127.0.0.1\nsystem.db.path=" + file + "\n");
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const std::string kFailedStart =
        failedStart("Cannot open the database '" + file + "/kestrel.db': Not a directory (Not a directory)");
    const pid_t pid = admin.daemon.pid();
    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
    const size_t threads = settled([&] { return threadCount(pid); });
    const size_t descriptors = settled([&] { return openDescriptors(pid); });
    EXPECT_EQ(client.request("get_session\n\n", 20000 * hlx::test::kSlowdown), kFailedStart);
    EXPECT_EQ(client.request("get_session\n\n", 20000 * hlx::test::kSlowdown), kFailedStart);
    EXPECT_EQ(client.request("set_session\n\n", 10000 * hlx::test::kSlowdown), "code=ack\n\n");
    // A failed start leaves no thread and nothing open behind.
    EXPECT_LE(settled([&] { return threadCount(pid); }), threads);
    EXPECT_LE(settled([&] { return openDescriptors(pid); }), descriptors);
    EXPECT_TRUE(admin.downloads());

    CRawConsoleClient other;
    ASSERT_TRUE(admin.session(other)) << admin.daemon.log();
    EXPECT_EQ(other.request("set_session\nnumeric=true\n\n", 20000 * hlx::test::kSlowdown), kFailedStart);
    EXPECT_TRUE(admin.downloads());
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// A database user logs in under the first seven bytes of the password stored for the account; the log
// shows the token; the service commands check the user's rights.
TEST(DatabaseConsole, AUserLogsInWithTheRightsOfTheRoles) {
    CAdminDaemon admin;
    const CSeeded seeded = seedUsers(admin);
    ASSERT_TRUE(admin.start()) << admin.daemon.log();

    const CRun alice = admin.ctl({"-u", "alice", "-p", "alice-secret", "-e", "get_session"});
    EXPECT_EQ(alice.status, 0) << alice.err << admin.daemon.log();
    EXPECT_NE(alice.out.find("numeric=false\ncode=ack\n\n"), std::string::npos) << alice.out;
    ASSERT_TRUE(admin.daemon.waitForLog("User alice, logged in", 10s * hlx::test::kSlowdown)) << admin.daemon.log();
    const std::string line = lineWith(admin.daemon.log(), "User alice, logged in with rights = '");
    ASSERT_FALSE(line.empty()) << admin.daemon.log();
    EXPECT_NE(line.find(std::to_string(seeded.readers) + "::"), std::string::npos) << line;
    EXPECT_NE(line.find("domain:read"), std::string::npos) << line;
    EXPECT_NE(line.find("policy:read"), std::string::npos) << line;
    EXPECT_NE(line.find("1::*:read,"), std::string::npos) << line;
    EXPECT_EQ(line.find(std::to_string(seeded.writers) + "::"), std::string::npos) << line;

    // The key is the password's first seven bytes, as for the administrator.
    const CRun seven = admin.ctl({"-u", "alice", "-p", "alice-s", "-e", "get_session"});
    EXPECT_EQ(seven.status, 0) << seven.err;

    CRawConsoleClient user;
    ASSERT_TRUE(admin.userSession(user, "alice", "alice-secret")) << admin.daemon.log();
    const std::string refused = user.request("get_properties\n\n", 10000 * hlx::test::kSlowdown);
    EXPECT_EQ(refused.rfind("code=nak\n", 0), 0u) << refused;
    EXPECT_NE(refused.find("Failed to pass security check."), std::string::npos) << refused;

    CRawConsoleClient root;
    ASSERT_TRUE(admin.userSession(root, "root", "root-secret")) << admin.daemon.log();
    const std::string answered = root.request("get_properties\n\n", 10000 * hlx::test::kSlowdown);
    EXPECT_NE(answered.find("tftp.virtual_root="), std::string::npos) << answered;
    EXPECT_EQ(answered.size() - answered.rfind("code=ack\n\n"), 10u) << answered;
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

struct CRefusedCase {
    const char* name;
    const char* user;
    const char* password;
};

class DatabaseLoginRefused : public ::testing::TestWithParam<CRefusedCase> {};

// Whatever is wrong with the account, the client learns only that the password is wrong, and nothing
// of the session is sent.
TEST_P(DatabaseLoginRefused, AsAWrongPasswordIs) {
    CAdminDaemon admin;
    seedUsers(admin);
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const CRefusedCase& refused = GetParam();
    const std::string password = refused.password;
    const CRun run = password.empty() ? admin.ctl({"-u", refused.user, "-p=", "-e", "get_session"})
                                      : admin.ctl({"-u", refused.user, "-p", password, "-e", "get_session"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.err, kRefusedLogin) << admin.daemon.log();
    EXPECT_EQ(run.out.find("Connected to"), std::string::npos) << run.out;

    CRawConsoleClient raw;
    ASSERT_TRUE(raw.connect(admin.consolePort()));
    ASSERT_TRUE(raw.login(refused.password, refused.user, 10000 * hlx::test::kSlowdown));
    EXPECT_TRUE(raw.closedWithoutData(20000 * hlx::test::kSlowdown)) << admin.daemon.log();
    EXPECT_EQ(admin.daemon.log().find("User " + std::string(refused.user) + ", logged in"), std::string::npos);
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, DatabaseLoginRefused,
    ::testing::Values(CRefusedCase{"WrongPassword", "alice", "bob-secret"},
                      CRefusedCase{"UnknownUser", "mallory", "alice-secret"},
                      CRefusedCase{"DisabledUser", "carol", "carol-secret"},
                      CRefusedCase{"PasswordStoredInTheClear", "dave", "dave-secret"},
                      CRefusedCase{"NoPasswordStored", "erin", ""}),
    [](const ::testing::TestParamInfo<CRefusedCase>& info) { return info.param.name; });

// Two users log in at the same moment, each into a session of its own.
TEST(DatabaseConsole, TwoUsersLogInAtOnce) {
    CAdminDaemon admin;
    seedUsers(admin);
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    ASSERT_NE(admin.consolePort(), 0);
    CRun runs[2];
    std::thread alice([&] { runs[0] = admin.ctl({"-u", "alice", "-p", "alice-secret", "-e", "get_session"}); });
    std::thread bob([&] { runs[1] = admin.ctl({"-u", "bob", "-p", "bob-secret", "-e", "get_session"}); });
    alice.join();
    bob.join();
    for (const CRun& run : runs) {
        EXPECT_EQ(run.status, 0) << run.err << admin.daemon.log();
        EXPECT_NE(run.out.find("numeric=false\ncode=ack\n\n"), std::string::npos) << run.out;
    }
    const std::string log = admin.daemon.log();
    EXPECT_NE(log.find("User alice, logged in with rights = '"), std::string::npos) << log;
    EXPECT_NE(log.find("User bob, logged in with rights = '"), std::string::npos) << log;
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// Failed logins leave no task and no database connection behind, however many come at once, and
// files are served meanwhile.
TEST(DatabaseConsole, HundredFailedLoginsInParallelLeaveNoThreadOrDescriptor) {
    CAdminDaemon admin;
    seedUsers(admin);
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const uint16_t port = admin.consolePort();
    ASSERT_NE(port, 0);
    const pid_t pid = admin.daemon.pid();
    // One failure first, so that what the first login makes once is there before counting.
    {
        CRawConsoleClient client;
        ASSERT_TRUE(client.connect(port));
        ASSERT_TRUE(client.login("wrong", "alice", 10000 * hlx::test::kSlowdown));
        ASSERT_TRUE(client.closedWithoutData(20000 * hlx::test::kSlowdown)) << admin.daemon.log();
    }
    ASSERT_TRUE(admin.daemon.waitForLog("Login failure from", 10s * hlx::test::kSlowdown)) << admin.daemon.log();
    const size_t threads = settled([&] { return threadCount(pid); });
    const size_t descriptors = settled([&] { return openDescriptors(pid); });

    std::atomic<int> closed{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 100; ++i)
        clients.emplace_back([&, i] {
            CRawConsoleClient client;
            const std::string user = i % 2 == 0 ? "alice" : "nobody" + std::to_string(i);
            if (client.connect(port) && client.login("wrong-" + std::to_string(i), user, 60000 * hlx::test::kSlowdown) &&
                client.closedWithoutData(60000 * hlx::test::kSlowdown))
                ++closed;
        });
    EXPECT_TRUE(admin.downloads());
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(closed.load(), 100) << admin.daemon.log();
    EXPECT_TRUE(hlx::test::waitUntil([&] { return threadCount(pid) <= threads; }, 20000 * hlx::test::kSlowdown))
        << threadCount(pid) << " threads, " << threads << " before";
    EXPECT_TRUE(hlx::test::waitUntil([&] { return openDescriptors(pid) <= descriptors; }, 20000 * hlx::test::kSlowdown))
        << openDescriptors(pid) << " descriptors, " << descriptors << " before";
    EXPECT_EQ(hlx::test::occurrences(admin.daemon.log(), "Login failure from"), 51u);
    EXPECT_EQ(admin.daemon.log().find("logged in with rights"), std::string::npos);
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// The dump of a fresh database: the opening request, the header and the empty list.
TEST(DatabaseConsole, TheDumpOfAFreshDatabase) {
    CAdminDaemon admin;
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
    EXPECT_EQ(client.request("dump\n\n", 20000 * hlx::test::kSlowdown), "set_session\n-\n# policies \n-\ncode=ack\n\n");
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// Every policy, in whichever domain, one block each over two pages, and no empty line before the end
// record: the client takes the whole dump as one reply.
TEST(DatabaseConsole, TheDumpHoldsEveryPolicyOverTwoPages) {
    CAdminDaemon admin;
    admin.seed([](CPrstSeedFixture& seed) {
        for (int i = 0; i < 51; ++i)
            seed.policy("p" + std::to_string(100 + i), "lab" + std::to_string(i % 4));
    });
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
    const std::string dump = client.request("dump\n\n", 30000 * hlx::test::kSlowdown);
    EXPECT_EQ(dump.rfind("set_session\n-\n# policies \n", 0), 0u) << dump;
    EXPECT_EQ(dump.find("\n\n"), dump.size() - 2) << dump;
    EXPECT_EQ(dump.size() - dump.rfind("\n-\ncode=ack\n\n"), 13u) << dump;
    EXPECT_EQ(hlx::test::occurrences(dump, "insert_policy\n"), 51u) << dump;
    for (int i = 0; i < 51; ++i)
        EXPECT_EQ(hlx::test::occurrences(dump, "\nname=p" + std::to_string(100 + i) + "\n"), 1u) << i << dump;
    // Each block is the request line, the policy's lines and its end line.
    size_t at = dump.find("insert_policy\n");
    while (at != std::string::npos) {
        const size_t end = dump.find("\n-\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string block = dump.substr(at, end - at);
        EXPECT_EQ(block.find("insert_policy", 1), std::string::npos) << block;
        EXPECT_NE(block.find("\nname=p"), std::string::npos) << block;
        at = dump.find("insert_policy\n", end);
    }
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// A user without read on all tables of the Administrators domain gets the opening request and a nak.
TEST(DatabaseConsole, TheDumpNeedsReadOnAllTablesOfTheAdministrators) {
    CAdminDaemon admin;
    admin.seed([](CPrstSeedFixture& seed) {
        seed.role("readers", "*:read");
        seed.user("alice", "alice-secret", {"readers"});
        seed.policy("p1", "lab");
    });
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient client;
    ASSERT_TRUE(admin.userSession(client, "alice", "alice-secret")) << admin.daemon.log();
    const std::string dump = client.request("dump\n\n", 20000 * hlx::test::kSlowdown);
    EXPECT_EQ(dump.rfind("set_session\n-\ncode=nak\nmessage=", 0), 0u) << dump;
    EXPECT_NE(dump.find("Failed to pass security check."), std::string::npos) << dump;
    EXPECT_NE(dump.find("Access denied."), std::string::npos) << dump;
    EXPECT_EQ(dump.find("insert_policy"), std::string::npos) << dump;
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// A session's task lives as long as the session: closing the connection ends its thread and closes its
// database; a stop with a session open ends in order.
TEST(DatabaseConsole, ClosingASessionEndsItsTask) {
    CAdminDaemon admin;
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const pid_t pid = admin.daemon.pid();
    {
        // The first task opens what the database layer keeps once.
        CRawConsoleClient client;
        ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
        EXPECT_EQ(client.request("get_session\n\n", 20000 * hlx::test::kSlowdown), "numeric=false\ncode=ack\n\n");
        client.send("exit\n\n");
        EXPECT_TRUE(client.closedWithoutData(20000 * hlx::test::kSlowdown));
    }
    ASSERT_TRUE(admin.daemon.waitForLog("Disconnect from", 10s * hlx::test::kSlowdown)) << admin.daemon.log();
    const size_t threads = settled([&] { return threadCount(pid); });
    const size_t descriptors = settled([&] { return openDescriptors(pid); });

    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
    const size_t session = settled([&] { return threadCount(pid); });
    EXPECT_EQ(client.request("get_session\n\n", 20000 * hlx::test::kSlowdown), "numeric=false\ncode=ack\n\n");
    EXPECT_GT(threadCount(pid), session);
    client.send("exit\n\n");
    EXPECT_TRUE(client.closedWithoutData(20000 * hlx::test::kSlowdown));
    EXPECT_TRUE(hlx::test::waitUntil([&] { return threadCount(pid) <= threads; }, 20000 * hlx::test::kSlowdown))
        << threadCount(pid) << " threads, " << threads << " before";
    EXPECT_TRUE(hlx::test::waitUntil([&] { return openDescriptors(pid) <= descriptors; }, 20000 * hlx::test::kSlowdown))
        << openDescriptors(pid) << " descriptors, " << descriptors << " before";

    CRawConsoleClient open;
    ASSERT_TRUE(admin.session(open)) << admin.daemon.log();
    EXPECT_EQ(open.request("set_session\nnumeric=true\n\n", 20000 * hlx::test::kSlowdown), "code=ack\n\n");
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}
