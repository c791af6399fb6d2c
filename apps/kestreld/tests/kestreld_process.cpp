/*
 * Starts kestreld as a child process, talks TFTP to it over loopback and reads back its output,
 * log and /proc figures, so that tests drive the real program from outside. CDaemon holds the
 * folder and the child's pid: the configuration is written first, start spawns the child,
 * waitForLog tells when it is ready, and signal followed by waitExit ends it. CTFTPClient builds
 * its packets by hand, which lets a test leave a transfer halfway. Helpers that need a shell go
 * through runCommand, which bounds the time of the run.
 */
#include "kestreld_process.h"

#include "tftp_server/CTFTPConfigNames.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestreld::test {

using hlx::test::readFile;

// Plug-ins and spec files are copied into the daemon's folder, so that what a test changes there
// stays out of the build tree. copy_file throws when a source is missing or the target exists, so
// two plug-ins with the same file name fail here.
CDaemon::CDaemon(const std::vector<std::string>& plugins) {
    namespace fs = std::filesystem;
    fs::copy_file(KESTRELD_PROGRAM, program());
    fs::permissions(program(), fs::perms::owner_all);
    m_folder.mkdir("plugins");
    for (const std::string& plugin : plugins)
        fs::copy_file(plugin, m_folder.file("plugins/" + fs::path(plugin).filename().string()));
    // The spec files that the build puts beside the program, in its database folder by default.
    for (const char* spec : {"sql_statements.spec", "sql_table_groups.spec"}) {
        const fs::path shipped = fs::path(KESTRELD_PROGRAM).parent_path() / spec;
        // A build without these files is accepted here; the daemon's folder then simply has none.
        if (fs::exists(shipped))
            fs::copy_file(shipped, m_folder.file(spec));
    }
}

// Copies nothing: an installed program has to find its plug-ins and spec files where the
// installation put them. The folder still takes the output files and whatever the test writes.
CDaemon::CDaemon(CInPlace, const std::string& program) : m_program(program) {}

CDaemon::~CDaemon() {
    // A positive pid means that waitExit has not reaped the child, as when a failed assertion left
    // the test early. Waiting after the kill leaves no zombie, and the list of keys read below can
    // no longer grow.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    // Every key that the daemon's code asked its configuration for must be one of the registry's, with
    // its reader in the readers' table, which the console's set_properties checks values with.
    const CTFTPConfigNames names;
    // start hands the daemon this path in KESTRELD_KEYS_READ; the file is taken as one key per
    // line. ADD_FAILURE does not leave the loop, so one run reports all the offending keys.
    std::istringstream keys(readFile(keysReadPath()));
    for (std::string key; std::getline(keys, key);) {
        if (!names.exists(key))
            ADD_FAILURE() << "kestreld read the configuration key '" << key << "', which the key registry does not hold";
        else if (names.readers().find(key) == nullptr)
            ADD_FAILURE() << "kestreld read the " << names.type(key) << " configuration key '" << key
                          << "', which the readers' table does not hold";
    }
}

// The log must go to logPath(), because log() and waitForLog read it there. The caller's lines
// follow the common ones.
void CDaemon::writeConfig(const std::string& lines, uint16_t port) {
    std::ostringstream text;
    text << "system.log.targets=file\n"
         << "system.log.target.file=" << logPath() << "\n"
         << "system.log.levels=error,warning,info,debug,audit\n"
         << "tftp.engine.listen_on=127.0.0.1\n"
         << "tftp.engine.port=" << port << "\n"
         << lines;
    m_folder.write("kestreld.conf", text.str());
}

