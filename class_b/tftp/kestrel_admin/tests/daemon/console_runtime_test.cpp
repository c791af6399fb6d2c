#include "admin_daemon.h"

#include "test_support/hlx_test.h"

#include <chrono>
#include <dirent.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using hlx::test::CRawConsoleClient;
using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::connectTo;
using kestrel_admin::test::lineWith;
using kestrel_admin::test::queryAnswer;
using namespace std::chrono_literals;

namespace {

const char* const kRestartNote = "The console's settings take effect when the service starts again.";
const char* const kAcceptFailure = "The remote console failed to accept a connection.";

size_t count(const std::string& text, const std::string& piece) {
    size_t found = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++found;
    return found;
}

// User and system time of a process so far, in clock ticks; -1 when it cannot be read.
int64_t cpuTicks(pid_t pid) {
    const std::string stat = hlx::test::readFile("/proc/" + std::to_string(pid) + "/stat");
    // The fields after the command name, which is in parentheses and may hold blanks.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    int64_t utime = -1;
    int64_t stime = -1;
    // utime and stime are the 14th and 15th fields, the 12th and 13th after the name.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            utime = std::stoll(field);
        if (index == 15)
            stime = std::stoll(field);
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

// The lowest descriptor number the process has free: with its limit there, it can open none.
int lowestFreeDescriptor(pid_t pid) {
    std::set<int> open;
    DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (folder == nullptr)
        return -1;
    while (const dirent* entry = ::readdir(folder))
        if (entry->d_name[0] != '.')
            open.insert(std::stoi(entry->d_name));
    ::closedir(folder);
    int free = 0;
    while (open.count(free) != 0)
        ++free;
    return free;
}

// A running daemon's limit of open files lowered so that so many descriptors are left free, and clients
// waiting in the console's backlog meanwhile; the limit comes back and the clients go at release().
class CDescriptorDrought {
public:
    CDescriptorDrought(pid_t pid, int spare) : m_pid(pid) {
        const int free = lowestFreeDescriptor(pid);
        if (free <= 0 || ::prlimit(pid, RLIMIT_NOFILE, nullptr, &m_original) != 0)
            return;
        const rlimit lowered{static_cast<rlim_t>(free + spare), m_original.rlim_max};
        m_held = ::prlimit(pid, RLIMIT_NOFILE, &lowered, nullptr) == 0;
    }
    ~CDescriptorDrought() { release(); }
    bool held() const { return m_held; }

    // False when one of them could not connect.
    bool connect(uint16_t port, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = connectTo("127.0.0.1", port);
            if (fd < 0)
                return false;
            m_waiting.push_back(fd);
        }
        return true;
    }

    bool release() {
        for (const int fd : m_waiting)
            ::close(fd);
        m_waiting.clear();
        if (!m_held)
            return false;
        m_held = false;
        return ::prlimit(m_pid, RLIMIT_NOFILE, &m_original, nullptr) == 0;
    }

private:
    pid_t m_pid;
    rlimit m_original{};
    bool m_held = false;
    std::vector<int> m_waiting;
};

} // namespace

