#include "engine_harness.h"

#include "standard/CGuard.h"
#include "test_support/hlx_test.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// The engine's friend in the tests.
class CTFTPServerTest {
public:
    static void locked(CTFTPServer& engine, const std::function<void()>& f) {
        hlx::CGuard<hlx::CNRMutex> guard(engine.m_transferLock);
        f();
    }
};

namespace hlx::test {

void CEngineLog::neverWaitOnThisThread() {
    std::lock_guard<std::mutex> guard(m_threadLock);
    m_neverWaiting = std::this_thread::get_id();
}

std::thread::id CEngineLog::neverWaiting() {
    std::lock_guard<std::mutex> guard(m_threadLock);
    return m_neverWaiting;
}

std::vector<std::string> CEngineLog::matching(const std::string& piece) {
    std::vector<std::string> found;
    for (const CLine& line : lines())
        if (line.text.find(piece) != std::string::npos)
            found.push_back(line.text);
    for (const auto& chain : chains())
        for (const std::string& text : chain)
            if (text.find(piece) != std::string::npos)
                found.push_back(text);
    return found;
}

CEngineController::CEngineController() : settings(nullptr, nullptr, nullptr), rules(this) {
    names = &tftpNames;
    files = new CFakeFDManager(this);
    CTFTPFDManagerPtr pointer(files);
    managers[""] = pointer;
    managers["file"] = pointer;
}

CEngineController::~CEngineController() = default;

uint16_t freePort() {
    return hlx::test::freeUdpPort();
}

CEngineHarness::CEngineHarness(const std::map<std::string, std::string>& settings) {
    m_requestPort = freePort();
    std::map<std::string, std::string> all = {
        {"tftp.virtual_root", "/srv"},
        {"tftp.access.allow", "true"},
        {"tftp.overwrite.allow", "true"},
        {"tftp.engine.listen_on", "127.0.0.1"},
        {"tftp.engine.port", std::to_string(m_requestPort)},
    };
    for (const auto& setting : settings)
        all[setting.first] = setting.second;
    for (const auto& setting : all)
        if (setting.second != "<unset>")
            m_controller.settings.set(setting.first, setting.second);
    m_engine = std::make_unique<CTFTPServer>(&m_controller);
}

CEngineHarness::~CEngineHarness() {
    stop();
    m_engine.reset();
}

int32_t CEngineHarness::start() {
    const int32_t result = m_engine->init();
    if (result == 0)
        m_loop = std::thread([this] { m_engine->run(); });
    return result;
}

void CEngineHarness::stop() {
    if (!m_loop.joinable())
        return;
    m_engine->requestShutdown();
    m_loop.join();
}

void CEngineHarness::locked(const std::function<void()>& f) {
    CTFTPServerTest::locked(*m_engine, f);
}

std::string CEngineHarness::file(const std::string& name) {
    std::string content;
    locked([&] { content = files().file("/srv/" + name); });
    return content;
}

void CEngineHarness::setFile(const std::string& name, const std::string& content) {
    locked([&] { files().setFile("/srv/" + name, content); });
}

bool CEngineHarness::hasFile(const std::string& name) {
    bool has = false;
    locked([&] { has = files().hasFile("/srv/" + name); });
    return has;
}

size_t CEngineHarness::openFiles() {
    size_t open = 0;
    locked([&] { open = files().openDescriptors(); });
    return open;
}

bool CEngineHarness::waitIdle(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        if (m_engine->transferCount() == 0 && m_engine->queuedCount() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool CEngineHarness::waitForLog(const std::string& piece, int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        if (log().has(piece))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

uint16_t CDatagram::opcode() const {
    return bytes.size() < 2 ? 0 : static_cast<uint16_t>(uint8_t(bytes[0]) << 8 | uint8_t(bytes[1]));
}

uint16_t CDatagram::block() const {
    return bytes.size() < 4 ? 0 : static_cast<uint16_t>(uint8_t(bytes[2]) << 8 | uint8_t(bytes[3]));
}

std::string CDatagram::errorText() const {
    if (bytes.size() <= 4)
        return std::string();
    return std::string(bytes.c_str() + 4);
}

CRawClient::CRawClient() {
    m_handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_port = hlx::test::bindLoopbackClient(m_handle);
}

CRawClient::~CRawClient() {
    ::close(m_handle);
}

void CRawClient::send(const std::string& bytes, uint16_t to) {
    const sockaddr_in address = hlx::test::loopbackAddress(to);
    ::sendto(m_handle, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

std::optional<CDatagram> CRawClient::receive(int milliseconds) {
    pollfd entry{m_handle, POLLIN, 0};
    if (::poll(&entry, 1, milliseconds) <= 0)
        return std::nullopt;
    char buffer[70000];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t received =
        ::recvfrom(m_handle, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (received < 0)
        return std::nullopt;
    return CDatagram{std::string(buffer, static_cast<size_t>(received)), ntohs(from.sin_port)};
}

std::vector<CDatagram> CRawClient::receiveAll(int milliseconds) {
    std::vector<CDatagram> all;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        std::optional<CDatagram> datagram = receive(static_cast<int>(left));
        if (!datagram)
            break;
        all.push_back(*datagram);
    }
    return all;
}

std::string CRawClient::request(uint16_t opcode, const std::string& name, const std::string& mode,
                                const std::vector<std::pair<std::string, std::string>>& options) {
    std::string bytes;
    bytes += char(opcode >> 8);
    bytes += char(opcode & 0xff);
    bytes += name;
    bytes += '\0';
    bytes += mode;
    bytes += '\0';
    for (const auto& option : options) {
        bytes += option.first;
        bytes += '\0';
        bytes += option.second;
        bytes += '\0';
    }
    return bytes;
}

std::string CRawClient::ack(uint16_t block) {
    return std::string{0, 4, char(block >> 8), char(block & 0xff)};
}

std::string CRawClient::data(uint16_t block, const std::string& payload) {
    return std::string{0, 3, char(block >> 8), char(block & 0xff)} + payload;
}

std::string CRawClient::error(uint16_t code, const std::string& text) {
    return std::string{0, 5, char(code >> 8), char(code & 0xff)} + text + std::string(1, '\0');
}

std::string testBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x & 0xff);
    }
    return bytes;
}

namespace {

// Starts the program with its standard output and error on out and, unless -1, its standard input on in;
// the pid, or -1. posix_spawn runs no code of ours in the child: a forked child of this threaded process
// that allocates before exec can block for ever on a lock another thread held at the fork.
pid_t spawn(const std::vector<std::string>& argv, int in, int out) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

CProgramResult runProgram(const std::vector<std::string>& argv, int seconds, const std::string& input) {
    CProgramResult result;
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return result;
    const pid_t child = spawn(argv, in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    if (child < 0) {
        ::close(in[1]);
        ::close(out[0]);
        result.output = "cannot start " + argv.front();
        return result;
    }
    if (!input.empty())
        (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    bool done = false;
    char buffer[4096];
    while (!done) {
        pollfd entry{out[0], POLLIN, 0};
        ::poll(&entry, 1, 20);
        if (entry.revents & (POLLIN | POLLHUP)) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n > 0)
                result.output.append(buffer, static_cast<size_t>(n));
        }
        if (::waitpid(child, &status, WNOHANG) == child) {
            done = true;
        } else if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            result.timedOut = true;
            done = true;
        }
    }
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool haveProgram(const std::string& name) {
    return runProgram({"sh", "-c", "command -v " + name}, 10).status == 0;
}

CBackgroundProgram::CBackgroundProgram(const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    // Its errors come with its output, so a program that fails to start says why in the test's failure.
    m_pid = spawn(argv, -1, out[1]);
    ::close(out[1]);
    m_output = out[0];
}

CBackgroundProgram::~CBackgroundProgram() {
    stop(1000);
}

std::string CBackgroundProgram::readLine(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0 || m_output < 0)
            return std::string();
        pollfd entry{m_output, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[1024];
        const ssize_t n = ::read(m_output, buffer, sizeof buffer);
        if (n <= 0)
            return std::string();
        m_buffer.append(buffer, static_cast<size_t>(n));
    }
}

std::string CBackgroundProgram::stop(int milliseconds) {
    if (m_pid <= 0)
        return std::string();
    ::kill(m_pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = -1;
    std::string rest = m_buffer;
    m_buffer.clear();
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(m_output, buffer, sizeof buffer);
        if (n <= 0)
            break;
        rest.append(buffer, static_cast<size_t>(n));
    }
    ::close(m_output);
    m_output = -1;
    return rest;
}

std::string testSource(const std::string& name) {
    return std::string(HLX_TEST_SOURCE_DIR) + "/" + name;
}

} // namespace hlx::test
