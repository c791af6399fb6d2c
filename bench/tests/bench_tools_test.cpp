/*
 * Runs the tftp-load program against three kinds of server and judges it by exit status, summary
 * fields and error texts. The servers are a tftp-null process, a set of sockets that the test
 * itself plays, and a kestreld daemon. The tests start the tool through runLoad, whose CLoadResult
 * then looks up single fields of the output. In the protocol tests the tool runs on a second
 * thread while the script receives and sends on the test's own thread; the script has to receive
 * the request first, because that is how it learns the address it answers to.
 */
#include "kestreld_process.h"
#include "test_support/hlx_test.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using hlx::test::readFile;
using kestreld::test::CServedRoot;
using kestreld::test::freeUdpPort;
using kestreld::test::runCommand;
using kestreld::test::testBytes;
using namespace std::chrono_literals;

// Tests a port by trying to bind it, and gives it up again at once. Any bind error other than
// EADDRINUSE counts as "not taken".
bool portTaken(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = hlx::test::loopbackAddress(port);
    // errno is read before close, which may overwrite it.
    const bool taken =
        ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    ::close(s);
    return taken;
}

// tftp-null serving one file on a free port, stopped with SIGTERM at the end.
class CNullServer {
public:
    explicit CNullServer(const std::string& content) : m_port(freeUdpPort()) {
        const std::string file = m_folder.write("served.bin", content);
        const std::string listen = "127.0.0.1:" + std::to_string(m_port);
        std::vector<std::string> words{TFTP_NULL, "--listen", listen, "--file", file};
        // These pointers refer into the strings of words, so words must not change any more and
        // must live until the spawn; the null pointer ends the list.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number and not -1. A throw here leaves the destructor
        // unrun, so kill is not called for a process that was not started.
        if (::posix_spawn(&m_pid, TFTP_NULL, nullptr, nullptr, argv.data(), nullptr) != 0)
            throw std::runtime_error("cannot start tftp-null");
        // The server is ready once its port is taken, so polling the port replaces a fixed sleep.
        // After 5 s the constructor returns all the same, and the test's own transfers then show
        // the failure.
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (!portTaken(m_port) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
    }
    // waitpid comes before the members are destroyed, so the served file's folder outlives the
    // process. tftp-null has to turn SIGTERM into a normal exit with 0; death by the signal itself
    // fails the test.
    ~CNullServer() {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "tftp-null status " << status;
    }
    // A copy would signal and wait for the same process a second time.
    CNullServer(const CNullServer&) = delete;
    CNullServer& operator=(const CNullServer&) = delete;

    uint16_t port() const { return m_port; }

private:
    hlx::test::CTempDir m_folder;
    uint16_t m_port;
    pid_t m_pid = -1;
};

struct CLoadResult {
    int status;
    std::string output;

    // The value of "key=" in the summary line.
    std::string field(const std::string& key) const {
        const std::string lead = key + "=";
        // A hit counts only at the start of a word. In "xok=1 ok=2" the key "ok" is first found at
        // 1, behind an 'x', so the search goes on to 6 and the value is "2".
        size_t at = output.find(lead);
        while (at != std::string::npos && at > 0 && output[at - 1] != ' ' && output[at - 1] != '\n')
            at = output.find(lead, at + 1);
        if (at == std::string::npos)
            return "<none>";
        const size_t begin = at + lead.size();
        // When no space or newline follows, the length becomes a huge number and substr stops at
        // the end of the output.
        return output.substr(begin, output.find_first_of(" \n", begin) - begin);
    }
};

// The limit only ends a run that hangs: 66 000 lock-step round trips wait on the scheduler more than on
// the CPU, and take over 20 s on two busy cores.
CLoadResult runLoad(uint16_t port, const std::string& arguments) {
    const auto result =
        runCommand(std::string(TFTP_LOAD) + " --server 127.0.0.1:" + std::to_string(port) + " " + arguments,
                   60 * hlx::test::kSlowdown);
    return {result.status, result.output};
}

// GoogleTest builds a new fixture object for each test, so each test has a folder of its own.
class CBenchFolder : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content) { return m_folder.write(name, content); }

