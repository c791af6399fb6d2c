#include "CCommandReader.h"
#include "CPloverctlOptions.h"
#include "ploverctl_run.h"
#include "test_support/CFakeConsoleServer.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using hlx::test::CFakeConsoleServer;
using ploverctl::test::CRun;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

using Settings = CFakeConsoleServer::CSettings;
using Reply = CFakeConsoleServer::CReply;

// Under a name of no product the program asks the query port of --port.
std::string anyName() {
    return ploverctl::test::programNamed("consolectl");
}

// The program under that name against the fake console, with the blank password.
CRun against(const CFakeConsoleServer& server, std::vector<std::string> arguments, const std::string& input = "") {
    arguments.insert(arguments.begin(), {"--port", std::to_string(server.udpPort()), "--pass="});
    return ploverctl::test::run(anyName(), arguments, input);
}

std::string banner() {
    return Settings().banner + "\n\n";
}

std::string ack(const std::string& message) {
    return "code=ack\nmessage=" + message + "\n\n";
}

Settings clearServer() {
    Settings settings;
    settings.secure = false;
    return settings;
}

// A nak for "bogus", a close without reply for "crash", else the fake's ack.
Settings strictServer(Settings settings = Settings()) {
    settings.replier = [](const std::string& request) {
        if (request == "bogus")
            return Reply{"code=nak\nmessage=Unrecognized command.\n\n"};
        Reply reply{request == "crash" ? "" : ack(request)};
        reply.close = request == "crash";
        return reply;
    };
    return settings;
}

std::vector<std::string> terminated(const std::vector<std::string>& requests) {
    std::vector<std::string> result;
    for (const std::string& request : requests)
        result.push_back(request + "\n\n");
    return result;
}

} // namespace

// The product gives the defaults; a port or time-out on the command line is kept under every name.
TEST(PloverctlProducts, TheProgramsNameChoosesPortTitleAndTimeOut) {
    struct Case {
        std::string program;
        std::string port;
        std::string title;
        std::string timeout;
    };
    const std::vector<Case> cases{
        {"kestrelctl", "69", "HL TFTP", ""},
        {"KESTRELCTL.EXE", "69", "HL TFTP", ""},
        {"/usr/local/bin/wrenctl", "37", "HL TOD", ""},
        {"C:\\tools\\PloverCtl.exe", "67", "HL DHCP", ""},
        {"./ploverctl", "67", "HL DHCP", ""},
        {"finchctl", "514", "HL Syslog", "600"},
        {"bin/FinchCtl.Exe", "514", "HL Syslog", "600"},
        {"consolectl", "", "", ""},
        {"kestrelctl.exe.old", "", "", ""},
        {"kestrelctl/", "", "", ""},
    };
    const auto parsed = [](std::vector<std::string> words, const std::string& program) {
        auto options = std::make_unique<CPloverctlOptions>();
        words.insert(words.begin(), "prog");
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        options->parse(static_cast<int>(argv.size()), argv.data());
        options->applyProductDefaults(program);
        return options;
    };
    for (const Case& c : cases) {
        const auto given = parsed({"--port", "1234", "--timeout", "5"}, c.program);
        EXPECT_EQ(given->get(CPloverctlOptions::kPort), "1234") << c.program;
        EXPECT_EQ(given->title(), c.title) << c.program;
        EXPECT_EQ(given->get(CPloverctlOptions::kTimeout), "5") << c.program;
        EXPECT_EQ(given->queryPort(), 1234);
        EXPECT_EQ(given->timeoutSeconds(), 5u);

        // Left out, or given empty: the product's, else the options' defaults.
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{}, std::vector<std::string>{"--port=", "--timeout="}}) {
            const auto absent = parsed(words, c.program);
            EXPECT_EQ(absent->queryPort(), c.port.empty() ? 67 : std::stoi(c.port)) << c.program;
            EXPECT_EQ(absent->timeoutSeconds(), c.timeout.empty() ? 3u : static_cast<uint32_t>(std::stoi(c.timeout)))
                << c.program;
            EXPECT_EQ(absent->title(), c.title) << c.program;
        }
    }
    CPloverctlOptions defaults;
    defaults.applyProductDefaults("other");
    EXPECT_EQ(defaults.queryPort(), 67);
    EXPECT_EQ(defaults.timeoutSeconds(), 3u);
    EXPECT_EQ(defaults.server(), "127.0.0.1");
}

