#pragma once

#include "test_support/hlx_test.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace ploverctl::test {

// The built program, its kestrelctl link, and the program under any other name (a link made once).
std::string program();
std::string kestrelctl();
std::string programNamed(const std::string& name);

struct CRun {
    // The exit code; 128 plus the signal that ended it; -1 when it did not end in time.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with the text as its standard input, to its end (killed after the limit).
CRun run(const std::string& path, const std::vector<std::string>& arguments, const std::string& input = "",
         std::chrono::milliseconds limit = std::chrono::seconds(20));

// The program running with its standard input on a pipe that the test writes to.
class CRunning {
public:
    CRunning(const std::string& path, const std::vector<std::string>& arguments);
    ~CRunning();
    CRunning(const CRunning&) = delete;
    CRunning& operator=(const CRunning&) = delete;

    void write(const std::string& text);
    void closeInput();
    // Whether the standard output holds the text within the time.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit) const;
    // The standard output so far.
    std::string output() const;
    // Closes the input and waits for the end.
    CRun finish(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    hlx::test::CTempDir m_folder;
    pid_t m_pid = -1;
    int m_input = -1;
};

// The program on a pseudo-terminal: its standard input, output and error output are the terminal.
class CTerminalRun {
public:
    CTerminalRun(const std::string& path, const std::vector<std::string>& arguments);
    ~CTerminalRun();
    CTerminalRun(const CTerminalRun&) = delete;
    CTerminalRun& operator=(const CTerminalRun&) = delete;

    // Types on the terminal.
    void type(const std::string& text);
    // Whether what the terminal showed holds the text within the time.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit);
    const std::string& output() const { return m_output; }
    // The terminal's local modes (ECHO, ICANON ...) as they are now.
    tcflag_t localModes() const;
    void signal(int number);
    // Waits for the end and reads what is left: the status as in CRun.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    void _drain(int milliseconds);

    pid_t m_pid = -1;
    int m_master = -1;
    int m_slave = -1;
    std::string m_output;
};

// A UDP port of 127.0.0.1 where nothing answers.
uint16_t silentPort();

} // namespace ploverctl::test
