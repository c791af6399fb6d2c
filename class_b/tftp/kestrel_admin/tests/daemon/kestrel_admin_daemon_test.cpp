#include "admin_daemon.h"

#include "test_support/hlx_test.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using hlx::test::CRawConsoleClient;
using kestrel_admin::test::acked;
using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::connectTo;
using kestrel_admin::test::lineWith;
using kestrel_admin::test::queryAnswer;
using kestreld::test::CNetNamespace;
using namespace std::chrono_literals;

namespace {

std::string hostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// The port of the log line "The remote console is listening on <endpoint>." for the address part.
uint16_t listeningPort(const std::string& log, const std::string& address) {
    const std::string line = "The remote console is listening on " + address + ":";
    const size_t at = log.find(line);
    return at == std::string::npos ? 0 : static_cast<uint16_t>(std::stoul(log.substr(at + line.size())));
}

const char* const kClearWarning = "The remote console runs in clear mode";

} // namespace

struct PortAnswerCase {
    const char* encryption;
    const char* suffix;
    bool warned;
};

class KestrelAdminPortAnswer : public ::testing::TestWithParam<PortAnswerCase> {};

// Both query names answer the console's port, with ",clear" exactly when encryption is off; a value
// that is no boolean keeps encryption and is named in a warning.
TEST_P(KestrelAdminPortAnswer, AnswersThePortOnTheTFTPPort) {
    const PortAnswerCase& c = GetParam();
    CAdminDaemon admin(std::string("rconsole.listen_on=127.0.0.1\n") +
                       (c.encryption[0] != 0 ? std::string("rconsole.encryption=") + c.encryption + "\n" : ""));
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const std::string answer = queryAnswer(admin.port, "config_port");
    ASSERT_FALSE(answer.empty()) << admin.daemon.log();
    const uint16_t consolePort = static_cast<uint16_t>(std::stoul(answer));
    EXPECT_EQ(answer, std::to_string(consolePort) + c.suffix);
    EXPECT_EQ(queryAnswer(admin.port, "query_rconsole_port"), answer);
    EXPECT_EQ(listeningPort(admin.daemon.log(), "127.0.0.1"), consolePort) << admin.daemon.log();
    EXPECT_EQ(admin.daemon.log().find("The value '" + std::string(c.encryption) + "' of rconsole.encryption") !=
                  std::string::npos,
              c.warned)
        << admin.daemon.log();
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

INSTANTIATE_TEST_SUITE_P(Settings, KestrelAdminPortAnswer,
                         ::testing::Values(PortAnswerCase{"", "", false}, PortAnswerCase{"false", ",clear", false},
                                           PortAnswerCase{"yes", "", true}));

namespace {

sockaddr_in ipv4(const std::string& address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    return to;
}

struct SourcedAnswer {
    std::string text;
    std::string source;
};

// A network namespace whose loopback also holds the addresses (each of a /24); null, with why, when
// none can be made here.
std::unique_ptr<CNetNamespace> namespaceWith(const std::vector<std::string>& addresses, std::string& why) {
    if (::geteuid() != 0 || !kestreld::test::haveProgram("ip")) {
        why = "network namespaces need root and ip (iproute2)";
        return nullptr;
    }
    std::unique_ptr<CNetNamespace> network;
    try {
        network = std::make_unique<CNetNamespace>();
    } catch (std::exception& e) {
        why = e.what();
        return nullptr;
    }
    for (const std::string& address : addresses) {
        const kestreld::test::CProgramResult added =
            kestreld::test::runCommand("ip -n " + network->name() + " addr add " + address + "/24 dev lo");
        if (added.status != 0) {
            why = added.output;
            return nullptr;
        }
    }
    return network;
}

// Sends the query from one address to another inside the network namespace, on a thread that enters
// it; the first answer and the address it came from (both empty when none came, or the namespace
// could not be entered).
SourcedAnswer queryInside(const CNetNamespace& network, const std::string& from, const std::string& to,
                          uint16_t port, const std::string& query) {
    SourcedAnswer answer;
    std::thread([&] {
        const int space = ::open(("/var/run/netns/" + network.name()).c_str(), O_RDONLY | O_CLOEXEC);
        if (space < 0)
            return;
        const bool entered = ::setns(space, CLONE_NEWNET) == 0;
        ::close(space);
        if (!entered)
            return;
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in local = ipv4(from, 0);
        const sockaddr_in remote = ipv4(to, port);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return;
        }
        const auto end = std::chrono::steady_clock::now() + 10s * hlx::test::kSlowdown;
        while (answer.text.empty() && std::chrono::steady_clock::now() < end) {
            ::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 200) != 1)
                continue;
            char buffer[200];
            sockaddr_in sender{};
            socklen_t size = sizeof sender;
            const ssize_t got =
                ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &size);
            if (got <= 0)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text);
            answer = {std::string(buffer, static_cast<size_t>(got)), text};
        }
        ::close(fd);
    }).join();
    return answer;
}

} // namespace

