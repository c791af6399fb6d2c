/*
 * Runs the syslog client against datagram sockets in a temporary folder that stand in for the
 * daemon. The client connects on its first send, so a test may create the receiver before or after
 * the client. A message that can't be delivered makes send return false, raises the dropped count
 * and leaves an error code. The timed tests check that a stalled receiver holds the caller up only
 * for a bounded time.
 */
#include "platform/local_syslog.h"
#include "test_support/hlx_test.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using hlx::platform::CLocalSyslog;

using CSyslogReceiver = hlx::test::CDatagramReceiver;

TEST(LocalSyslog, FormatIsTheTraditionalForm) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 2024-01-05 03:04:05 UTC: the day is padded with a blank.
    EXPECT_EQ(CLocalSyslog::format(14, 1704423845, "kestreld", 42, "hello\tworld"),
              "<14>Jan  5 03:04:05 kestreld[42]: hello\tworld");
    // The number in angle brackets is the syslog priority, facility * 8 + severity: 187 is 23 * 8
    // + 3, and the 14 above is 1 * 8 + 6. An empty text still gets the colon and blank, and a
    // two-digit day gets no padding.
    EXPECT_EQ(CLocalSyslog::format(187, 1733009696, "app", 7, ""), "<187>Nov 30 23:34:56 app[7]: ");
}

TEST(LocalSyslog, DeliversToTheSocket) {
    hlx::test::CTempDir dir;
    CSyslogReceiver daemon(dir.file("log"));
    CLocalSyslog client(dir.file("log"));
    EXPECT_FALSE(client.connected());
    ASSERT_TRUE(client.send(27, "kestreld", "first"));
    EXPECT_TRUE(client.connected());
    const std::string got = daemon.receive();
    // The time stamp depends on when the test runs, so only its length is checked, together with
    // the fixed parts before and after it.
    const std::string tail = " kestreld[" + std::to_string(::getpid()) + "]: first";
    EXPECT_EQ(got.rfind("<27>", 0), 0u) << got;
    EXPECT_EQ(got.substr(got.size() - tail.size()), tail) << got;
    // "<27>" + "Mmm dd hh:mm:ss"
    EXPECT_EQ(got.size(), 4 + 15 + tail.size()) << got;
}

