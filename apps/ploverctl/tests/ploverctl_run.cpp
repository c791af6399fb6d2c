#include "ploverctl_run.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ploverctl::test {

using hlx::test::readFile;

namespace {

std::vector<char*> argumentVector(const std::string& path, const std::vector<std::string>& arguments,
                                  std::vector<std::string>& words) {
    words = {path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// The exit status once the process has ended, or -1 (after killing it) when it did not end in time.
int waitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

pid_t spawn(const std::string& path, const std::vector<std::string>& arguments, int input,
            const hlx::test::CTempDir& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_addopen(&actions, 1, folder.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, folder.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words;
    std::vector<char*> argv = argumentVector(path, arguments, words);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start " + path);
    return pid;
}

} // namespace

std::string program() {
    return PLOVERCTL_PROGRAM;
}

std::string kestrelctl() {
    return std::filesystem::path(PLOVERCTL_PROGRAM).parent_path() / "kestrelctl";
}

std::string programNamed(const std::string& name) {
    static const hlx::test::CTempDir folder;
    const std::string path = folder.file(name);
    std::error_code ignored;
    std::filesystem::create_symlink(PLOVERCTL_PROGRAM, path, ignored);
    return path;
}

CRun run(const std::string& path, const std::vector<std::string>& arguments, const std::string& input,
         std::chrono::milliseconds limit) {
    const hlx::test::CTempDir folder;
    const int in = ::open(folder.write("stdin", input).c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t pid = spawn(path, arguments, in, folder);
    ::close(in);
    CRun result;
    result.status = waitFor(pid, limit);
    result.out = readFile(folder.file("stdout"));
    result.err = readFile(folder.file("stderr"));
    return result;
}

CRunning::CRunning(const std::string& path, const std::vector<std::string>& arguments) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = spawn(path, arguments, ends[0], m_folder);
    ::close(ends[0]);
    m_input = ends[1];
}

CRunning::~CRunning() {
    closeInput();
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void CRunning::write(const std::string& text) {
    if (::write(m_input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write to the program");
}

void CRunning::closeInput() {
    if (m_input >= 0)
        ::close(m_input);
    m_input = -1;
}

std::string CRunning::output() const {
    return readFile(m_folder.file("stdout"));
}

bool CRunning::waitForOutput(const std::string& text, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

CRun CRunning::finish(std::chrono::milliseconds limit) {
    closeInput();
    CRun result;
    result.status = waitFor(m_pid, limit);
    m_pid = -1;
    result.out = readFile(m_folder.file("stdout"));
    result.err = readFile(m_folder.file("stderr"));
    return result;
}

CTerminalRun::CTerminalRun(const std::string& path, const std::vector<std::string>& arguments) {
    if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    std::vector<std::string> words;
    std::vector<char*> argv = argumentVector(path, arguments, words);
    std::fflush(nullptr);
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        ::setsid();
        ::ioctl(m_slave, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(m_slave, fd);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
}

CTerminalRun::~CTerminalRun() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    ::close(m_master);
    ::close(m_slave);
}

void CTerminalRun::type(const std::string& text) {
    if (::write(m_master, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot type on the terminal");
}

void CTerminalRun::_drain(int milliseconds) {
    pollfd readable{m_master, POLLIN, 0};
    char buffer[4096];
    while (::poll(&readable, 1, milliseconds) > 0) {
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got <= 0)
            return;
        m_output.append(buffer, static_cast<size_t>(got));
        milliseconds = 0;
    }
}

bool CTerminalRun::waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (m_output.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        _drain(10);
    }
    return true;
}

tcflag_t CTerminalRun::localModes() const {
    termios mode{};
    ::tcgetattr(m_slave, &mode);
    return mode.c_lflag;
}

void CTerminalRun::signal(int number) {
    ::kill(m_pid, number);
}

int CTerminalRun::wait(std::chrono::milliseconds limit) {
    // Read on while waiting: a program whose output fills the terminal's buffer would never end.
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = -1;
    for (;;) {
        _drain(10);
        int raw = 0;
        if (::waitpid(m_pid, &raw, WNOHANG) == m_pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            break;
        }
    }
    m_pid = -1;
    _drain(0);
    return status;
}

uint16_t silentPort() {
    return hlx::test::freeUdpPort();
}

} // namespace ploverctl::test