private:
    hlx::test::CTempDir m_folder;
};

using CBenchNull = CBenchFolder;

TEST_F(CBenchNull, DownloadsAreVerifiedWithAndWithoutOptions) {
    const std::string content = testBytes(100000, 1);
    CNullServer server(content);
    const std::string expect = write("expect.bin", content);
    // The sizes end the 100 000 bytes in different ways: 512 gives 195 full blocks and 160 bytes,
    // 1468 gives 68 and 176 bytes, 100 divides evenly and needs an empty last block, and 65464
    // gives one full block and 34 536 bytes.
    for (const std::string options : {"", "--blksize 1468 --tsize", "--blksize 100", "--blksize 65464"}) {
        const auto run =
            runLoad(server.port(), "--get any --expect " + expect + " --count 20 --concurrency 7 " + options);
        EXPECT_EQ(run.status, 0) << options << ": " << run.output;
        EXPECT_EQ(run.field("ok"), "20") << options << ": " << run.output;
        EXPECT_EQ(run.field("failures"), "0") << options << ": " << run.output;
    }
}

TEST_F(CBenchNull, AFileThatDiffersFromTheExpectedOneIsAFailure) {
    const std::string content = testBytes(5000, 2);
    CNullServer server(content);
    std::string changed = content;
    // Flipping one bit makes the byte differ whatever testBytes put there.
    changed[3000] = static_cast<char>(changed[3000] ^ 1);
    // The first three cases fail on the data: a changed byte, an expected file that ends inside
    // block 8 (bytes 3584 to 4095), and one that is a byte too long. The last repeats the long
    // file with --tsize, where the size in the OACK already gives the difference away.
    const struct {
        std::string expected;
        std::string options;
        std::string reason;
    } cases[] = {
        {changed, "", "byte 3000 differs"},
        {content.substr(0, 4000), "", "goes past the expected 4000 bytes"},
        {content + "x", "", "ended after 5000 bytes of the expected 5001"},
        {content + "x", "--tsize", "OACK tsize 5000 differs"},
    };
    for (const auto& c : cases) {
        const std::string expect = write("expect.bin", c.expected);
        const auto run = runLoad(server.port(), "--get any --expect " + expect + " --count 3 " + c.options);
        EXPECT_NE(run.status, 0) << c.reason << ": " << run.output;
        EXPECT_EQ(run.field("failures"), "3") << c.reason << ": " << run.output;
        EXPECT_EQ(run.field("ok"), "0") << c.reason << ": " << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
    }
}

TEST(CBenchLoad, AServerThatDoesNotAnswerFailsAfterTheRetries) {
    // Nothing listens on the port. Two transfers with three repeats each make the 6 retransmits
    // expected below, and 20 ms between them keeps the test short.
    const auto run = runLoad(freeUdpPort(), "--get any --expect /dev/null --retry-ms 20 --retries 3 --count 2");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.field("failures"), "2") << run.output;
    EXPECT_EQ(run.field("retransmits"), "6") << run.output;
    EXPECT_NE(run.output.find("no answer after 3 retransmits"), std::string::npos) << run.output;
}

// A server played by the test datagram by datagram: the request port, the transfer port and a stranger.
class CScriptedServer {
public:
    CScriptedServer() : request(_bound()), transfer(_bound()), stranger(_bound()) {}
    ~CScriptedServer() {
        for (int fd : {request, transfer, stranger})
            ::close(fd);
    }
    CScriptedServer(const CScriptedServer&) = delete;
    CScriptedServer& operator=(const CScriptedServer&) = delete;