// With the engine on the wildcard address, a query sent to the interface's second address is answered
// from that address, not from the one the kernel would pick for the way back: a client that takes
// answers only from the address it asked still hears it.
TEST(KestrelAdminPortAnswerSource, LeavesFromTheAddressTheQueryWentTo) {
    std::string why;
    const std::unique_ptr<CNetNamespace> network = namespaceWith({"10.77.0.1", "10.77.0.2"}, why);
    if (!network)
        GTEST_SKIP() << why;

    CAdminDaemon admin;
    // The daemon's own lines put the engine on 127.0.0.1; this test wants it on the wildcard address.
    const std::string config = hlx::test::readFile(admin.daemon.folder().file("kestreld.conf"));
    const std::string loopbackEngine = "tftp.engine.listen_on=127.0.0.1\n";
    const size_t at = config.find(loopbackEngine);
    ASSERT_NE(at, std::string::npos) << config;
    admin.daemon.folder().write("kestreld.conf", std::string(config).replace(at, loopbackEngine.size(),
                                                                            "tftp.engine.listen_on=0.0.0.0\n"));
    admin.daemon.setLauncher(network->launcher());
    ASSERT_TRUE(admin.start()) << admin.daemon.log();

    const SourcedAnswer answer = queryInside(*network, "10.77.0.1", "10.77.0.2", admin.port, "config_port");
    ASSERT_FALSE(answer.text.empty()) << admin.daemon.log();
    EXPECT_EQ(answer.text.find_first_not_of("0123456789"), std::string::npos) << answer.text;
    EXPECT_EQ(answer.source, "10.77.0.2");
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

namespace {

// kestrelctl run inside the network namespace, straight at the console on the address, so that it
// connects from that address.
kestreld::test::CProgramResult ctlInside(const CNetNamespace& network, const std::string& address, uint16_t port,
                                         const std::string& arguments) {
    return kestreld::test::runCommand(network.inside(ploverctl::test::kestrelctl() + " --direct " + address + ":" +
                                                     std::to_string(port) + " -t " +
                                                     std::to_string(10 * hlx::test::kSlowdown) + " " + arguments));
}

} // namespace

// While the administrator password is blank it logs in from this host only: from an address of the
// namespace's own it is refused as a wrong password is, with a line that says why, and from 127.0.0.1
// it logs in; once admin_password has set a password, that password logs in from both.
TEST(KestrelAdminBlankPassword, LogsInFromThisHostOnly) {
    std::string why;
    const std::unique_ptr<CNetNamespace> network = namespaceWith({"10.77.0.1"}, why);
    if (!network)
        GTEST_SKIP() << why;
    CAdminDaemon admin("rconsole.listen_on=0.0.0.0\n");
    admin.daemon.setLauncher(network->launcher());
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const uint16_t consolePort = listeningPort(admin.daemon.log(), "0.0.0.0");
    ASSERT_NE(consolePort, 0) << admin.daemon.log();
    EXPECT_NE(admin.daemon.log().find("The remote console has no rconsole.password: the empty password logs in as "
                                      "administrator from this host only (the console listens on 0.0.0.0:" +
                                      std::to_string(consolePort) + "); set a password with admin_password."),
              std::string::npos)
        << admin.daemon.log();

    const kestreld::test::CProgramResult remote = ctlInside(*network, "10.77.0.1", consolePort, "-p= -e info");
    EXPECT_EQ(remote.status, 1) << remote.output;
    EXPECT_NE(remote.output.find("Failed to login to remote server."), std::string::npos) << remote.output;
    const std::string failure = "Login failure from 10.77.0.1:";
    ASSERT_TRUE(admin.daemon.waitForLog(failure, 10s * hlx::test::kSlowdown)) << admin.daemon.log();
    const std::string line = lineWith(admin.daemon.log(), failure);
    const std::string reason = ": the administrator password is blank, so only local logins are accepted.";
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), reason.size())), reason) << line;

    const kestreld::test::CProgramResult local =
        ctlInside(*network, "127.0.0.1", consolePort, "-p= -e admin_password=first-pw");
    EXPECT_EQ(local.status, 0) << local.output;
    EXPECT_NE(local.output.find("code=ack"), std::string::npos) << local.output;
    for (const char* address : {"10.77.0.1", "127.0.0.1"}) {
        const kestreld::test::CProgramResult set = ctlInside(*network, address, consolePort, "-p first-pw -e info");
        EXPECT_EQ(set.status, 0) << address << "\n" << set.output;
        EXPECT_NE(set.output.find("code=ack"), std::string::npos) << address << "\n" << set.output;
        EXPECT_EQ(ctlInside(*network, address, consolePort, "-p= -e info").status, 1) << address;
    }
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// Without rconsole.listen_on the console takes the any-addresses of both families on one port chosen by
// the system; the IPv6 socket takes IPv6 only, so that the IPv4 one can have the same port.
TEST(KestrelAdminListening, DefaultsToBothAnyAddressesOnOnePort) {
    if (!hlx::test::haveIPv6Loopback())
        GTEST_SKIP() << "needs ::1";
    CAdminDaemon admin("");
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const uint16_t consolePort = admin.consolePort();
    ASSERT_NE(consolePort, 0) << admin.daemon.log();
    const std::string log = admin.daemon.log();
    EXPECT_EQ(listeningPort(log, "[::]"), consolePort) << log;
    EXPECT_EQ(listeningPort(log, "0.0.0.0"), consolePort) << log;
    for (const char* address : {"127.0.0.1", "::1"}) {
        const int fd = connectTo(address, consolePort);
        EXPECT_GE(fd, 0) << address;
        ::close(fd);
    }
    EXPECT_NE(log.find("the empty password logs in as administrator from this host only (the console listens on "
                       "[::]:" +
                       std::to_string(consolePort) + ", 0.0.0.0:" + std::to_string(consolePort) + ");"),
              std::string::npos)
        << log;
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// Clear mode gives administrator rights without a login: by default only loopback reaches it.
TEST(KestrelAdminListening, ClearModeDefaultsToLoopback) {
    CAdminDaemon admin("rconsole.encryption=false\n");
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const uint16_t consolePort = admin.consolePort();
    ASSERT_NE(consolePort, 0) << admin.daemon.log();
    const std::string log = admin.daemon.log();
    EXPECT_EQ(listeningPort(log, "127.0.0.1"), consolePort) << log;
    EXPECT_EQ(listeningPort(log, "0.0.0.0"), 0) << log;
    EXPECT_EQ(listeningPort(log, "[::]"), 0) << log;
    if (hlx::test::haveIPv6Loopback()) {
        EXPECT_EQ(listeningPort(log, "[::1]"), consolePort) << log;
    }
    EXPECT_NE(log.find(kClearWarning), std::string::npos) << log;
    EXPECT_NE(log.find("rconsole.listen_on opens it to the network"), std::string::npos) << log;
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

struct ListenCase {
    const char* name;
    const char* listenOn;
    // The address whose port the answer gives; empty: no port answer, the plug-in is unloaded.
    const char* answered;
    const char* sharing;
    std::vector<const char*> refused;
};

class KestrelAdminListenOn : public ::testing::TestWithParam<ListenCase> {};

// Entries without a port share the first one's; an entry that cannot be opened is logged and skipped;
// with none open the host unloads the plug-in and goes on serving files.
TEST_P(KestrelAdminListenOn, OpensTheEntriesThatCanBeOpened) {
    const ListenCase& c = GetParam();
    CAdminDaemon admin(std::string("rconsole.listen_on=") + c.listenOn + "\n");
    admin.daemon.folder().write("root/file.txt", "served\n");
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    std::string log = admin.daemon.log();
    for (const char* refused : c.refused)
        EXPECT_NE(log.find(std::string("The remote console failed to listen on '") + refused + "'."),
                  std::string::npos)
            << refused << "\n"
            << log;
    if (c.answered[0] == 0) {
        EXPECT_NE(log.find("Failed to run plugin 'Remote Console'. This plugin will be unloaded."), std::string::npos)
            << log;
        // Nobody registered the query: the engine takes it for a bad TFTP packet.
        EXPECT_EQ(queryAnswer(admin.port, "config_port").substr(0, 2), std::string("\0\x05", 2));
    } else {
        const uint16_t consolePort = admin.consolePort();
        ASSERT_NE(consolePort, 0) << log;
        log = admin.daemon.log();
        EXPECT_EQ(listeningPort(log, c.answered), consolePort) << log;
        if (c.sharing[0] != 0) {
            EXPECT_EQ(listeningPort(log, c.sharing), consolePort) << log;
        }
    }
    kestreld::test::CTFTPClient tftp(admin.port);
    std::string content;
    std::string error;
    EXPECT_TRUE(tftp.get("file.txt", content, error)) << error;
    EXPECT_EQ(content, "served\n");
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

INSTANTIATE_TEST_SUITE_P(
    Entries, KestrelAdminListenOn,
    ::testing::Values(ListenCase{"TwoWithoutPorts", "127.0.0.1,127.0.0.2", "127.0.0.1", "127.0.0.2", {}},
                      ListenCase{"FirstRefused", "192.0.2.1:0,127.0.0.1", "127.0.0.1", "", {"192.0.2.1:0"}},
                      ListenCase{"NotAnEndpoint", "no such endpoint!,127.0.0.1", "127.0.0.1", "", {"no such endpoint!"}},
                      ListenCase{"NoneOpens", "192.0.2.1,not:an:endpoint:", "", "", {"192.0.2.1", "not:an:endpoint:"}}),
    [](const ::testing::TestParamInfo<ListenCase>& info) { return info.param.name; });

// The clear-mode banner names the product and the host.
TEST(KestrelAdminSession, ClearBannerNamesProductAndHost) {
    CAdminDaemon admin("rconsole.encryption=false\nrconsole.listen_on=127.0.0.1\n");
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient client;
    ASSERT_TRUE(client.connect(admin.consolePort())) << admin.daemon.log();
    EXPECT_EQ(client.readReply(10000), "Connected to TFTP Kestrel on " + hostName() + ".\nUse <exit> to disconnect.\n\n");
    EXPECT_NE(client.request("set_session\n\n"), "");
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// The administrator logs in with the blank password; the key file is made private in the storage
// folder; a response that carries the name of no user of the database fails the login with nothing
// sent, and the failed lookup is in the log.
TEST(KestrelAdminSession, SecureLoginThroughTheDaemon) {
    CAdminDaemon admin;
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
    EXPECT_EQ(client.request("set_session\n\n"), "code=ack\n\n");

    CRawConsoleClient user;
    ASSERT_TRUE(user.connect(admin.consolePort()));
    ASSERT_TRUE(user.login("", "operator"));
    EXPECT_TRUE(user.closedWithoutData(10000 * hlx::test::kSlowdown));
    EXPECT_TRUE(admin.daemon.waitForLog("Cannot determine access rights for user 'operator'.", 10s)) << admin.daemon.log();

    struct stat info {};
    ASSERT_EQ(::stat(admin.daemon.folder().file("private_key.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 1024);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

TEST(KestrelAdminSession, KeyFileNameFromTheSetting) {
    CAdminDaemon admin("rconsole.listen_on=127.0.0.1\nrconsole.private_key_file=console.key\n");
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
    struct stat info {};
    ASSERT_EQ(::stat(admin.daemon.folder().file("console.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 1024);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(::stat(admin.daemon.folder().file("private_key.bin").c_str(), &info), 0);
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// The key file is read while the daemon still has root: sessions work after it gave root up.
TEST(KestrelAdminSession, AdministratorLogsInAfterPrivilegesAreDropped) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr)
        GTEST_SKIP() << "needs root and the account nobody";
    CAdminDaemon admin("rconsole.listen_on=127.0.0.1\nsystem.priv.uid=" + std::to_string(nobody->pw_uid) +
                       "\nsystem.priv.gid=" + std::to_string(nobody->pw_gid) + "\n");
    // The log file is written on after the change of user, and the storage folder (the program's) is the
    // account's.
    ::chmod(admin.daemon.folder().path().c_str(), 0755);
    ASSERT_EQ(::chown(admin.daemon.folder().path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    admin.daemon.folder().write("kestreld.log", "");
    ASSERT_EQ(::chown(admin.daemon.logPath().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const std::string status = hlx::test::readFile("/proc/" + std::to_string(admin.daemon.pid()) + "/status");
    EXPECT_NE(status.find("Uid:\t" + std::to_string(nobody->pw_uid)), std::string::npos) << status;
    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
    EXPECT_EQ(client.request("set_session\n\n"), "code=ack\n\n");
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// The log file that the daemon makes as root, before it takes the account on, is the account's: a
// console's change of a log key opens it anew, and a rotation by rename has the account make the next
// one; every line after them reaches the file.
TEST(KestrelAdminSession, TheLogFileMadeBeforeTheAccountIsTakenIsTheAccounts) {
    const passwd* nobody = ::getpwuid(65534);
    if (::geteuid() != 0 || nobody == nullptr)
        GTEST_SKIP() << "needs root and an account with the user id 65534";
    CAdminDaemon admin("rconsole.listen_on=127.0.0.1\nsystem.priv.uid=65534\n");
    ::chmod(admin.daemon.folder().path().c_str(), 0755);
    ASSERT_EQ(::chown(admin.daemon.folder().path().c_str(), 65534, nobody->pw_gid), 0);
    const std::string log = admin.daemon.logPath();
    ASSERT_FALSE(std::filesystem::exists(log));
    ASSERT_TRUE(admin.start()) << admin.daemon.log() << admin.daemon.err();
    const auto ownedByTheAccount = [&nobody](const std::string& file) {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 && info.st_uid == 65534 && info.st_gid == nobody->pw_gid;
    };
    EXPECT_TRUE(ownedByTheAccount(log));

    const std::vector<std::string> replies = admin.ctlReplies(
        "", kestrel_admin::test::request("set_properties", {"system.log.levels=error,warning,info,audit"}));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(acked(replies[0])) << replies[0];
    ASSERT_TRUE(admin.downloads());
    EXPECT_TRUE(admin.daemon.waitForLog("successfully downloaded", 20s)) << admin.daemon.log();

    ASSERT_EQ(::rename(log.c_str(), (log + ".1").c_str()), 0);
    ASSERT_TRUE(admin.downloads());
    EXPECT_TRUE(admin.daemon.waitForLog("successfully downloaded", 20s)) << admin.daemon.log();
    EXPECT_TRUE(ownedByTheAccount(log));
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
    EXPECT_TRUE(admin.daemon.waitForLog("The TFTP Kestrel daemon has shut down.", 20s)) << admin.daemon.log();
    for (const std::string& shown : {admin.daemon.out(), admin.daemon.err(), hlx::test::readFile(log + ".1"), admin.daemon.log()})
        EXPECT_EQ(shown.find("Cannot open log file"), std::string::npos) << shown;
}

namespace {
const std::vector<std::string>& databaseCommands() {
    static const std::vector<std::string> names = {
        "get_persistent_object_names", "set_session\nnumeric=true", "get_session", "get_aliases", "dump",
        "insert_domain", "id", "delete_domain", "dd", "update_domain", "ud", "select_domain", "sd",
        "select_next_domain", "snxd", "count_domain", "cd", "insert_domain_group", "idg", "delete_domain_group",
        "ddg", "update_domain_group", "udg", "select_domain_group", "sdg", "select_next_domain_group", "snxdg",
        "count_domain_group", "cdg", "insert_account", "insert_device_account", "ia", "ida", "delete_account",
        "delete_device_account", "da", "dda", "update_account", "update_device_account", "ua", "uda",
        "select_account", "select_device_account", "sa", "sda", "select_next_account",
        "select_next_device_account", "snxa", "snxda", "count_account", "count_device_account", "ca", "cda",
        "insert_access_control", "iac", "delete_access_control", "dac", "update_access_control", "uac",
        "select_access_control", "sac", "select_next_access_control", "snxac", "count_access_control", "cac",
        "insert_capability", "ic", "delete_capability", "dc", "update_capability", "uc", "select_capability", "sc",
        "select_next_capability", "snxc", "count_capability", "cc", "insert_policy", "ip", "delete_policy", "dp",
        "update_policy", "up", "select_policy", "sp", "select_next_policy", "snxp", "count_policy", "cp"};
    return names;
}
} // namespace

// Without a database plug-in every database command is refused with the connector task's failure to
// start, and the session goes on.
TEST(KestrelAdminDatabase, EveryCommandNaksWithoutADatabase) {
    ASSERT_EQ(databaseCommands().size(), 89u);
    CAdminDaemon admin("rconsole.listen_on=127.0.0.1\n", false);
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
    // Without a plug-in the session's database is a null connection.
    const std::string nak = "cause=Cannot dereference pointer. (Pointee is null.)\ncode=nak\nmessage=Failed to start "
                            "the proxy task. (Task failed to run.)\n\n";
    for (const std::string& command : databaseCommands()) {
        const std::string expected = command == "dump" ? "set_session\n-\n" + nak : nak;
        EXPECT_EQ(client.request(command + "\n\n"), expected) << command;
    }
    EXPECT_EQ(client.request("set_session\n\n"), "code=ack\n\n");
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// With the database every command is carried out, each in a session that goes on: a write without
// its arguments naks with the command's own reason, never as a call the console does not make.
TEST(KestrelAdminDatabase, EveryDatabaseCommandIsCarriedOut) {
    CAdminDaemon admin;
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
    const std::vector<std::pair<std::string, std::string>> named = {
        {"uac", "Cannot update access_control. (No 'where' clause nor 'query' specified.)"},
        {"dc", "Cannot delete persistent object of type 'capability'. (No 'where' clause nor 'query' specified.)"},
        {"delete_policy", "Cannot delete persistent object of type 'package'. (No 'where' clause nor 'query' specified.)"},
        {"update_domain_group", "Cannot update domain_group. (No 'where' clause nor 'query' specified.)"},
        {"id", "(Missing 'name' key.)"},
    };
    for (const auto& [command, reason] : named) {
        const std::string reply = client.request(command + "\n\n", 20000 * hlx::test::kSlowdown);
        EXPECT_EQ(reply.rfind("code=nak\n", 0), 0u) << command << reply;
        EXPECT_NE(reply.find(reason), std::string::npos) << command << reply;
    }
    for (const std::string& command : databaseCommands()) {
        if (command == "dump" || command.rfind("set_session", 0) == 0 || command == "get_session")
            continue;
        const std::string reply = client.request(command + "\n\n", 20000 * hlx::test::kSlowdown);
        EXPECT_EQ(reply.find("does not carry out"), std::string::npos) << command << reply;
    }
    EXPECT_EQ(client.request("get_session\n\n"), "numeric=false\ncode=ack\n\n");
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

namespace {

// curl's download of the served sample from inside the network namespace, given up after the seconds:
// whether it came whole.
bool downloadsInside(const CNetNamespace& network, const CAdminDaemon& admin, const std::string& endpoint,
                     int seconds = 10 * hlx::test::kSlowdown) {
    const std::string local = admin.daemon.folder().file("downloaded");
    ::unlink(local.c_str());
    const kestreld::test::CProgramResult got =
        kestreld::test::runCommand(network.inside("curl -s -S --max-time " + std::to_string(seconds) + " -o " + local +
                                                  " tftp://" + endpoint + "/sample.txt"));
    return got.status == 0 && hlx::test::readFile(local) == "served beside the console\n";
}

} // namespace

// The request port and the listen list that set_properties stores apply from the next start, also when
// an address is added meanwhile: the address change reopens the sockets where the daemon served, and the
// next start serves where the stored values say.
TEST(KestrelAdminAddressChange, TheDaemonServesWhereItStartedUntilItStartsAgain) {
    if (!kestreld::test::haveProgram("curl"))
        GTEST_SKIP() << "curl is not installed";
    std::string why;
    const std::unique_ptr<CNetNamespace> network = namespaceWith({}, why);
    if (!network)
        GTEST_SKIP() << why;
    CAdminDaemon admin("rconsole.listen_on=127.0.0.1\n", false);
    admin.daemon.setLauncher(network->launcher());
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const uint16_t consolePort = listeningPort(admin.daemon.log(), "127.0.0.1");
    ASSERT_NE(consolePort, 0) << admin.daemon.log();
    const std::string served = "127.0.0.1:" + std::to_string(admin.port);
    ASSERT_TRUE(downloadsInside(*network, admin, served)) << admin.daemon.log();

    uint16_t other = kestreld::test::freeUdpPort();
    while (other == admin.port)
        other = kestreld::test::freeUdpPort();
    const std::string added = "10.77.0.7";
    const std::string stored = added + ":" + std::to_string(other);
    const kestreld::test::CProgramResult set =
        ctlInside(*network, "127.0.0.1", consolePort,
                  "-p= -e \"set_properties\\ntftp.engine.port=" + std::to_string(other) +
                      "\\ntftp.engine.listen_on=" + added + "\"");
    ASSERT_EQ(set.status, 0) << set.output;
    EXPECT_NE(set.output.find("code=ack"), std::string::npos) << set.output;
    EXPECT_NE(set.output.find("These settings take effect when the service starts again: tftp.engine.listen_on, "
                              "tftp.engine.port."),
              std::string::npos)
        << set.output;

    const std::string listening = "The tftp frontend is listening on " + served + ".";
    ASSERT_EQ(hlx::test::occurrences(admin.daemon.log(), listening), 1u) << admin.daemon.log();
    const kestreld::test::CProgramResult address =
        kestreld::test::runCommand("ip -n " + network->name() + " addr add " + added + "/32 dev lo");
    ASSERT_EQ(address.status, 0) << address.output;
    ASSERT_TRUE(admin.daemon.waitForLog("Processing configuration changes for local network interfaces.",
                                        10s * hlx::test::kSlowdown))
        << admin.daemon.log();
    // Reopened where it served.
    EXPECT_TRUE(hlx::test::waitUntil([&] { return hlx::test::occurrences(admin.daemon.log(), listening) >= 2; },
                                     10000 * hlx::test::kSlowdown))
        << admin.daemon.log();
    EXPECT_EQ(admin.daemon.log().find("is listening on " + stored), std::string::npos) << admin.daemon.log();
    EXPECT_TRUE(downloadsInside(*network, admin, served)) << admin.daemon.log();
    EXPECT_FALSE(downloadsInside(*network, admin, stored, 2));

    ASSERT_TRUE(admin.restart()) << admin.daemon.log();
    EXPECT_TRUE(downloadsInside(*network, admin, stored)) << admin.daemon.log();
    EXPECT_FALSE(downloadsInside(*network, admin, served, 2));
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}