// Returns as soon as the child is spawned, not when it serves; waitForLog is for that. With words
// in m_launcher the first of them is what gets executed, and m_pid is then the launcher's process.
void CDaemon::start(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = m_launcher;
    words.push_back(program());
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of words, which must therefore stay unchanged until the
    // spawn.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The child opens both files itself, and O_TRUNC empties them, so out() and err() show the
    // latest start only.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_folder.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, m_folder.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The daemon must not believe that a service manager started it.
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // A test run that is itself a systemd unit would pass these two on. The "=" belongs to the
        // match, so a variable such as NOTIFY_SOCKET_DIR would be kept.
        if (text.rfind("NOTIFY_SOCKET=", 0) != 0 && text.rfind("INVOCATION_ID=", 0) != 0)
            environment.push_back(*entry);
    }
    // A named string, because the environment keeps only a pointer to its characters and the spawn
    // still reads them.
    const std::string keysRead = "KESTRELD_KEYS_READ=" + keysReadPath();
    environment.push_back(const_cast<char*>(keysRead.c_str()));
    environment.push_back(nullptr);
    const int failed = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start kestreld");
}

// For runs that end by themselves, such as --version; one that is still going at the limit is
// killed and gives -1.
int CDaemon::runToEnd(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
    start(arguments);
    return waitExit(limit);
}

void CDaemon::signal(int number) {
    // After waitExit the pid is -1, and kill with -1 would signal every process that the caller
    // may signal.
    if (m_pid > 0)
        ::kill(m_pid, number);
}

// Gives the exit code, or 128 plus the signal's number as shells do: a child that dies of SIGTERM
// gives 143. The answer is -1 when the limit passed and the child had to be killed, and also when
// there is no child to wait for.
int CDaemon::waitExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (m_pid > 0) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // Once reaped, the number may go to another process; forgetting it keeps signal and
            // the destructor from hitting that one.
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > end) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

std::string CDaemon::out() const {
    return readFile(m_folder.file("stdout"));
}

std::string CDaemon::err() const {
    return readFile(m_folder.file("stderr"));
}

std::string CDaemon::log() const {
    return readFile(logPath());
}