TEST(PloverctlOptions, TheUsageText) {
    const std::string options =
        "--direct, -d        Skip querying the server and connect directly to the TCP listener\n"
        "--execute, -e       A command to be executed                          \n"
        "--file, -f          Read commands from input file                     \n"
        "--help, -h          Show help information                             \n"
        "--noheader          When defined, does not print the server's login header\n"
        "--pass, -p          The password to use for login                     \n"
        "--port              Use a non-standard port for querying the server   \n"
        "--server            The server to connect to                          \n"
        "--timeout, -t       The timeout value for connecting to the service   \n"
        "--user, -u          The user name to use for login                    \n";
    const auto usage = [&options](const std::string& title) {
        return "Command line utility for the " + title +
               " server, version 3.2 build sha ec13125\n\n"
               "Use this program to communicate with a " +
               title +
               " server.\n\n"
               "Command line arguments:\n" +
               options +
               "\n"
               "This program can be run interactively or in batch mode using stdin/stdout.\n\n"
               "Press [ENTER] on a new line to send the command sequence when running in interactive mode.\n\n"
               "Refer to the server's documentation for a list of commands recognized by " +
               title + ".\n\n";
    };
    const CRun tftp = ploverctl::test::run(ploverctl::test::kestrelctl(), {"--help"});
    EXPECT_EQ(tftp.status, 0);
    EXPECT_EQ(tftp.out, usage("HL TFTP"));
    EXPECT_EQ(tftp.err, "");
    const CRun unknown = ploverctl::test::run(anyName(), {"-h", "--port", "x"});
    EXPECT_EQ(unknown.status, 0);
    EXPECT_EQ(unknown.out, usage(""));
    EXPECT_EQ(ploverctl::test::run(ploverctl::test::program(), {"--help"}).out, usage("HL DHCP"));
}