// A running console keeps the mode it announced: switching encryption off through set_properties is
// stored and acknowledged with a note, new connections still get the challenge and log in, and the
// console runs in clear mode, on loopback only with its warning, after the next start.
TEST(KestrelAdminConsoleSettings, ModeChangesAtTheNextStart) {
    CAdminDaemon admin("");
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const uint16_t consolePort = admin.consolePort();
    ASSERT_NE(consolePort, 0) << admin.daemon.log();
    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
    EXPECT_EQ(client.request("set_properties\nrconsole.encryption=false\n\n"),
              std::string("code=ack\nmessage=") + kRestartNote + "\n\n");
    // Storing what is stored already changes nothing that waits for a start.
    EXPECT_EQ(client.request("set_properties\nrconsole.encryption=false\n\n"), "code=ack\n\n");
    EXPECT_NE(hlx::test::readFile(admin.daemon.folder().file("kestreld.conf")).find("rconsole.encryption=false"),
              std::string::npos);

    CRawConsoleClient raw;
    ASSERT_TRUE(raw.connect(consolePort));
    EXPECT_EQ(raw.readChallenge(10000 * hlx::test::kSlowdown).size(), 1024u);
    raw.close();
    CRawConsoleClient second;
    ASSERT_TRUE(admin.session(second)) << admin.daemon.log();
    EXPECT_EQ(second.request("set_session\n\n"), "code=ack\n\n");
    EXPECT_EQ(queryAnswer(admin.port, "config_port"), std::to_string(consolePort));
    EXPECT_EQ(admin.daemon.log().find("runs in clear mode"), std::string::npos) << admin.daemon.log();
    second.close();
    client.close();

    ASSERT_TRUE(admin.restart()) << admin.daemon.log();
    const uint16_t clearPort = admin.consolePort();
    ASSERT_NE(clearPort, 0) << admin.daemon.log();
    EXPECT_EQ(queryAnswer(admin.port, "config_port"), std::to_string(clearPort) + ",clear");
    const std::string log = admin.daemon.log();
    EXPECT_NE(log.find("The remote console is listening on 127.0.0.1:" + std::to_string(clearPort) + "."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("The remote console is listening on 0.0.0.0:"), std::string::npos) << log;
    EXPECT_NE(log.find("rconsole.listen_on opens it to the network"), std::string::npos) << log;
    CRawConsoleClient clear;
    EXPECT_TRUE(admin.session(clear, false)) << admin.daemon.log();
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// Out of descriptors with connections waiting, the acceptor waits instead of being woken for them
// over and over: the daemon stays nearly idle and logs the failure once; with descriptors again it
// serves a console login and a download.
TEST(KestrelAdminConsoleDescriptors, AcceptorWaitsWhileNoDescriptorIsFree) {
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checker opens a pipe for some of its checks; without a free descriptor it
    // reports a fault that is not there and ends the daemon.
    GTEST_SKIP() << "needs a daemon without the sanitizers";
#endif
    CAdminDaemon admin;
    admin.daemon.folder().write("root/file.txt", "served\n");
    // Both targets keep their files open, so the lines of the time without a free descriptor reach both;
    // standard output is watched as it comes.
    const std::string config = hlx::test::readFile(admin.daemon.folder().file("kestreld.conf"));
    const std::string fileOnly = "system.log.targets=file\n";
    const size_t at = config.find(fileOnly);
    ASSERT_NE(at, std::string::npos) << config;
    admin.daemon.folder().write("kestreld.conf",
                                std::string(config).replace(at, fileOnly.size(), "system.log.targets=file,stdout\n"));
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const uint16_t consolePort = admin.consolePort();
    ASSERT_NE(consolePort, 0) << admin.daemon.log();
    const pid_t pid = admin.daemon.pid();

    CDescriptorDrought drought(pid, 0);
    ASSERT_TRUE(drought.held());
    ASSERT_TRUE(drought.connect(consolePort, 30));
    const auto until = std::chrono::steady_clock::now() + 10s * hlx::test::kSlowdown;
    while (admin.daemon.out().find(kAcceptFailure) == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(admin.daemon.out().find(kAcceptFailure), std::string::npos) << admin.daemon.out();
    const int64_t before = cpuTicks(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);
    const int64_t used = cpuTicks(pid) - before;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_GE(before, 0);
    // A loop woken for every waiting connection takes a whole core.
    EXPECT_LT(static_cast<double>(used) / static_cast<double>(::sysconf(_SC_CLK_TCK)), 0.25 * seconds)
        << used << " ticks in " << seconds << " s";
    EXPECT_EQ(count(admin.daemon.out(), kAcceptFailure), 1u);
    EXPECT_EQ(count(admin.daemon.log(), kAcceptFailure), 1u) << admin.daemon.log();

    ASSERT_TRUE(drought.release());
    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client)) << admin.daemon.out();
    EXPECT_EQ(client.request("set_session\n\n"), "code=ack\n\n");
    client.close();
    kestreld::test::CTFTPClient tftp(admin.port);
    std::string content;
    std::string error;
    EXPECT_TRUE(tftp.get("file.txt", content, error)) << error;
    EXPECT_EQ(content, "served\n");
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.out();
}

// With a descriptor for each connection but none for its session, the sessions that cannot start leave
// one line in all, whichever connections came, and the acceptor waits between them as for a failed
// accept; once descriptors are free a login works.
TEST(KestrelAdminConsoleDescriptors, SessionsThatCannotStartLogOnceAndWait) {
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checker needs a pipe for some of its checks.
    GTEST_SKIP() << "needs a daemon without the sanitizers";
#endif
    const char* const kStartFailure = "Failed to create a reader notification socket.";
    CAdminDaemon admin;
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const uint16_t consolePort = admin.consolePort();
    ASSERT_NE(consolePort, 0) << admin.daemon.log();
    // One descriptor: the connection's; a session needs two more for its queue.
    CDescriptorDrought drought(admin.daemon.pid(), 1);
    ASSERT_TRUE(drought.held());
    ASSERT_TRUE(drought.connect(consolePort, 80));
    ASSERT_TRUE(admin.daemon.waitForLog(kStartFailure, 10s * hlx::test::kSlowdown)) << admin.daemon.log();
    // Long enough for more than one wait of a second to end.
    std::this_thread::sleep_for(2500ms);
    const std::string log = admin.daemon.log();
    EXPECT_EQ(count(log, kStartFailure), 1u) << log;
    EXPECT_NE(lineWith(log, kStartFailure).find("Too many open files"), std::string::npos) << log;
    EXPECT_EQ(count(log, kAcceptFailure), 0u) << log;

    ASSERT_TRUE(drought.release());
    CRawConsoleClient client;
    ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
    EXPECT_EQ(client.request("set_session\n\n"), "code=ack\n\n");
    EXPECT_EQ(count(admin.daemon.log(), kStartFailure), 1u);
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// A session that ends at once leaves its lines under its own task, although its thread has left the
// task registry by the time the logger writes them.
TEST(KestrelAdminConsoleLog, ShortSessionsLogUnderTheirTask) {
    CAdminDaemon admin;
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    std::vector<std::string> peers;
    for (int i = 0; i < 5; ++i) {
        CRawConsoleClient client;
        ASSERT_TRUE(admin.session(client)) << admin.daemon.log();
        peers.push_back(client.peerText());
        EXPECT_NE(client.request("info\n\n").find("code=ack"), std::string::npos);
        client.send("exit\n\n");
        EXPECT_TRUE(client.closedWithoutData(10000 * hlx::test::kSlowdown));
    }
    for (const std::string& peer : peers) {
        const std::string line = "Disconnect from " + peer + ".";
        ASSERT_TRUE(admin.daemon.waitForLog(line, 10s * hlx::test::kSlowdown)) << admin.daemon.log();
        const std::string log = admin.daemon.log();
        for (const std::string& text : {"Connect from " + peer + ".", line})
            EXPECT_NE(lineWith(log, text).find("rconsole-handler"), std::string::npos) << lineWith(log, text);
    }
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}
