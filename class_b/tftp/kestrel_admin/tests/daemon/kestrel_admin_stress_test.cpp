// Load and hostile clients against the console of a running daemon. Nothing here is timed beyond
// generous deadlines; the counts are what is checked.
#include "admin_daemon.h"

#include "test_support/hlx_test.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using hlx::test::CRawConsoleClient;
using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::settled;
using kestreld::test::threadCount;
using namespace std::chrono_literals;

namespace {

// The sanitizers slow the daemon down: every deadline is stretched by as much.
constexpr int kSlow = hlx::test::kSlowdown;

// One connect-and-leave cycle of the given kind: 0 a login and "exit", 1 a close before the
// response, 2 a wrong response.
bool cycle(uint16_t port, int kind) {
    CRawConsoleClient client;
    if (!client.connect(port))
        return false;
    switch (kind) {
    case 0:
        if (!client.login("", std::string(), 20000 * kSlow) || client.readReply(20000 * kSlow).empty())
            return false;
        client.send("exit\n\n");
        return client.closedWithoutData(20000 * kSlow);
    case 1:
        return !client.readChallenge(20000 * kSlow).empty();
    default:
        if (!client.login("wrong password", std::string(), 20000 * kSlow))
            return false;
        return client.closedWithoutData(20000 * kSlow);
    }
}

} // namespace

TEST(KestrelAdminStress, HundredLoginsAtOnce) {
    CAdminDaemon admin;
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    ASSERT_NE(admin.consolePort(), 0);
    std::atomic<int> succeeded{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 100; ++i)
        clients.emplace_back([&] {
            CRawConsoleClient client;
            if (admin.session(client) && client.request("set_session\n\n", 20000 * kSlow) == "code=ack\n\n")
                ++succeeded;
        });
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(succeeded.load(), 100) << admin.daemon.log();
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// 64 silent clients hold every login; the next one waits in the backlog, not refused, and gets its
// challenge once one of them leaves.
TEST(KestrelAdminStress, SixtyFifthClientWaitsForALoginToEnd) {
    CAdminDaemon admin;
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const uint16_t port = admin.consolePort();
    ASSERT_NE(port, 0);
    std::vector<std::unique_ptr<CRawConsoleClient>> silent;
    for (int i = 0; i < 64; ++i) {
        silent.push_back(std::make_unique<CRawConsoleClient>());
        ASSERT_TRUE(silent.back()->connect(port));
        ASSERT_FALSE(silent.back()->readChallenge(10000 * kSlow).empty()) << i;
    }
    CRawConsoleClient waiting;
    ASSERT_TRUE(waiting.connect(port));
    EXPECT_TRUE(waiting.readRaw(1, 1000).empty());
    silent.front()->close();
    EXPECT_FALSE(waiting.readChallenge(10000 * kSlow).empty()) << admin.daemon.log();
    silent.clear();
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

using kestreld::test::kGrowthLimitKiB;

// Sessions leave nothing behind: threads and descriptors come back to their count, and memory stops
// growing.
TEST(KestrelAdminStress, CyclesLeaveNoThreadsDescriptorsOrMemory) {
    const kestreld::test::CSmallQuarantine quarantine;
    CAdminDaemon admin;
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const uint16_t port = admin.consolePort();
    ASSERT_NE(port, 0);
    const pid_t pid = admin.daemon.pid();
    // One session first, so that what the first one makes once is there before counting.
    ASSERT_TRUE(cycle(port, 0));
    ASSERT_TRUE(hlx::test::waitUntil([&] { return admin.daemon.log().find("Disconnect from") != std::string::npos; }, 10000 * kSlow));
    // The session's thread and descriptors go a moment after its last log line.
    const size_t threads = settled([&] { return threadCount(pid); });
    const size_t descriptors = settled([&] { return kestreld::test::openDescriptors(pid); });

    int failures = 0;
    int64_t afterFirst = 0;
    for (int i = 0; i < 10000; ++i) {
        if (!cycle(port, i % 3))
            ++failures;
        if (i == 2999) {
            EXPECT_TRUE(hlx::test::waitUntil([&] { return threadCount(pid) <= threads; }, 20000 * kSlow))
                << threadCount(pid) << " threads, " << threads << " before";
            EXPECT_TRUE(hlx::test::waitUntil(
                [&] { return kestreld::test::openDescriptors(pid) <= descriptors; }, 20000 * kSlow))
                << kestreld::test::openDescriptors(pid) << " descriptors, " << descriptors << " before";
            afterFirst = kestreld::test::residentKiB(pid);
        }
    }
    EXPECT_EQ(failures, 0);
    const int64_t afterAll = kestreld::test::residentKiB(pid);
    EXPECT_LE(afterAll - afterFirst, kGrowthLimitKiB) << afterFirst << " KiB after 3000 cycles, " << afterAll << " after 10000";
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}

// SIGTERM with sessions open, one in its login and one blocked in a send to a client that reads
// nothing, ends them all within seconds.
TEST(KestrelAdminStress, ShutdownClosesOpenSessionsQuickly) {
    CAdminDaemon admin;
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const uint16_t port = admin.consolePort();
    ASSERT_NE(port, 0);
    CRawConsoleClient inLogin;
    ASSERT_TRUE(inLogin.connect(port));
    ASSERT_FALSE(inLogin.readChallenge(10000 * kSlow).empty());
    CRawConsoleClient idle[2];
    for (CRawConsoleClient& client : idle)
        ASSERT_TRUE(admin.session(client));

    // A client with a small receive buffer that sends requests and never reads: the server's replies
    // fill the buffers until its send waits; then it stops reading, and the client's sends stop.
    CRawConsoleClient stuck;
    ASSERT_TRUE(admin.session(stuck));
    const int small = 4096;
    ::setsockopt(stuck.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ::fcntl(stuck.fd(), F_SETFL, ::fcntl(stuck.fd(), F_GETFL) | O_NONBLOCK);
    const std::string request = stuck.encipher("dump\n\n");
    auto lastProgress = std::chrono::steady_clock::now();
    const auto giveUp = lastProgress + 120s * kSlow;
    while (std::chrono::steady_clock::now() - lastProgress < 2s && std::chrono::steady_clock::now() < giveUp) {
        const ssize_t n = ::send(stuck.fd(), request.data(), request.size(), MSG_NOSIGNAL);
        if (n > 0)
            lastProgress = std::chrono::steady_clock::now();
        else
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the server kept reading";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(admin.stop(20s * kSlow), 0) << admin.daemon.log();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s * kSlow);
    const std::string log = admin.daemon.log();
    EXPECT_NE(log.find("Closing remote console handlers...."), std::string::npos) << log;
    EXPECT_NE(log.find("The remote console has shut down."), std::string::npos) << log;
}