TEST(PloverctlOptions, ParseFailuresEndWithCodeOne) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::vector<Case> cases{
        {{"-t", "5", "host"}, "Error parsing command line arguments. (Unrecognized parameter 'host'.)\n"},
        {{"--server", "10.0.0.1", "host"}, "Error parsing command line arguments. (Unrecognized parameter 'host'.)\n"},
        {{"--server"}, "Error parsing command line arguments. (Missing argument for parameter '--server'.)\n"},
        {{"--noheader=1"},
         "Error parsing command line arguments. (Parameter '--noheader' does not accept arguments.)\n"},
        {{"--bogus", "x", "y"}, "Error parsing command line arguments. (Unrecognized parameter 'x'.)\n"},
    };
    for (const Case& c : cases) {
        const CRun result = ploverctl::test::run(anyName(), c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments.front();
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

TEST(PloverctlOptions, NumbersThatAreNoNumbersOfTheirWidthFail) {
    const std::vector<std::vector<std::string>> cases{
        {"--port", "70000"}, {"--port", "x"}, {"--port", "-1"}, {"--timeout", "abc"}, {"-t", "-3"}};
    for (const auto& arguments : cases) {
        const CRun result = ploverctl::test::run(anyName(), arguments);
        EXPECT_EQ(result.status, 1) << arguments[1];
        EXPECT_EQ(result.err.rfind("Cannot deserialize number ", 0), 0u) << result.err;
    }
}

TEST(PloverctlOptions, ServerExecuteAndItsEscapes) {
    CFakeConsoleServer server;
    // An empty server value means the default, 127.0.0.1.
    const CRun empty = against(server, {"--server=", "-e", "first", "--execute", "second", "-e", "two\\nlines"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.err, "");
    EXPECT_EQ(empty.out, banner() + ack("first") + ack("second") + ack("two"));
    EXPECT_EQ(server.requests(), terminated({"first", "second", "two\nlines"}));

    // The first free word is the server.
    const CRun positional = against(server, {"127.0.0.1", "-e", "third"});
    EXPECT_EQ(positional.status, 0) << positional.err;
    EXPECT_EQ(server.requests().back(), "third\n\n");
    EXPECT_EQ(server.queries(), 2u);
}

TEST(PloverctlOptions, APortInTheServerTextIsAsked) {
    CFakeConsoleServer server;
    const CRun result =
        ploverctl::test::run(ploverctl::test::kestrelctl(), {"--server", server.queryText(), "-p=", "-e", "x"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, banner() + ack("x"));

    // The server text's port is the more specific: it wins over --port.
    const CRun both =
        ploverctl::test::run(ploverctl::test::kestrelctl(), {"--port", std::to_string(ploverctl::test::silentPort()),
                                                             "--server", server.queryText(), "-p=", "-e", "y"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, banner() + ack("y"));
}

// Under a product's name, as under any other, --port is the UDP port asked.
TEST(PloverctlOptions, APortOptionIsAskedUnderEveryName) {
    for (const std::string& program :
         {ploverctl::test::kestrelctl(), ploverctl::test::program(), ploverctl::test::programNamed("finchctl")}) {
        CFakeConsoleServer server;
        const CRun result = ploverctl::test::run(
            program, {"--server", "127.0.0.1", "--port", std::to_string(server.udpPort()), "-p=", "-e", "x"});
        EXPECT_EQ(result.status, 0) << program << ": " << result.err;
        EXPECT_EQ(result.out, banner() + ack("x")) << program;
        EXPECT_EQ(server.queries(), 1u) << program;
    }
}

TEST(PloverctlOptions, NoheaderLeavesTheBannerOut) {
    CFakeConsoleServer server;
    const CRun result = against(server, {"--noheader", "-e", "x"});
    EXPECT_EQ(result.out, ack("x"));
}

TEST(PloverctlOptions, DirectSkipsTheQueryAndLogsInEnciphered) {
    Settings settings;
    settings.password = "secret1";
    CFakeConsoleServer server(settings);
    const CRun result = ploverctl::test::run(anyName(), {"--direct", server.consoleText(), "-p", "secret1", "-e", "x"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, banner() + ack("x"));
    EXPECT_EQ(server.queries(), 0u);
}

// The reason stays as it is; the line after it says where the client asked.
TEST(PloverctlConnect, NoAnswerAtTheQueryPort) {
    const std::string silent = std::to_string(ploverctl::test::silentPort());
    const std::string server = "127.0.0.1:" + silent;
    const std::string asked = "Asked 127.0.0.1, UDP port " + silent + ".\n";
    const CRun tftp =
        ploverctl::test::run(ploverctl::test::kestrelctl(), {"--server", server, "-t", "1", "-e", "info"});
    EXPECT_EQ(tftp.status, 1);
    EXPECT_EQ(tftp.err, "Cannot connect. (The HL TFTP service is not running on the remote server.)\n" + asked);
    EXPECT_EQ(tftp.out, "");
    const CRun unknown = ploverctl::test::run(anyName(), {"--server", server, "-t", "1"});
    EXPECT_EQ(unknown.err, "Cannot connect. (The  service is not running on the remote server.)\n" + asked);
    const CRun port = ploverctl::test::run(ploverctl::test::kestrelctl(),
                                           {"--server", "127.0.0.1", "--port", silent, "-t", "1", "-e", "info"});
    EXPECT_EQ(port.status, 1);
    EXPECT_EQ(port.err, "Cannot connect. (The HL TFTP service is not running on the remote server.)\n" + asked);
}

TEST(PloverctlConnect, ThePassword) {
    Settings settings;
    settings.password = "secret1234";
    CFakeConsoleServer server(settings);
    const std::string port = std::to_string(server.udpPort());

    // Only its first seven characters count.
    const CRun given = ploverctl::test::run(anyName(), {"--port", port, "-p", "secret1", "-e", "x"});
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.out.find("password:"), std::string::npos);

    const CRun wrong = ploverctl::test::run(anyName(), {"--port", port, "-p", "nope", "-e", "x"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "Failed to login to remote server. (The password is incorrect.)\n");

    // Without one, the first line of standard input is the password, and the rest the requests.
    const CRun asked = ploverctl::test::run(anyName(), {"--port", port}, "secret1\nx\n\ny\n");
    EXPECT_EQ(asked.status, 0) << asked.err;
    EXPECT_EQ(asked.out, "password:\n" + banner() + ack("x") + ack("y"));

    // The blank password given asks too.
    const CRun blank = ploverctl::test::run(anyName(), {"--port", port, "-p", " ", "-e", "x"}, "secret1\n");
    EXPECT_EQ(blank.status, 0) << blank.err;
    EXPECT_EQ(blank.out.rfind("password:\n", 0), 0u);
    EXPECT_EQ(server.refusedLogins(), 1u);
}

TEST(PloverctlConnect, TheUserNameGoesIntoTheLoginBlock) {
    CFakeConsoleServer server;
    const CRun result = against(server, {"-u", "bob", "-e", "x"});
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(server.responses().size(), 1u);
    EXPECT_EQ(server.responses().front().substr(0, 3), "bob");
}

TEST(PloverctlConnect, InClearModeNoPasswordIsAsked) {
    CFakeConsoleServer server(clearServer());
    const CRun result = ploverctl::test::run(anyName(), {"--port", std::to_string(server.udpPort())}, "x\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, banner() + ack("x"));
    EXPECT_TRUE(server.responses().empty());
}

TEST(PloverctlRequests, StandardInputSendsBlocksAndNoEmptyRequests) {
    struct Case {
        std::string input;
        std::vector<std::string> requests;
    };
    const std::vector<Case> cases{
        {"info\n\n\n", {"info"}},
        {"a\n-\nb\n", {"a", "b"}},
        {"a\nb\n\n\n\nc", {"a\nb", "c"}},
        {"# comment\n; comment\n  # not a comment\n\n", {"  # not a comment"}},
        {"\n\n-\n", {}},
        {"x\r\n\r\ny\r\n", {"x", "y"}},
        {"a\rb\r\r\n-\r\nlast\r", {"a\rb\r", "last\r"}},
    };
    for (const Case& c : cases) {
        CFakeConsoleServer server;
        const CRun result = against(server, {}, c.input);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(server.requests(), terminated(c.requests)) << c.input;
    }
}

TEST(PloverctlRequests, AFileSendsItsBlocksInOrder) {
    const hlx::test::CTempDir folder;
    const std::string file = folder.write("commands", "# a comment\n"
                                                      "  info\n"
                                                      "\t  # an indented comment\n"
                                                      "name=value  \n"
                                                      "\n"
                                                      "\n"
                                                      "   \n"
                                                      "fd_count\n"
                                                      "  -\n"
                                                      "-\n"
                                                      "last");
    CFakeConsoleServer server;
    const CRun result = against(server, {"--file", file}, "ignored\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(server.requests(), terminated({"info\nname=value  ", "fd_count", "last"}));

    // With -e the file is opened but not read.
    const CRun execute = against(server, {"-f", file, "-e", "only"});
    EXPECT_EQ(execute.status, 0);
    EXPECT_EQ(server.requests().back(), "only\n\n");
}

// Nothing of a request holding a NUL byte is sent, from any source; what came before it was.
TEST(PloverctlRequests, ARequestHoldingANulByteEndsTheRunUnsent) {
    const hlx::test::CTempDir folder;
    const std::string file = folder.write("commands", "first\n\nname=a\0b\n\nafter\n"s);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
    };
    const std::vector<Case> cases{
        {"an -e escape", {"-e", "first", "-e", "ia\\nname=esc-nul\\x00tail", "-e", "after"}, ""},
        {"a file", {"--file", file}, ""},
        {"standard input", {}, "first\n\nname=a\0b\n\nafter\n"s},
    };
    for (const Case& c : cases) {
        CFakeConsoleServer server;
        const CRun result = against(server, c.arguments, c.input);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, "A request may not hold a NUL byte.\n") << c.name;
        EXPECT_EQ(server.requests(), terminated({"first"})) << c.name;
    }
}

TEST(PloverctlRequests, AFileThatCannotBeOpened) {
    CFakeConsoleServer server;
    const CRun result = against(server, {"--file", "/nonexistent/commands"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Cannot open input file '/nonexistent/commands'. (No such file or directory).\n");
    EXPECT_EQ(server.connections(), 0u);
}

TEST(PloverctlRequests, ExitCodes) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::vector<std::string> requests;
        std::string err;
    };
    const std::string closed = "Connection closed by server\n";
    const std::vector<Case> cases{
        {"all answered", {"-e", "a", "-e", "b"}, "", 0, {"a", "b"}, ""},
        {"a nak among three", {"-e", "a", "-e", "bogus", "-e", "c"}, "", 1, {"a", "bogus", "c"}, ""},
        {"exit", {"-e", "exit"}, "", 0, {"exit"}, ""},
        {"bye, then nothing more", {"-e", "bye", "-e", "after"}, "", 0, {"bye"}, ""},
        {"closed during a request", {"-e", "crash", "-e", "after"}, "", 1, {"crash"}, closed},
        {"a nak from standard input", {}, "bogus\n\nb\n", 1, {"bogus", "b"}, ""},
        {"quit from standard input", {}, "a\n\nquit\n\nb\n", 0, {"a", "quit"}, ""},
        {"closed, from standard input", {}, "crash\n\nb\n", 1, {"crash"}, closed},
    };
    for (const Case& c : cases) {
        CFakeConsoleServer server(strictServer());
        const CRun result = against(server, c.arguments, c.input);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(server.requests(), terminated(c.requests)) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
    }
}

TEST(PloverctlRequests, TheServerGoingAwayIsSeenAtTheNextRequest) {
    auto server = std::make_unique<CFakeConsoleServer>(clearServer());
    ploverctl::test::CRunning program(anyName(), {"--port", std::to_string(server->udpPort())});
    program.write("first\n\n");
    ASSERT_TRUE(program.waitForOutput(ack("first"), 10s));
    server.reset();
    program.write("second\n\n");
    const CRun result = program.finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Connection closed by server\n");
}

TEST(PloverctlRequests, DisableEncryptionThenClear) {
    CFakeConsoleServer server;
    const CRun result = against(server, {"-e", "disable_encryption", "-e", "info"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, banner() + ack("disable_encryption") + ack("info"));
    EXPECT_EQ(server.stream().substr(24), "info\n\n");
}

TEST(PloverctlTerminal, ThePromptDoesNotEchoAndTheTerminalComesBack) {
    Settings settings;
    settings.password = "secret1";
    CFakeConsoleServer server(settings);
    ploverctl::test::CTerminalRun terminal(anyName(), {"--port", std::to_string(server.udpPort())});
    const tcflag_t before = terminal.localModes();
    ASSERT_TRUE(before & ECHO);
    ASSERT_TRUE(terminal.waitForOutput("password:", 10s)) << terminal.output();
    EXPECT_FALSE(terminal.localModes() & ECHO);
    terminal.type("secret1\n");
    ASSERT_TRUE(terminal.waitForOutput("Use <exit> to disconnect.", 10s)) << terminal.output();
    EXPECT_EQ(terminal.localModes(), before);
    // At a terminal an empty line alone repeats the last request.
    terminal.type("x\n\n");
    ASSERT_TRUE(terminal.waitForOutput("message=x", 10s)) << terminal.output();
    terminal.type("\n");
    terminal.type("exit\n\n");
    EXPECT_EQ(terminal.wait(), 0) << terminal.output();
    EXPECT_EQ(terminal.output().find("secret1"), std::string::npos) << terminal.output();
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"x\n\n", "\n", "exit\n\n"}));
}

TEST(PloverctlTerminal, ASignalAtThePromptRestoresTheTerminal) {
    for (const int number : {SIGINT, SIGTERM}) {
        CFakeConsoleServer server;
        ploverctl::test::CTerminalRun terminal(anyName(), {"--port", std::to_string(server.udpPort())});
        const tcflag_t before = terminal.localModes();
        ASSERT_TRUE(terminal.waitForOutput("password:", 10s)) << terminal.output();
        terminal.signal(number);
        EXPECT_EQ(terminal.wait(), 128 + number);
        EXPECT_EQ(terminal.localModes(), before) << number;
    }
}

TEST(PloverctlCommandReader, BlocksOfAFileAndOfStandardInput) {
    struct Case {
        CCommandReader::source_t source;
        std::string input;
        std::vector<std::string> blocks;
    };
    const std::vector<Case> cases{
        {CCommandReader::kFile, "\n\n  a\n\t b \n-\n#x\n;y\n", {"a\nb \n", ";y\n"}},
        {CCommandReader::kPipe, "\n\n  a\n\t b \n-\n#x\n;y\n", {"  a\n\t b \n"}},
        {CCommandReader::kTerminal, "\na\n\n-\n", {"", "a\n", ""}},
        {CCommandReader::kTerminal, "a", {"a\n"}},
        {CCommandReader::kFile, "a\r\n b=c\r\n\r\n#x\r\nd\r", {"a\nb=c\n", "d\r\n"}},
        {CCommandReader::kTerminal, "a\r\n\r\n", {"a\n"}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        CCommandReader reader(in, c.source);
        std::vector<std::string> blocks;
        std::string block;
        while (reader.next(block))
            blocks.push_back(block);
        EXPECT_EQ(blocks, c.blocks) << c.input;
        EXPECT_FALSE(reader.next(block));
    }
}
