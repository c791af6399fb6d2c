/*
 * Runs the echo switch on a pseudo-terminal and compares the local mode flags before, during and
 * after. The signal test does this in a child process that shares the terminal, so the parent can
 * still read the mode once the child has died.
 */
#include "platform/terminal.h"

#include <csignal>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal whose far end the tests hold as a terminal would.
class CPseudoTerminal {
public:
    CPseudoTerminal() { m_ok = ::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) == 0; }
    ~CPseudoTerminal() {
        if (m_ok) {
            ::close(m_master);
            ::close(m_slave);
        }
    }
    bool ok() const { return m_ok; }
    int slave() const { return m_slave; }
    tcflag_t localModes() const {
        termios mode{};
        ::tcgetattr(m_slave, &mode);
        return mode.c_lflag;
    }

private:
    bool m_ok = false;
    int m_master = -1;
    int m_slave = -1;
};

} // namespace

TEST(Terminal, EchoIsOffForTheObjectsLifetime) {
    CPseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    const tcflag_t before = terminal.localModes();
    // The echo must be on at first, or the check that it goes off would prove nothing.
    ASSERT_TRUE(before & ECHO);
    EXPECT_TRUE(hlx::platform::isTerminal(terminal.slave()));
    {
        const hlx::platform::CEchoOff echoOff(terminal.slave());
        EXPECT_TRUE(echoOff.active());
        EXPECT_FALSE(terminal.localModes() & ECHO);
        // Line input has to stay on while the echo is off.
        EXPECT_TRUE(terminal.localModes() & ICANON);
    }
    EXPECT_EQ(terminal.localModes(), before);
}

TEST(Terminal, NoTerminalIsLeftAlone) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    EXPECT_FALSE(hlx::platform::isTerminal(pipeEnds[0]));
    // A pipe is left alone, so the object's end, after both pipe ends are closed, has nothing to
    // restore either.
    const hlx::platform::CEchoOff echoOff(pipeEnds[0]);
    EXPECT_FALSE(echoOff.active());
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST(Terminal, ASignalThatEndsTheProgramRestoresTheMode) {
    for (const int number : {SIGINT, SIGQUIT, SIGTERM}) {
        CPseudoTerminal terminal;
        ASSERT_TRUE(terminal.ok());
        const tcflag_t before = terminal.localModes();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // SIGQUIT would leave a core file.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // The signal strikes while this object is alive, so its destructor never runs; only
            // the handler can restore the mode.
            const hlx::platform::CEchoOff echoOff(terminal.slave());
            ::raise(number);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must die from the signal itself. Had the handler swallowed it, the child would
        // reach _exit(0) and count as a normal exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << number;
        EXPECT_EQ(terminal.localModes(), before) << number;
    }
}
