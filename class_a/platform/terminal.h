#pragma once

// The console password prompt's input mode, in place of the Windows console mode: a terminal without
// echo for one line.
namespace hlx::platform {

bool isTerminal(int fd);

// Turns off the echo of the terminal on the descriptor for the object's lifetime (line input stays on,
// so the terminal's own editing works), and puts the terminal's mode back when it ends, also when
// SIGINT, SIGQUIT or SIGTERM end the program meanwhile. On a descriptor that is no terminal it does
// nothing. One object at a time.
class CEchoOff {
public:
    explicit CEchoOff(int fd);
    ~CEchoOff();
    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;

    // Whether the echo was turned off.
    bool active() const { return m_active; }

private:
    bool m_active = false;
};

} // namespace hlx::platform