    // The sockets are bound to port 0, so the number that the kernel chose has to be asked for.
    uint16_t port() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(request, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    // The next datagram at the socket, or "<none>"; the sender becomes the client.
    std::string receive(int fd, int milliseconds = 3000) {
        pollfd wait{fd, POLLIN, 0};
        // A timeout returns before recvfrom, so client keeps the last sender and the script can go
        // on sending to it.
        if (::poll(&wait, 1, milliseconds) != 1)
            return "<none>";
        // Larger than any UDP payload over IPv4, so no datagram is cut off.
        char buffer[70000];
        socklen_t length = sizeof client;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&client), &length);
        return std::string(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
    }
    // The client's first request: the wait covers the start of the load tool, which takes seconds on
    // busy cores under the sanitizers.
    std::string receiveRequest() { return receive(request, 10000 * hlx::test::kSlowdown); }
    void send(int fd, const std::string& packet) {
        ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&client), sizeof client);
    }

    // Three sockets mean three source ports. The client is told only the request port; the port
    // that first answers it properly becomes its peer for the transfer, and the stranger then
    // sends from a port that does not belong.
    const int request;
    const int transfer;
    const int stranger;
    // The destination of every send. It is all zero until the first receive.
    sockaddr_in client{};

private:
    // Static because the const members are initialized from it; port 0 gives each socket a free
    // port of its own.
    static int _bound() {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = hlx::test::loopbackAddress(0);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        return fd;
    }
};

// High byte first, as TFTP sends its numbers: 258 becomes the bytes 1 and 2, and 0 becomes two NUL
// bytes that stay in the string.
std::string word(uint16_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value)};
}
// DATA has opcode 3. The payload carries no length of its own; a payload shorter than the block
// size ends the transfer.
std::string data(uint16_t block, const std::string& payload) {
    return word(3) + word(block) + payload;
}
// ACK has opcode 4. Block 0 accepts an upload request or, from a downloading client, an OACK.
std::string ack(uint16_t block) {
    return word(4) + word(block);
}
// OACK has opcode 6; the options must already be packed by texts.
std::string oack(const std::string& options) {
    return word(6) + options;
}
// "key=value,key=value" as NUL-terminated texts.
std::string texts(const std::string& list) {
    // "f.bin,octet" becomes 12 bytes, both words with their NUL. A value cannot itself contain '='
    // or ','.
    std::string packed = list;
    std::replace(packed.begin(), packed.end(), '=', '\0');
    std::replace(packed.begin(), packed.end(), ',', '\0');
    return packed + '\0';
}

class CBenchProtocol : public CBenchFolder {
protected:
    // Runs tftp-load against the scripted server while the script plays.
    template <class F>
    CLoadResult play(const std::string& arguments, F script) {
        // The thread writes result and the test reads it after join, so no lock is needed. The
        // retry time of 5000 ms is longer than the 3000 ms that receive waits by default, which
        // keeps the tool's repeats out of the script's steps. The script must not throw, since
        // destroying a thread that is not joined ends the program.
        CLoadResult result{};
        std::thread load([&] { result = runLoad(server.port(), arguments + " --retry-ms 5000"); });
        script();
        load.join();
        return result;
    }
    CScriptedServer server;
};

TEST_F(CBenchProtocol, ADownloadReacknowledgesRepeatsAndRefusesStrangers) {
    const std::string content = testBytes(700, 5);
    const std::string expect = write("expect.bin", content);
    const auto run = play("--get f.bin --expect " + expect, [&] {
        EXPECT_EQ(server.receiveRequest(), word(1) + texts("f.bin,octet"));
        // What cannot open a download does not take the transfer's port.
        server.send(server.stranger, data(2, content.substr(512)));
        // 700 bytes are one full block of 512 and a last one of 188.
        server.send(server.transfer, data(1, content.substr(0, 512)));
        EXPECT_EQ(server.receive(server.transfer), ack(1));
        // The same block again, as if ACK 1 had been lost: the client must acknowledge it again
        // without storing it twice.
        server.send(server.transfer, data(1, content.substr(0, 512)));
        EXPECT_EQ(server.receive(server.transfer), ack(1));
        // Block 2 with the right content but from the wrong port. A client that did not compare
        // ports would take it and finish; this one must answer the stranger with ERROR 5, unknown
        // transfer ID, and keep its transfer open.
        server.send(server.stranger, data(2, content.substr(512)));
        EXPECT_EQ(server.receive(server.stranger).substr(0, 4), word(5) + word(5));
        server.send(server.transfer, data(2, content.substr(512)));
        EXPECT_EQ(server.receive(server.transfer), ack(2));
    });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.field("ok"), "1") << run.output;
    // The repeated ACK 1 answers a repeated block and does not count as a retransmit.
    EXPECT_EQ(run.field("retransmits"), "0") << run.output;
}