TEST(LocalSyslog, MissingSocketDropsAndTheNextMessageConnects) {
    hlx::test::CTempDir dir;
    CLocalSyslog client(dir.file("log"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.send(14, "app", "lost"));
    EXPECT_FALSE(client.send(14, "app", "lost too"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Both failed sends count, and neither keeps the client from trying again: the next send
    // connects as soon as the socket exists.
    EXPECT_EQ(client.dropped(), 2u);

    CSyslogReceiver daemon(dir.file("log"));
    EXPECT_TRUE(client.send(14, "app", "arrives"));
    EXPECT_NE(daemon.receive().find("app[" + std::to_string(::getpid()) + "]: arrives"), std::string::npos);
}

TEST(LocalSyslog, RestartedDaemonIsReconnected) {
    hlx::test::CTempDir dir;
    CLocalSyslog client(dir.file("log"));
    {
        CSyslogReceiver first(dir.file("log"));
        ASSERT_TRUE(client.send(14, "app", "one"));
        EXPECT_NE(first.receive().find(": one"), std::string::npos);
    }
    // The first receiver is gone and a new socket has the same path, while the client still holds
    // its old connection. The send must notice this and reconnect within the same call, because
    // the message "two" may not be lost.
    CSyslogReceiver second(dir.file("log"));
    EXPECT_TRUE(client.send(14, "app", "two"));
    EXPECT_NE(second.receive().find(": two"), std::string::npos);
}

TEST(LocalSyslog, StalledDaemonCostsABoundedWait) {
    hlx::test::CTempDir dir;
    CSyslogReceiver daemon(dir.file("log"));
    CLocalSyslog client(dir.file("log"));
    // The daemon never reads: its queue fills after a few datagrams, then each send waits briefly.
    const auto start = std::chrono::steady_clock::now();
    int delivered = 0;
    for (int i = 0; i < 16; ++i)
        delivered += client.send(14, "app", "message " + std::to_string(i)) ? 1 : 0;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GT(delivered, 0);
    EXPECT_EQ(client.dropped(), static_cast<uint64_t>(16 - delivered));
    // The limit allows a full wait for each of the 16 sends plus one second for a slow machine.
    EXPECT_LT(elapsed, std::chrono::milliseconds(16 * CLocalSyslog::kSendWaitMilliseconds + 1000));
    EXPECT_NE(daemon.receive().find(": message 0"), std::string::npos);
}

// Once the socket has stayed full for a whole wait, the messages after it are dropped at once until one
// gets through; the next stall is waited for again.
TEST(LocalSyslog, AStallIsWaitedForOnceUntilAMessageGetsThrough) {
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    hlx::test::CTempDir dir;
    CSyslogReceiver daemon(dir.file("log"));
    CLocalSyslog client(dir.file("log"));
    // Sends until the first failure and returns how many messages got through. That failing send
    // is the one that waits, and it counts as a drop. The limit of 10000 ends the loop if the
    // socket never fills.
    const auto fillUp = [&] {
        int delivered = 0;
        while (delivered < 10000 && client.send(14, "app", "filler"))
            ++delivered;
        return delivered;
    };
    auto start = steady_clock::now();
    ASSERT_GT(fillUp(), 0);
    EXPECT_GE(steady_clock::now() - start, milliseconds(CLocalSyslog::kSendWaitMilliseconds - 10));
    EXPECT_EQ(client.lastError(), EAGAIN);

    constexpr int kDrops = 30;
    start = steady_clock::now();
    for (int i = 0; i < kDrops; ++i)
        EXPECT_FALSE(client.send(14, "app", "dropped at once"));
    // If each of the 30 sends waited, they would take 30 full waits together; staying under 15
    // shows that they return at once.
    EXPECT_LT(steady_clock::now() - start, milliseconds(kDrops * CLocalSyslog::kSendWaitMilliseconds / 2));
    // The extra one is the send that ended fillUp.
    EXPECT_EQ(client.dropped(), static_cast<uint64_t>(kDrops + 1));

    // Empties the receiver's queue until it reports nothing more, which makes room for the next
    // send.
    while (daemon.receive(50) != "<none>") {
    }
    EXPECT_TRUE(client.send(14, "app", "through"));
    EXPECT_NE(daemon.receive().find(": through"), std::string::npos);
    // The message that got through ended the stall, so filling the queue again must cost a full
    // wait once more.
    start = steady_clock::now();
    ASSERT_GT(fillUp(), 0);
    EXPECT_GE(steady_clock::now() - start, milliseconds(CLocalSyslog::kSendWaitMilliseconds - 10));
}

// A dropped message leaves why: the error of the connection, or of the send.
TEST(LocalSyslog, ADropSaysWhy) {
    hlx::test::CTempDir dir;
    // A socket file that nobody reads any more, as a daemon that died leaves it.
    const std::string stale = dir.file("stale");
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed, so the copied path is followed by a terminating zero. This holds
    // only while the path is shorter than sun_path.
    std::memcpy(address.sun_path, stale.c_str(), stale.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Each kind of unusable path has its own code: no file, a socket file without a reader, an
    // empty path, and a path of more than 200 characters, which can't fit in the 108 bytes that
    // Linux gives sun_path.
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {dir.file("missing"), ENOENT},
        {stale, ECONNREFUSED},
        {std::string(), EINVAL},
        {dir.path() + "/" + std::string(200, 'x'), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CLocalSyslog client(c.path);
        EXPECT_FALSE(client.send(14, "app", "text"));
        EXPECT_EQ(client.lastError(), c.error);
    }
}

TEST(LocalSyslog, UnusablePathsOnlyDrop) {
    hlx::test::CTempDir dir;
    const std::string tooLong = dir.path() + "/" + std::string(200, 'x');
    // The third path exists but is a folder, so finding something at the path isn't enough to
    // connect.
    for (const std::string& path : {std::string(), tooLong, dir.path()}) {
        SCOPED_TRACE(path);
        CLocalSyslog client(path);
        EXPECT_FALSE(client.send(14, "app", "text"));
        EXPECT_FALSE(client.connected());
    }
}
