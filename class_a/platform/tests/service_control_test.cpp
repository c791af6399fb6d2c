/*
 * Checks how a service talks with its manager: environment variables show who started it,
 * datagrams to a socket report its state, and signals become control requests. The tests clear the
 * two variables first and restore them at the end, so the results don't depend on how the test
 * program was started. Tests that change signal handling run in a child process.
 */
#include "platform/service_control.h"
#include "test_support/hlx_test.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using hlx::platform::CServiceControl;
using hlx::platform::CSignalThread;

namespace {
// Binds a datagram socket under a path, or under an abstract name when it begins with '@'.
class CReceiver {
public:
    explicit CReceiver(const std::string& name) : m_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds, so the zeroed address stays
        // terminated.
        name.copy(address.sun_path, sizeof address.sun_path - 1);
        socklen_t length = sizeof address;
        if (name[0] == '@') {
            address.sun_path[0] = '\0';
            // An abstract name begins with a zero byte and isn't terminated, so the length must
            // end exactly after it; trailing zeros would belong to the name. For "@ab" the length
            // is the offset of sun_path plus 3.
            length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        }
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }
    ~CReceiver() { ::close(m_fd); }
    bool bound() const { return m_bound; }
    std::string next() const {
        char buffer[256];
        // Doesn't wait: a local datagram is already queued when its send returns. An empty string
        // means that nothing was there.
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
    }

private:
    int m_fd;
    bool m_bound = false;
};

// Restores the notification variables afterwards.
class CEnvironment {
public:
    CEnvironment() {
        for (const char* name : {"NOTIFY_SOCKET", "INVOCATION_ID"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value != nullptr ? value : "");
            // Remembers whether the variable existed, since the saved text is empty both for an
            // unset and for an empty one.
            m_had.push_back(value != nullptr);
            ::unsetenv(name);
        }
    }
    ~CEnvironment() {
        for (size_t i = 0; i < m_saved.size(); ++i)
            if (m_had[i])
                ::setenv(m_saved[i].first.c_str(), m_saved[i].second.c_str(), 1);
            else
                ::unsetenv(m_saved[i].first.c_str());
    }

private:
    std::vector<std::pair<std::string, std::string>> m_saved;
    std::vector<bool> m_had;
};
} // namespace

TEST(ServiceControl, StartedByAServiceManager) {
    CEnvironment environment;
    EXPECT_FALSE(hlx::platform::startedByServiceManager());
    ::setenv("INVOCATION_ID", "", 1);
    // An empty value counts as not set.
    EXPECT_FALSE(hlx::platform::startedByServiceManager());
    ::setenv("INVOCATION_ID", "0123abcd", 1);
    EXPECT_TRUE(hlx::platform::startedByServiceManager());
    ::unsetenv("INVOCATION_ID");
    ::setenv("NOTIFY_SOCKET", "/run/systemd/notify", 1);
    // Either variable is enough on its own.
    EXPECT_TRUE(hlx::platform::startedByServiceManager());
}

TEST(ServiceControl, NotificationsReachAPathOrAnAbstractSocket) {
    CEnvironment environment;
    EXPECT_FALSE(hlx::platform::notifyServiceManager("READY=1"));

    hlx::test::CTempDir temp;
    const std::string path = temp.file("notify");
    CReceiver byPath(path);
    ASSERT_TRUE(byPath.bound());
    ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
    EXPECT_TRUE(hlx::platform::notifyServiceManager("READY=1"));
    EXPECT_TRUE(hlx::platform::notifyServiceManager("STOPPING=1"));
    // Each notification is a datagram of its own, so two sent in a row are read as two, in order.
    EXPECT_EQ(byPath.next(), "READY=1");
    EXPECT_EQ(byPath.next(), "STOPPING=1");

    const std::string abstract = "@hlx-test-notify-" + std::to_string(::getpid());
    CReceiver byName(abstract);
    ASSERT_TRUE(byName.bound());
    ::setenv("NOTIFY_SOCKET", abstract.c_str(), 1);
    EXPECT_TRUE(hlx::platform::notifyServiceManager("READY=1"));
    EXPECT_EQ(byName.next(), "READY=1");

    ::setenv("NOTIFY_SOCKET", temp.file("nobody").c_str(), 1);
    EXPECT_FALSE(hlx::platform::notifyServiceManager("READY=1"));
    ::setenv("NOTIFY_SOCKET", "relative", 1);
    // A name that begins with neither a slash nor '@' is refused.
    EXPECT_FALSE(hlx::platform::notifyServiceManager("READY=1"));
}

TEST(ServiceControl, SignalThreadMapsTheControlSignals) {
    const int result = hlx::test::runInChild([] {
        // The counts are atomic because the callback may add to them from another thread while
        // this one reads them. They're declared before the signal thread, so they outlive it.
        std::atomic<int> stops{0}, pauses{0}, resumes{0};
        CSignalThread signals;
        if (!signals.start([&](CServiceControl control) {
                if (control == CServiceControl::stop)
                    ++stops;
                else if (control == CServiceControl::pause)
                    ++pauses;
                else
                    ++resumes;
            }))
            return 10;
        // A second start must fail while the first is still running.
        if (signals.start([](CServiceControl) {}))
            return 11;
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) {
            ::kill(::getpid(), signal);
            // One at a time: a pending signal is not counted twice.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Delivery takes its own time, so the test looks again every 5 milliseconds and gives up
        // after three seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while ((stops < 2 || pauses < 1 || resumes < 1) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        signals.stop();
        if (signals.running())
            return 12;
        // Five signals were sent but only four are counted, so one of them must lead to no control
        // request.
        return stops == 2 && pauses == 1 && resumes == 1 ? 0 : 13;
    });
    EXPECT_EQ(result, 0);
}

TEST(ServiceControl, BrokenPipesDoNotEndTheProcess) {
    const int result = hlx::test::runInChild([] {
        hlx::platform::ignoreBrokenPipes();
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            return 10;
        ::close(pair[1]);
        // By default SIGPIPE would end the child before write could return; with it ignored, the
        // write fails with EPIPE.
        return ::write(pair[0], "x", 1) == -1 && errno == EPIPE ? 0 : 11;
    });
    EXPECT_EQ(result, 0);
}