TEST_F(CBenchProtocol, ADownloadUsesTheBlockSizeOfTheOack) {
    const std::string content = testBytes(1500, 6);
    const std::string expect = write("expect.bin", content);
    const auto run = play("--get f.bin --blksize 1024 --tsize --timeout-option 3 --expect " + expect, [&] {
        EXPECT_EQ(server.receiveRequest(), word(1) + texts("f.bin,octet,blksize=1024,tsize=0,timeout=3"));
        // The server lowers the block size from 1024 to 1000, so the 1500 bytes travel as 1000 and
        // 500. A client that kept 1024 would take the first block for the last.
        const std::string answer = oack(texts("blksize=1000,tsize=1500,timeout=3"));
        server.send(server.transfer, answer);
        EXPECT_EQ(server.receive(server.transfer), ack(0));
        // The ACK 0 counts as lost: the OACK comes again.
        server.send(server.transfer, answer);
        EXPECT_EQ(server.receive(server.transfer), ack(0));
        server.send(server.transfer, data(1, content.substr(0, 1000)));
        EXPECT_EQ(server.receive(server.transfer), ack(1));
        server.send(server.transfer, data(2, content.substr(1000)));
        EXPECT_EQ(server.receive(server.transfer), ack(2));
    });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.field("ok"), "1") << run.output;
}

TEST_F(CBenchProtocol, AnOackThatBreaksTheRequestIsRefused) {
    const std::string expect = write("expect.bin", testBytes(100, 7));
    // In turn: a block size above the one asked for, one below the option's minimum of 8 next to a
    // correct tsize, an option that was not asked for, and an OACK to a request without options.
    const std::pair<std::string, std::string> cases[] = {
        {"--blksize 512 --tsize", "blksize=1024"},
        {"--blksize 512 --tsize", "tsize=100,blksize=7"},
        {"--blksize 512 --tsize", "windowsize=4"},
        {"", "blksize=512"},
    };
    for (const auto& [asked, bad] : cases) {
        // bad is a structured binding, which a lambda cannot capture by reference before C++20,
        // hence the named capture. The expected answer is ERROR 8, refused option negotiation.
        const auto run = play("--get f.bin " + asked + " --expect " + expect, [&, &bad = bad] {
            server.receiveRequest();
            server.send(server.transfer, oack(texts(bad)));
            EXPECT_EQ(server.receive(server.transfer).substr(0, 4), word(5) + word(8)) << bad;
        });
        EXPECT_EQ(run.status, 1) << bad << ": " << run.output;
        EXPECT_EQ(run.field("failures"), "1") << bad << ": " << run.output;
    }
}

TEST_F(CBenchProtocol, AnUploadDoesNotAnswerARepeatedAck) {
    const std::string content = testBytes(700, 8);
    const std::string expect = write("upload.bin", content);
    const auto run = play("--put up.bin --expect " + expect, [&] {
        EXPECT_EQ(server.receiveRequest(), word(2) + texts("up.bin,octet"));
        server.send(server.transfer, ack(0));
        EXPECT_EQ(server.receive(server.transfer), data(1, content.substr(0, 512)));
        // Answering a repeated ACK with another DATA would double every later packet of the
        // transfer. The 200 ms of silence lie far below the 5000 ms retry time, so a timed repeat
        // cannot disturb the check.
        server.send(server.transfer, ack(0));
        EXPECT_EQ(server.receive(server.transfer, 200), "<none>");
        server.send(server.transfer, ack(1));
        EXPECT_EQ(server.receive(server.transfer), data(2, content.substr(512)));
        server.send(server.transfer, ack(2));
    });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.field("ok"), "1") << run.output;
}

