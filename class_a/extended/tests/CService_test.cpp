#include "extended/CService.h"
#include "test_support/hlx_test.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using namespace std::chrono_literals;

// Runs until stopped (or a time limit), counting the hooks it got.
class CTestService : public hlx::CService {
public:
    CTestService() : CService("kestreld", "TFTP Kestrel") {}

    int32_t OnInit() override {
        ++inits;
        if (onInit)
            onInit();
        return initResult;
    }
    int32_t OnStop() override {
        ++stops;
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = stopResult == 0;
        m_changed.notify_all();
        return stopResult;
    }
    int32_t Run() override {
        ++runs;
        running = true;
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, 5s, [this] { return m_stop; });
        return m_stop ? 42 : 99;
    }
    void trace(uint32_t code, const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_lock);
        traces.push_back(std::to_string(code) + " " + text);
    }

    std::function<void()> onInit;
    int32_t initResult = 0;
    int32_t stopResult = 0;
    std::atomic<int> inits{0};
    std::atomic<int> stops{0};
    std::atomic<int> runs{0};
    std::atomic<bool> running{false};
    std::vector<std::string> traces;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stop = false;
};

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    return done();
}

// A datagram socket standing in for systemd's notification socket.
class CNotifySocket {
public:
    explicit CNotifySocket(const std::string& path) : m_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~CNotifySocket() { ::close(m_fd); }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        char buffer[256];
        ssize_t n;
        while ((n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0)
            texts.emplace_back(buffer, static_cast<size_t>(n));
        return texts;
    }

private:
    int m_fd;
};
} // namespace

TEST(CService, TheStopSignalsEndTheForegroundRun) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const int result = hlx::test::runInChild([signal] {
            CTestService service;
            std::thread sender([&] {
                if (waitFor([&] { return service.running.load(); }))
                    ::kill(::getpid(), signal);
            });
            const int32_t ran = service.consoleRun();
            sender.join();
            if (ran != 42)
                return 10;
            if (service.inits != 1 || service.runs != 1 || service.stops != 1)
                return 11;
            return service.traces == std::vector<std::string>{"1 Entering Control: ", "1 Caught stop event"} ? 0 : 12;
        });
        EXPECT_EQ(result, 0);
    }
}

TEST(CService, PauseAndContinueSignalsOnlySetTheFlag) {
    const int result = hlx::test::runInChild([] {
        CTestService service;
        std::thread sender([&] {
            if (!waitFor([&] { return service.running.load(); }))
                return;
            ::kill(::getpid(), SIGUSR1);
            if (waitFor([&] { return service.paused(); })) {
                ::kill(::getpid(), SIGHUP);
                ::kill(::getpid(), SIGUSR2);
                waitFor([&] { return !service.paused(); });
            }
            ::kill(::getpid(), SIGTERM);
        });
        const int32_t ran = service.consoleRun();
        sender.join();
        return ran == 42 && !service.paused() && service.stops == 1 ? 0 : 10;
    });
    EXPECT_EQ(result, 0);
}

TEST(CService, AStopDuringInitRunsOnceTheServiceRuns) {
    const int result = hlx::test::runInChild([] {
        CTestService service;
        service.onInit = [] {
            ::kill(::getpid(), SIGTERM);
            std::this_thread::sleep_for(100ms);
        };
        const int32_t ran = service.consoleRun();
        return ran == 42 && service.stops == 1 ? 0 : 10;
    });
    EXPECT_EQ(result, 0);
}

TEST(CService, AFailedInitIsReportedAndNothingRuns) {
    CTestService service;
    service.initResult = 1066;
    testing::internal::CaptureStdout();
    const int32_t ran = service.consoleRun();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OnInit() returned failure with error code 1066\n");
    EXPECT_EQ(ran, 1066);
    EXPECT_EQ(service.result(), 1066);
    EXPECT_EQ(service.runs, 0);
}

TEST(CService, ControlsFromInsideTheProcess) {
    CTestService service;
    // Before the service runs, controls find nothing to do.
    EXPECT_EQ(service.controlPause(), 0);
    EXPECT_FALSE(service.paused());

    int32_t ran = -1;
    std::thread runner([&] { ran = service.consoleRun(); });
    ASSERT_TRUE(waitFor([&] { return service.running.load(); }));
    EXPECT_EQ(service.controlPause(), 0);
    EXPECT_TRUE(service.paused());
    EXPECT_EQ(service.controlContinue(), 0);
    EXPECT_FALSE(service.paused());
    // A refused stop leaves the service running.
    service.stopResult = 5;
    EXPECT_EQ(service.controlStop(), 5);
    EXPECT_TRUE(service.running.load());
    service.stopResult = 0;
    EXPECT_EQ(service.controlStop(), 0);
    runner.join();
    EXPECT_EQ(ran, 42);
    EXPECT_EQ(service.stops, 2);
}

TEST(CService, WithoutAServiceManagerNothingStarts) {
    const int result = hlx::test::runInChild([] {
        ::unsetenv("NOTIFY_SOCKET");
        ::unsetenv("INVOCATION_ID");
        CTestService service;
        const int32_t ran = service.serviceRun();
        return ran == 1 && service.inits == 0 ? 0 : 10;
    });
    EXPECT_EQ(result, 0);

    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("INVOCATION_ID");
    CTestService service;
    testing::internal::CaptureStderr();
    EXPECT_EQ(service.serviceRun(), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("use --nodaemon to run it in the foreground"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1);
}

TEST(CService, UnderAServiceManagerReadinessAndStoppingAreReported) {
    hlx::test::CTempDir temp;
    const std::string path = temp.file("notify");
    CNotifySocket notify(path);
    const int result = hlx::test::runInChild([&path] {
        ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
        CTestService service;
        std::thread sender([&] {
            if (waitFor([&] { return service.running.load(); }))
                ::kill(::getpid(), SIGTERM);
        });
        const int32_t ran = service.serviceRun();
        sender.join();
        return ran == 42 && service.result() == 42 && service.stops == 1 ? 0 : 10;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(notify.messages(), (std::vector<std::string>{"READY=1", "STOPPING=1"}));

    // Init failing: no readiness, the code is the result.
    const int failed = hlx::test::runInChild([&path] {
        ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
        CTestService service;
        service.initResult = 7;
        return service.serviceRun() == 7 && service.runs == 0 ? 0 : 10;
    });
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(notify.messages().empty());
}

TEST(CService, NamesAndTheMissingServiceRegistry) {
    CTestService service;
    EXPECT_EQ(service.serviceName(), "kestreld");
    EXPECT_EQ(service.displayName(), "TFTP Kestrel");
    EXPECT_EQ(service.moduleName(), "hlx_extended_tests");
    EXPECT_FALSE(service.moduleDirectory().empty());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(service.install(16, 2, 1));
    EXPECT_FALSE(service.remove());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Service Registration Failure:\n\tThis platform has no service registry.\n"
              "Service DeRegistration Failure:\n\tThis platform has no service registry.\n");
}