// Searches the whole log every 20 ms, so text written before the call counts too. The search comes
// before the look at the clock, so even a limit of zero reads the log once.
bool CDaemon::waitForLog(const std::string& text, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (log().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

uint16_t freeUdpPort() {
    return hlx::test::freeUdpPort();
}

CTFTPClient::CTFTPClient(uint16_t port) : m_port(port) {
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    hlx::test::bindLoopbackClient(m_socket);
}

CTFTPClient::~CTFTPClient() {
    ::close(m_socket);
}

// Lays out a request as opcode, name, zero, mode, zero: reading "a" in mode octet is 0 1 'a' 0
// "octet" 0. The high byte of the opcode is fixed at zero, which is enough for TFTP's small
// opcodes. firstAnswer appends its options behind the last zero.
std::vector<uint8_t> CTFTPClient::_request(uint16_t opcode, const std::string& name) const {
    std::vector<uint8_t> packet{0, static_cast<uint8_t>(opcode)};
    packet.insert(packet.end(), name.begin(), name.end());
    packet.push_back(0);
    packet.insert(packet.end(), m_mode.begin(), m_mode.end());
    packet.push_back(0);
    return packet;
}

void CTFTPClient::_send(const std::vector<uint8_t>& packet, uint16_t toPort) {
    sockaddr_in address = hlx::test::loopbackAddress(toPort);
    ::sendto(m_socket, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

bool CTFTPClient::_receive(std::vector<uint8_t>& packet, uint16_t& fromPort, int timeoutMs) {
    pollfd wait{m_socket, POLLIN, 0};
    if (::poll(&wait, 1, timeoutMs) <= 0)
        return false;
    // More than a UDP datagram can carry, so no packet is cut.
    packet.resize(70000);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got =
        ::recvfrom(m_socket, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    // Covers recvfrom's -1 as well as stunted packets. Callers rely on it: they take
    // packet.begin() + 4 without looking at the size.
    if (got < 4)
        return false;
    packet.resize(static_cast<size_t>(got));
    // A TFTP server may answer from a new port for each transfer; what follows the request has to
    // go to that port, not to m_port.
    fromPort = ntohs(from.sin_port);
    return true;
}

// Reads two bytes, the high one first: 1 and 44 give 300. Past the end the result is 0, which is
// no TFTP opcode but looks the same as block number 0.
uint16_t word(const std::vector<uint8_t>& packet, size_t at) {
    return packet.size() < at + 2 ? 0 : static_cast<uint16_t>(packet[at] << 8 | packet[at + 1]);
}

namespace {

// Skips the opcode and the error code. Going through c_str() ends the text at its first zero byte,
// which drops the packet's terminator.
std::string errorText(const std::vector<uint8_t>& packet) {
    return std::string(packet.begin() + 4, packet.end()).c_str();
}

std::vector<uint8_t> ack(uint16_t block) {
    return {0, 4, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
}
} // namespace

// Asks without options, so blocks are 512 bytes and the first shorter one ends the file: 1000
// bytes come as 512 and 488, 1024 bytes as 512, 512 and an empty block. The time-out applies to
// each packet, not to the whole transfer.
bool CTFTPClient::get(const std::string& name, std::string& content, std::string& error) {
    _send(_request(1, name), m_port);
    content.clear();
    uint16_t expected = 1;
    std::vector<uint8_t> packet;
    uint16_t peer = 0;
    while (_receive(packet, peer, m_timeoutMs)) {
        const uint16_t opcode = word(packet, 0);
        if (opcode == 5) {
            error = errorText(packet);
            return false;
        }
        if (opcode != 3)
            continue;
        const uint16_t block = word(packet, 2);
        if (block == expected) {
            content.append(packet.begin() + 4, packet.end());
            ++expected;
        }
        // A repeated block is acknowledged again, though its content was taken only once: the
        // server repeats it when the first acknowledgement was lost.
        _send(ack(block), peer);
        // The block just taken is expected - 1. The cast matters after block 65535, when expected
        // has wrapped to 0 and the plain difference would be the int -1.
        if (block == static_cast<uint16_t>(expected - 1) && packet.size() < 4 + 512)
            return true;
    }
    error = "no answer";
    return false;
}

// Each acknowledgement releases the next block, starting with number 0, which answers the request
// itself. Nothing is sent twice from here: a repeated acknowledgement no longer matches block and
// is skipped.
bool CTFTPClient::put(const std::string& name, const std::string& content, std::string& error) {
    _send(_request(2, name), m_port);
    std::vector<uint8_t> packet;
    uint16_t peer = 0;
    uint16_t block = 0;
    size_t offset = 0;
    bool lastSent = false;
    while (_receive(packet, peer, m_timeoutMs)) {
        const uint16_t opcode = word(packet, 0);
        if (opcode == 5) {
            error = errorText(packet);
            return false;
        }
        if (opcode != 4 || word(packet, 2) != block)
            continue;
        if (lastSent)
            return true;
        const size_t count = std::min<size_t>(512, content.size() - offset);
        ++block;
        std::vector<uint8_t> data{0, 3, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
        data.insert(data.end(), content.begin() + static_cast<ptrdiff_t>(offset),
                    content.begin() + static_cast<ptrdiff_t>(offset + count));
        offset += count;
        // A full block never ends a transfer: 1024 bytes go out as 512, 512 and 0, and empty
        // content as one empty block. Success is reported only when the acknowledgement of that
        // last block arrives.
        lastSent = count < 512;
        _send(data, peer);
    }
    error = "no answer";
    return false;
}

// Takes the first block and leaves it unacknowledged, so that the transfer stays open on the
// server's side. An error or an option acknowledgement as first answer gives false.
bool CTFTPClient::startGet(const std::string& name, std::string& firstBlock) {
    _send(_request(1, name), m_port);
    std::vector<uint8_t> packet;
    uint16_t peer = 0;
    if (!_receive(packet, peer, m_timeoutMs) || word(packet, 0) != 3)
        return false;
    firstBlock.assign(packet.begin() + 4, packet.end());
    return true;
}

// Skips other packets, such as data blocks sent again, without answering them. One deadline covers
// them all, so a stream of repeats cannot prolong the wait.
bool CTFTPClient::awaitError(std::string& text, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> packet;
    uint16_t peer = 0;
    while (std::chrono::steady_clock::now() < end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // The remainder may round down to 0 or have just turned negative, and poll would take a
        // negative time-out as waiting for ever.
        if (!_receive(packet, peer, static_cast<int>(std::max<int64_t>(left.count(), 1))))
            continue;
        if (word(packet, 0) == 5) {
            text = errorText(packet);
            return true;
        }
    }
    return false;
}

// A packet that breaks the quiet is taken off the socket and is gone for later calls.
bool CTFTPClient::quietFor(int milliseconds) {
    std::vector<uint8_t> packet;
    uint16_t peer = 0;
    return !_receive(packet, peer, milliseconds);
}

namespace {
std::vector<uint8_t> errorPacket(const std::string& text) {
    std::vector<uint8_t> packet{0, opcodes::kError, 0, 0};
    packet.insert(packet.end(), text.begin(), text.end());
    packet.push_back(0);
    return packet;
}
} // namespace

// Gives the opcode of the first answer, or 0 when none came in time. The options acknowledged are
// filled for an option acknowledgement only and are empty for other answers; without an answer the
// vector keeps what it held.
uint16_t CTFTPClient::firstAnswer(const std::string& name,
                                  const std::vector<std::pair<std::string, std::string>>& options,
                                  std::vector<std::pair<std::string, std::string>>& acknowledged) {
    std::vector<uint8_t> request = _request(opcodes::kRrq, name);
    for (const auto& option : options) {
        request.insert(request.end(), option.first.begin(), option.first.end());
        request.push_back(0);
        request.insert(request.end(), option.second.begin(), option.second.end());
        request.push_back(0);
    }
    _send(request, m_port);
    std::vector<uint8_t> packet;
    uint16_t peer = 0;
    if (!_receive(packet, peer, m_timeoutMs))
        return 0;
    const uint16_t opcode = word(packet, 0);
    acknowledged.clear();
    if (opcode == opcodes::kOack) {
        std::vector<std::string> fields;
        std::string field;
        // The fields end in zero bytes: "blksize" 0 "1024" 0 becomes two fields, which the next
        // loop pairs as name and value. A piece without its closing zero, or a name without a
        // value, is dropped.
        for (size_t at = 2; at < packet.size(); ++at) {
            if (packet[at] != 0) {
                field += static_cast<char>(packet[at]);
                continue;
            }
            fields.push_back(field);
            field.clear();
        }
        for (size_t i = 0; i + 1 < fields.size(); i += 2)
            acknowledged.emplace_back(fields[i], fields[i + 1]);
    }
    // Tells the server to drop the transfer instead of repeating its answer until it times out. An
    // error has already ended it and gets no reply.
    if (opcode != opcodes::kError)
        _send(errorPacket("given up"), peer);
    return opcode;
}

// Uploads block 1, waits until the server has acknowledged it, and then ends the transfer with an
// error packet. True means that the server had taken the block before the cut.
bool CTFTPClient::putCutOff(const std::string& name, const std::string& content) {
    _send(_request(opcodes::kWrq, name), m_port);
    std::vector<uint8_t> packet;
    uint16_t peer = 0;
    // The server sends its acknowledgement again while it waits: a copy is no answer.
    const auto acknowledged = [&](uint16_t block) {
        while (_receive(packet, peer, m_timeoutMs)) {
            if (word(packet, 0) == opcodes::kAck && word(packet, 2) == block)
                return true;
            if (word(packet, 0) == opcodes::kError)
                return false;
        }
        return false;
    };
    if (!acknowledged(0))
        return false;
    // The content should have at least 512 bytes: a shorter block 1 would be the last one by the
    // protocol, and there would be no transfer left to cut off.
    std::vector<uint8_t> data{0, opcodes::kData, 0, 1};
    data.insert(data.end(), content.begin(),
                content.begin() + static_cast<ptrdiff_t>(std::min<size_t>(512, content.size())));
    _send(data, peer);
    if (!acknowledged(1))
        return false;
    _send(errorPacket("cut off"), peer);
    return true;
}

// Only prepares the folder and the configuration; startServing starts the daemon, so a test can
// still change files before that. Port 0 stands for any free one.
CServedRoot::CServedRoot(const std::string& moreConfig, bool overwrite, uint16_t onPort)
    : daemon({KESTREL_FILES_PLUGIN}), port(onPort != 0 ? onPort : freeUdpPort()) {
    root = daemon.folder().mkdir("root");
    daemon.writeConfig("system.plugins=kestrel_files\n"
                       "tftp.virtual_root=" +
                           root +
                           "\n"
                           "tftp.access.allow=[true]\n"
                           "tftp.overwrite.allow=[" +
                           (overwrite ? "true" : "false") + "]\n" + moreConfig,
                       port);
}

// Gives the first line that holds the piece, without its line break, or an empty string when there
// is none.
std::string lineWith(const std::string& log, const std::string& piece) {
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        if (line.find(piece) != std::string::npos)
            return line;
    return std::string();
}

// Sends the query again after every 200 ms without an answer, since UDP may lose it or the server
// may not listen yet. The server can thus see it several times. An answer beyond the 200 bytes of
// the buffer is cut.
std::string queryAnswer(uint16_t port, const std::string& query, std::chrono::milliseconds limit) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = hlx::test::loopbackAddress(port);
    std::string answer;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (answer.empty() && std::chrono::steady_clock::now() < end) {
        ::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 200) == 1) {
            char buffer[200];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got > 0)
                answer.assign(buffer, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    return answer;
}

CProgramResult runCommand(const std::string& command, int seconds) {
    const hlx::test::CTempDir folder;
    const std::string output = folder.file("output");
    CProgramResult result;
    // Input comes from /dev/null, so a program that asks something sees the end of its input
    // instead of hanging. A command killed at its limit gives status 137, which is 128 plus
    // SIGKILL's 9.
    const int status = std::system(
        ("timeout -s KILL " + std::to_string(seconds) + " sh -c '" + command + "' >" + output + " 2>&1 </dev/null")
            .c_str());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = readFile(output);
    return result;
}

// command is built into the shell, so the check itself needs no other tool.
bool haveProgram(const std::string& name) {
    return runCommand("command -v " + name, 10).status == 0;
}

// ASSERT_TRUE leaves this function only: a test that must not go on without the daemon has to
// check for a fatal failure after the call.
void startServing(CServedRoot& served) {
    served.daemon.start({"--nodaemon"});
    ASSERT_TRUE(served.daemon.waitForLog("has started", std::chrono::seconds(20)))
        << served.daemon.log() << served.daemon.err();
}

// Expects the daemon to handle SIGTERM and exit with 0; dying of the signal would give 143, and
// hanging past the limit -1.
void stopServing(CServedRoot& served) {
    served.daemon.signal(SIGTERM);
    EXPECT_EQ(served.daemon.waitExit(std::chrono::seconds(20)), 0) << served.daemon.err();
}

// Stress tests: ports from a test's own range, and the daemon's memory and descriptors.

uint16_t freeUdpPortIn(uint16_t first, uint16_t last) {
    // Test programs that run side by side start their search at different places.
    const uint32_t span = static_cast<uint32_t>(last - first) + 1;
    // With ports 20000 to 20099 and process 12345 the span is 100 and the start 45: the search
    // runs from 20045 to 20099 and then from 20000 to 20044. If none is free the result is 0.
    const uint32_t start = static_cast<uint32_t>(::getpid()) % span;
    for (uint32_t step = 0; step < span; ++step) {
        const auto port = static_cast<uint16_t>(first + (start + step) % span);
        if (hlx::test::udpPortFree(port))
            return port;
    }
    return 0;
}

// The line reads like "VmRSS:  5120 kB"; strtoll skips the blanks and stops at the unit. A process
// that is gone, or a zombie, has no such line and gives -1.
int64_t residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtoll(line.c_str() + 6, nullptr, 10);
    return -1;
}

size_t openDescriptors(pid_t pid) {
    std::error_code ignored;
    // With the error code given, a folder that cannot be opened yields the end iterator instead of
    // an exception, so the count is then 0.
    const std::filesystem::directory_iterator folder("/proc/" + std::to_string(pid) + "/fd", ignored);
    return static_cast<size_t>(std::distance(folder, std::filesystem::directory_iterator()));
}

size_t threadCount(pid_t pid) {
    const std::string status = hlx::test::readFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("Threads:");
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + 8));
}

// The same seed gives the same bytes on every run, and a shorter size gives the beginning of a
// longer one, so a test can rebuild the content it expects. The arithmetic is unsigned and wraps
// by design; the top byte is used because the low bits of such a generator repeat soon.
std::string testBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Only builds the text for runCommand. The names go in unquoted and must hold no blanks or shell
// characters. A blksize of 0 leaves the option out. Not every setting reaches every client:
// tftp-hpa ignores blksize, options and maxTimeSeconds here, and only curl gets the last two.
std::string clientCommand(const CClientRun& run, uint16_t port, const std::string& remote, const std::string& local) {
    const std::string portText = std::to_string(port);
    const std::string blksize = std::to_string(run.blksize);
    switch (run.client) {
    case hlx::test::client_t::curl:
        // With a connect time-out of 3 s curl re-sends its request every second; once the transfer is under
        // way it re-sends on its own timer only every fifth of --max-time, five seconds by default.
        return "curl -s -S --max-time " + std::to_string(run.maxTimeSeconds) +
               (run.quickRetransmit ? " --connect-timeout 3" : "") +
               (run.blksize != 0 ? " --tftp-blksize " + blksize : "") + (run.options ? "" : " --tftp-no-options") +
               (run.download ? " -o " : " -T ") + local + " tftp://127.0.0.1:" + portText + "/" + remote;
    case hlx::test::client_t::hpa: {
        const std::string command = run.download ? "get " + remote + " " + local : "put " + local + " " + remote;
        // The client's settings come on its input; a here-document keeps them with the command.
        if (run.quickRetransmit)
            return "tftp -m " + run.mode + " 127.0.0.1 " + portText + " <<END\nrexmt 1\ntimeout 20\n" + command +
                   "\nEND";
        return "tftp -m " + run.mode + " 127.0.0.1 " + portText + " -c " + command;
    }
    default:
        // The option's name and value must reach atftp as one word; double quotes do that, as
        // runCommand already wraps the command in single ones.
        return std::string("atftp ") + (run.download ? "--get" : "--put") + " -r " + remote + " -l " + local +
               (run.quickRetransmit ? " --tftp-timeout 1" : "") +
               (run.blksize != 0 ? " --option \"blksize " + blksize + "\"" : "") +
               (run.mode != "octet" ? " --option \"mode " + run.mode + "\"" : "") + " 127.0.0.1 " + portText;
    }
}

// Compares the whole file, so one that is still being written does not count; useful where the
// server finishes the file after the client has ended.
bool waitForContent(const std::string& path, const std::string& content, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (readFile(path) != content) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Gives an empty string where the tests can run, otherwise the reason for skipping them. The
// static runs the check once per process and keeps its answer.
std::string CNetNamespace::unusableReason() {
    static const std::string reason = [] {
        if (::geteuid() != 0)
            return std::string("network namespaces and nftables need root");
        if (!haveProgram("ip") || !haveProgram("nft"))
            return std::string("needs ip (iproute2) and nft (nftables)");
        // Having the programs is not enough: the kernel or a container may refuse namespaces, or
        // the dup and numgen expressions. So a real namespace takes a real rule, and the probe's
        // destructor removes it again, also when loadRules throws.
        try {
            const CNetNamespace probe;
            probe.loadRules("table ip probe {\n chain output {\n type filter hook output priority 0;\n"
                            " meta l4proto udp numgen random mod 100 < 1 dup to 127.0.0.1 device \"lo\"\n }\n}");
        } catch (std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    }();
    return reason;
}

CNetNamespace::CNetNamespace() {
    static int count = 0;
    // The process number keeps test programs that run side by side apart, the counter the
    // namespaces within one of them.
    m_name = "kestrel_test_" + std::to_string(::getpid()) + "_" + std::to_string(++count);
    const CProgramResult made = runCommand("ip netns add " + m_name + " && ip -n " + m_name + " link set lo up", 20);
    if (made.status != 0) {
        // The namespace may exist although bringing up lo failed, and a constructor that throws
        // gets no destructor call to remove it.
        runCommand("ip netns del " + m_name, 20);
        throw std::runtime_error("cannot make a network namespace: " + made.output);
    }
}

CNetNamespace::~CNetNamespace() {
    runCommand("ip netns del " + m_name, 20);
}

void CNetNamespace::loadRules(const std::string& rules) const {
    const hlx::test::CTempDir folder;
    // Rules hold line breaks and double quotes; in a file they reach nft without passing through
    // the shell. The namespace separates the network only, so the file is visible inside.
    const std::string file = folder.write("rules.nft", rules + "\n");
    const CProgramResult loaded = runCommand(inside("nft -f " + file), 20);
    if (loaded.status != 0)
        throw std::runtime_error("nft refused the rules: " + loaded.output);
}

uint64_t CNetNamespace::counterPackets(const std::string& family, const std::string& table,
                                       const std::string& counter) const {
    // nft prints the counter as "packets 12 bytes 3456"; the conversion starts behind "packets "
    // and stops at the next blank.
    const CProgramResult listed = runCommand(inside("nft list counter " + family + " " + table + " " + counter), 20);
    const size_t at = listed.output.find("packets ");
    if (listed.status != 0 || at == std::string::npos)
        throw std::runtime_error("cannot read the counter: " + listed.output);
    return std::stoull(listed.output.substr(at + 8));
}

// A socket belongs for life to the namespace in which it was made, so the thread enters, makes it
// and returns, and the socket goes on working from outside. The caller owns the descriptor and
// closes it.
int CNetNamespace::socket(int family, int type) const {
    // thread-self, as setns moves single threads: /proc/self would name the main thread's
    // namespace, which need not be this one's.
    const int here = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int there = ::open(("/run/netns/" + m_name).c_str(), O_RDONLY | O_CLOEXEC);
    if (here < 0 || there < 0 || ::setns(there, CLONE_NEWNET) != 0) {
        // Saved first, because the closes below may overwrite errno.
        const int error = errno;
        for (const int fd : {here, there})
            if (fd >= 0)
                ::close(fd);
        throw std::runtime_error("cannot enter the network namespace " + m_name + ": " + std::strerror(error));
    }
    // Only this thread moves, and it moves back before anything else runs on it.
    const int made = ::socket(family, type | SOCK_CLOEXEC, 0);
    const int error = errno;
    const bool back = ::setns(here, CLONE_NEWNET) == 0;
    ::close(here);
    ::close(there);
    // A thread stuck in the other namespace would make its later sockets there and mislead every
    // test after this one, so the program ends at once.
    if (!back)
        std::abort();
    if (made < 0)
        throw std::runtime_error(std::string("cannot make a socket in the network namespace: ") + std::strerror(error));
    return made;
}

} // namespace kestreld::test