class CBenchKestreld : public CBenchFolder {
protected:
    void SetUp() override {
        // A skip in SetUp leaves out the test body, but TearDown still runs, which is why that one
        // checks for a process first.
        if (!std::filesystem::exists(KESTREL_FILES_PLUGIN))
            GTEST_SKIP() << "the local file plug-in is not built";
        m_served.daemon.start({"--nodaemon"});
        // Waiting for the log line keeps the first request from reaching a daemon that is not
        // ready.
        ASSERT_TRUE(m_served.daemon.waitForLog("has started", 20s)) << m_served.daemon.log();
    }
    void TearDown() override {
        if (m_served.daemon.pid() <= 0)
            return;
        m_served.daemon.signal(SIGTERM);
        // Each test also requires that the daemon ends with status 0 within 20 s of SIGTERM.
        EXPECT_EQ(m_served.daemon.waitExit(20s), 0) << m_served.daemon.err();
    }
    uint16_t port() const { return m_served.port; }
    const std::string& root() const { return m_served.root; }

private:
    // The lower limit admits the 8-byte blocks of the rollover test.
    CServedRoot m_served{"tftp.min_blocksize=8\ntftp.max_blocksize=65464\n"};
};

TEST_F(CBenchKestreld, DownloadCrossesTheBlockNumberRollover) {
    // 66 000 blocks of 8 bytes: the block number wraps past 65535.
    const std::string content = testBytes(528000, 3);
    const std::string expect = write("expect.bin", content);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the tool asks for it.
    std::ofstream(root() + "/big.bin", std::ios::binary) << content;
    const auto run = runLoad(port(), "--get big.bin --expect " + expect + " --blksize 8 --tsize");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.field("ok"), "1") << run.output;
}

TEST_F(CBenchKestreld, UploadsArriveByteForByte) {
    // 3 072 bytes end on a full block at 512, so the last DATA is empty.
    for (const auto& [size, options] : {std::pair<size_t, std::string>{3072, ""}, {70001, "--blksize 1000 --tsize"}}) {
        const std::string content = testBytes(size, static_cast<uint32_t>(size));
        const std::string expect = write("upload.bin", content);
        // The size in the prefix keeps the two rounds apart, and %d becomes the transfer's number,
        // so the six uploads of a round go to six files.
        const std::string prefix = "up" + std::to_string(size) + "_";
        const auto run =
            runLoad(port(), "--put " + prefix + "%d.bin --expect " + expect + " --count 6 --concurrency 3 " + options);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.field("ok"), "6") << run.output;
        // Comparing inside EXPECT_TRUE keeps the file contents out of a failure message.
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(readFile(root() + "/" + prefix + std::to_string(i) + ".bin") == content) << prefix << i;
    }
}

TEST_F(CBenchKestreld, VanishingClientsAreCountedApart) {
    const std::string content = testBytes(100000, 4);
    const std::string expect = write("expect.bin", content);
    std::ofstream(root() + "/f.bin", std::ios::binary) << content;
    // The file needs 196 blocks at 512 bytes, so a client that leaves after two is far from the
    // end. Such transfers are neither ok nor failures, and the exit status stays 0.
    const auto run =
        runLoad(port(), "--get f.bin --expect " + expect + " --count 20 --concurrency 20 --vanish-after 2");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.field("vanished"), "20") << run.output;
    EXPECT_EQ(run.field("failures"), "0") << run.output;
}

TEST_F(CBenchKestreld, TheServersErrorIsAFailure) {
    const std::string expect = write("expect.bin", "x");
    const auto run = runLoad(port(), "--get missing.bin --expect " + expect + " --json");
    EXPECT_EQ(run.status, 1) << run.output;
    // With --json the summary has no "key=" words, so the text is searched directly; the comma
    // keeps 1 from matching 10 or more.
    EXPECT_NE(run.output.find("\"failures\":1,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("transfer 0 failed: server error 1: "), std::string::npos) << run.output;
}

} // namespace
