#include "kestreld_process.h"
#include "ploverctl_run.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using kestreld::test::CDaemon;
using ploverctl::test::CRun;
using namespace std::chrono_literals;

// kestreld with the file and console plug-ins on loopback: the console listens on a port of the system's
// choice, which clients learn from the TFTP port.
class PloverctlKestreld : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(KESTREL_ADMIN_PLUGIN))
            GTEST_SKIP() << "kestrel_admin is not built";
    }

    void TearDown() override {
        if (m_daemon && m_daemon->pid() > 0) {
            m_daemon->signal(SIGTERM);
            EXPECT_EQ(m_daemon->waitExit(20s), 0) << m_daemon->log();
        }
    }

    void start(bool encrypted = true, bool ipv6 = false) {
        m_daemon = std::make_unique<CDaemon>(std::vector<std::string>{KESTREL_FILES_PLUGIN, KESTREL_ADMIN_PLUGIN});
        m_port = kestreld::test::freeUdpPort();
        const std::string root = m_daemon->folder().mkdir("root");
        m_daemon->folder().write("kestreld.conf", "system.log.targets=file\n"
                                                  "system.log.target.file=" +
                                                      m_daemon->logPath() +
                                                      "\n"
                                                      "system.log.levels=error,warning,info,debug,audit\n"
                                                      "system.plugins=kestrel_files,kestrel_admin\n"
                                                      "tftp.engine.listen_on=127.0.0.1" +
                                                      (ipv6 ? ",::1" : "") +
                                                      "\n"
                                                      "tftp.engine.port=" +
                                                      std::to_string(m_port) +
                                                      "\n"
                                                      "tftp.virtual_root=" +
                                                      root +
                                                      "\n"
                                                      "tftp.access.allow=[true]\n"
                                                      "rconsole.listen_on=127.0.0.1" +
                                                      (ipv6 ? ",[::1]" : "") +
                                                      "\n"
                                                      "rconsole.encryption=" +
                                                      (encrypted ? "true" : "false") + "\n");
        m_daemon->start({"--nodaemon"});
        ASSERT_TRUE(m_daemon->waitForLog("has started", 20s)) << m_daemon->log() << m_daemon->err();
        const std::string answer = kestreld::test::queryAnswer(m_port, "config_port", 20s);
        ASSERT_FALSE(answer.empty()) << m_daemon->log();
        // The console's port, with ",clear" exactly when the console runs in clear.
        m_consolePort = static_cast<uint16_t>(std::stoul(answer));
        ASSERT_EQ(answer, std::to_string(m_consolePort) + (encrypted ? "" : ",clear"));
    }

    std::string server() const { return "127.0.0.1:" + std::to_string(m_port); }

    // The client against the daemon, with the blank password unless the arguments give another.
    CRun ctl(std::vector<std::string> arguments, const std::string& input = "",
             const std::string& program = ploverctl::test::kestrelctl()) const {
        arguments.insert(arguments.begin(), {"--server", server()});
        return ploverctl::test::run(program, arguments, input);
    }

    CDaemon& daemon() { return *m_daemon; }

    // The daemon's log once it records that many completed requests.
    std::string logAfter(size_t completed) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        std::string log = m_daemon->log();
        while (hlx::test::occurrences(log, "RConsole command '") < completed &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
            log = m_daemon->log();
        }
        return log;
    }

    std::unique_ptr<CDaemon> m_daemon;
    uint16_t m_port = 0;
    uint16_t m_consolePort = 0;
};

TEST_F(PloverctlKestreld, InfoPrintsTheBannerAndTheReply) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (const std::string& program : {ploverctl::test::kestrelctl(), ploverctl::test::program()}) {
        const CRun result = ctl({"-p=", "-e", "info"}, "", program);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.rfind("Connected to ", 0), 0u) << result.out;
        const size_t banner = result.out.find("\nUse <exit> to disconnect.\n\n");
        ASSERT_NE(banner, std::string::npos) << result.out;
        const std::string reply = result.out.substr(banner + 28);
        EXPECT_NE(reply.find("name="), std::string::npos) << reply;
        EXPECT_NE(reply.find("version="), std::string::npos) << reply;
        EXPECT_EQ(reply.size() - reply.rfind("code=ack\n\n"), 10u) << reply;
    }
}

