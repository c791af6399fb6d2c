/*
 * Switches a terminal's echo off and puts its mode back, whether the scope ends normally or one of
 * three signals arrives. The constructor stores the descriptor, the mode and the previous signal
 * actions in file-wide variables, because a signal handler is given no object. The destructor and
 * the handler both restore from them.
 */
#include "platform/terminal.h"

#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace hlx::platform {

namespace {

// What the signal handler needs, set before it is installed.
int g_fd = -1;
termios g_saved{};
constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

extern "C" void restoreTerminal(int number) {
    ::tcsetattr(g_fd, TCSANOW, &g_saved);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        if (kSignals[i] == number)
            ::sigaction(number, &g_previous[i], nullptr);
    // Delivered with the previous action once this handler returns.
    ::raise(number);
}

} // namespace

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

CEchoOff::CEchoOff(int fd) {
    termios mode{};
    if (!isTerminal(fd) || ::tcgetattr(fd, &mode) != 0)
        return;
    g_fd = fd;
    g_saved = mode;
    struct sigaction restore {};
    restore.sa_handler = restoreTerminal;
    sigfillset(&restore.sa_mask);
    // The handlers go in before the echo goes off, so a signal that arrives in between already
    // finds a saved mode to put back.
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &restore, &g_previous[i]);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    mode.c_lflag |= ICANON;
    m_active = ::tcsetattr(fd, TCSANOW, &mode) == 0;
}

CEchoOff::~CEchoOff() {
    if (g_fd < 0)
        return;
    ::tcsetattr(g_fd, TCSANOW, &g_saved);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_fd = -1;
}

} // namespace hlx::platform