TEST_F(PloverctlKestreld, NoheaderLeavesTheBannerOut) {
    ASSERT_NO_FATAL_FAILURE(start());
    const CRun result = ctl({"-p=", "--noheader", "-e", "info"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("Use <exit> to disconnect."), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("code=ack\n\n"), std::string::npos) << result.out;
}

TEST_F(PloverctlKestreld, AChangedAdministratorPasswordTakesItsFirstSevenCharacters) {
    ASSERT_NO_FATAL_FAILURE(start());
    const CRun changed = ctl({"-p=", "-e", "admin_password=secret1234"});
    ASSERT_EQ(changed.status, 0) << changed.out << changed.err;
    const CRun seven = ctl({"-p", "secret1", "-e", "info"});
    EXPECT_EQ(seven.status, 0) << seven.err;
    const CRun whole = ctl({"-p", "secret1234", "-e", "info"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    const CRun wrong = ctl({"-p", "nope", "-e", "info"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "Failed to login to remote server. (The password is incorrect.)\n");
    const CRun blank = ctl({"-p=", "-e", "info"});
    EXPECT_EQ(blank.status, 1);
}

TEST_F(PloverctlKestreld, NothingAnswersAtAnotherPort) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string silent = std::to_string(ploverctl::test::silentPort());
    const CRun result = ploverctl::test::run(ploverctl::test::kestrelctl(),
                                             {"--server", "127.0.0.1:" + silent, "-t", "1", "-p=", "-e", "info"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Cannot connect. (The HL TFTP service is not running on the remote server.)\n"
                          "Asked 127.0.0.1, UDP port " +
                              silent + ".\n");
}

// kestrelctl's own port, 69, is only the default: --port reaches a daemon on a test port, and the port of
// the server text wins over it.
TEST_F(PloverctlKestreld, ThePortOptionReachesTheConsole) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string port = std::to_string(m_port);
    const std::string silent = std::to_string(ploverctl::test::silentPort());
    const std::vector<std::vector<std::string>> cases{
        {"--server", "127.0.0.1", "--port", port},
        {"127.0.0.1", "--port", port},
        {"--port", port},
        {"--port", silent, "--server", "127.0.0.1:" + port},
    };
    for (std::vector<std::string> arguments : cases) {
        std::string shown;
        for (const std::string& word : arguments)
            shown += word + " ";
        arguments.insert(arguments.end(), {"-t", "5", "-p=", "-e", "info"});
        const CRun result = ploverctl::test::run(ploverctl::test::kestrelctl(), arguments);
        EXPECT_EQ(result.status, 0) << shown << ": " << result.err;
        EXPECT_EQ(result.err, "") << shown;
        EXPECT_NE(result.out.find("code=ack\n\n"), std::string::npos) << shown << ": " << result.out;
    }
    // The port asked shows when nothing answers there.
    const CRun wrong =
        ploverctl::test::run(ploverctl::test::kestrelctl(), {"--server", "127.0.0.1", "--port", silent, "-t", "1"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "Cannot connect. (The HL TFTP service is not running on the remote server.)\n"
                         "Asked 127.0.0.1, UDP port " +
                             silent + ".\n");
}

TEST_F(PloverctlKestreld, DirectLogsInAtTheConsolesPort) {
    ASSERT_NO_FATAL_FAILURE(start());
    const CRun result = ploverctl::test::run(
        ploverctl::test::kestrelctl(), {"--direct", "127.0.0.1:" + std::to_string(m_consolePort), "-p=", "-e", "info"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("code=ack\n\n"), std::string::npos) << result.out;
}

TEST_F(PloverctlKestreld, InClearModeNoPasswordIsAsked) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    const CRun result = ctl({}, "info\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("password:"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.rfind("Connected to ", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("code=ack\n\n"), std::string::npos) << result.out;
}

TEST_F(PloverctlKestreld, AFileSendsItsRequestsInOrder) {
    ASSERT_NO_FATAL_FAILURE(start());
    const hlx::test::CTempDir folder;
    const std::string file = folder.write("commands", "# the descriptors\n"
                                                      "fd_count\n"
                                                      "\n"
                                                      "   # an indented comment\n"
                                                      "\n"
                                                      "\n"
                                                      "  get_plugins\n"
                                                      "-\n"
                                                      "info\n");
    const CRun result = ctl({"-p=", "--file", file}, "", ploverctl::test::program());
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string log = logAfter(3);
    const size_t first = log.find("RConsole command received: fd_count\\n.");
    const size_t second = log.find("RConsole command received: get_plugins\\n.");
    const size_t third = log.find("RConsole command received: info\\n.");
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << log;
    ASSERT_NE(third, std::string::npos) << log;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(hlx::test::occurrences(log, "RConsole command received"), 3u) << log;
}

TEST_F(PloverctlKestreld, EmptyLinesFromAPipeSendNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    const CRun result = ctl({"-p="}, "info\n\n\n");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string log = logAfter(1);
    // A request of its own would arrive before the session closes.
    ASSERT_TRUE(daemon().waitForLog("Disconnect from ", 10s)) << log;
    EXPECT_EQ(hlx::test::occurrences(daemon().log(), "RConsole command received"), 1u) << daemon().log();
}

TEST_F(PloverctlKestreld, AnUnknownCommandAmongThreeEndsWithCodeOne) {
    ASSERT_NO_FATAL_FAILURE(start());
    const CRun result = ctl({"-p=", "-e", "info", "-e", "bogus", "-e", "fd_count"});
    EXPECT_EQ(result.status, 1);
    const size_t refused = result.out.find("code=nak\nmessage=Unrecognized command.\n\n");
    ASSERT_NE(refused, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("count=", refused), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
}

TEST_F(PloverctlKestreld, ExitEndsWithCodeZero) {
    ASSERT_NO_FATAL_FAILURE(start());
    const CRun result = ctl({"-p=", "-e", "exit"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

TEST_F(PloverctlKestreld, AStoppedDaemonIsSeenAtTheNextRequest) {
    ASSERT_NO_FATAL_FAILURE(start());
    ploverctl::test::CRunning client(ploverctl::test::kestrelctl(), {"--server", server(), "-p="});
    client.write("info\n\n");
    ASSERT_TRUE(client.waitForOutput("code=ack\n\n", 10s));
    daemon().signal(SIGTERM);
    EXPECT_EQ(daemon().waitExit(20s), 0) << daemon().log();
    client.write("fd_count\n\n");
    const CRun result = client.finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Connection closed by server\n");
}

TEST_F(PloverctlKestreld, DisableEncryptionThenInfo) {
    ASSERT_NO_FATAL_FAILURE(start());
    const CRun result = ctl({"-p=", "-e", "disable_encryption", "-e", "info"});
    EXPECT_EQ(result.status, 0) << result.err;
    const size_t first = result.out.find("code=ack\n\n");
    ASSERT_NE(first, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("name=", first), std::string::npos) << result.out;
    EXPECT_EQ(hlx::test::occurrences(result.out, "code=ack\n\n"), 2u) << result.out;
}

TEST_F(PloverctlKestreld, ThePromptOnATerminal) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(ctl({"-p=", "-e", "admin_password=secret1234"}).status, 0);
    ploverctl::test::CTerminalRun terminal(ploverctl::test::kestrelctl(), {"--server", server(), "-e", "info"});
    const tcflag_t before = terminal.localModes();
    ASSERT_TRUE(terminal.waitForOutput("password:", 10s)) << terminal.output();
    EXPECT_FALSE(terminal.localModes() & ECHO);
    terminal.type("secret1\n");
    EXPECT_EQ(terminal.wait(), 0) << terminal.output();
    EXPECT_NE(terminal.output().find("code=ack"), std::string::npos) << terminal.output();
    EXPECT_EQ(terminal.output().find("secret1"), std::string::npos) << terminal.output();
    EXPECT_EQ(terminal.localModes(), before);
}

TEST_F(PloverctlKestreld, OverIPv6) {
    if (!hlx::test::haveIPv6Loopback())
        GTEST_SKIP() << "no ::1 here";
    ASSERT_NO_FATAL_FAILURE(start(true, true));
    const CRun result = ploverctl::test::run(ploverctl::test::program(),
                                             {"--server", "[::1]:" + std::to_string(m_port), "-p=", "-e", "info"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("code=ack\n\n"), std::string::npos) << result.out;
    EXPECT_TRUE(daemon().waitForLog("Connect from [::1]:", 10s)) << daemon().log();
}
