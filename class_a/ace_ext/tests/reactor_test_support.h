#pragma once

// Handlers and sockets for the reactor's tests.

#include <ace/Event_Handler.h>
#include <csignal>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace hlx::test {

// The reactor's masks under the short names of the tests' tables.
namespace masks {
inline constexpr uint32_t R = ACE_Event_Handler::READ_MASK;
inline constexpr uint32_t W = ACE_Event_Handler::WRITE_MASK;
inline constexpr uint32_t E = ACE_Event_Handler::EXCEPT_MASK;
inline constexpr uint32_t A = ACE_Event_Handler::ACCEPT_MASK;
inline constexpr uint32_t C = ACE_Event_Handler::CONNECT_MASK;
inline constexpr uint32_t DONT_CALL = ACE_Event_Handler::DONT_CALL;
} // namespace masks

struct CCall {
    std::string what;
    ACE_HANDLE handle;
    ACE_Reactor_Mask mask;
    bool operator==(const CCall& other) const {
        return what == other.what && handle == other.handle && mask == other.mask;
    }
};

inline std::ostream& operator<<(std::ostream& out, const CCall& call) {
    return out << call.what << "(" << call.handle << ", " << call.mask << ")";
}

// Records every callback, in a log that several handlers may share, and answers with the configured
// results. Input is drained so that a level-triggered wait does not report it again.
class CRecordingHandler : public ACE_Event_Handler {
public:
    explicit CRecordingHandler(std::vector<CCall>* log = nullptr, ACE_HANDLE handle = ACE_INVALID_HANDLE)
        : m_log(log != nullptr ? log : &m_ownLog), m_handle(handle) {}

    ACE_HANDLE get_handle() const override { return m_handle; }

    int handle_input(ACE_HANDLE handle) override {
        _record("input", handle, 0);
        if (drainInput) {
            char buffer[4096];
            while (::recv(handle, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            }
        }
        return onInput ? onInput(handle) : inputResult;
    }
    int handle_output(ACE_HANDLE handle) override {
        _record("output", handle, 0);
        return onOutput ? onOutput(handle) : outputResult;
    }
    int handle_exception(ACE_HANDLE handle) override {
        _record("exception", handle, 0);
        return onException ? onException(handle) : exceptionResult;
    }
    int handle_timeout(const ACE_Time_Value&, const void* argument) override {
        _record("timeout", static_cast<ACE_HANDLE>(reinterpret_cast<intptr_t>(argument)), 0);
        return timeoutResult;
    }
    int handle_signal(int signum, siginfo_t* info, ucontext_t*) override {
        _record("signal", info != nullptr ? info->si_fd : ACE_INVALID_HANDLE, static_cast<ACE_Reactor_Mask>(signum));
        return signalResult;
    }
    int handle_close(ACE_HANDLE handle, ACE_Reactor_Mask mask) override {
        _record("close", handle, mask);
        return 0;
    }

    const std::vector<CCall>& calls() const { return *m_log; }
    int count(const std::string& what) const {
        int n = 0;
        for (const CCall& call : *m_log)
            n += call.what == what ? 1 : 0;
        return n;
    }
    void clear() { m_log->clear(); }

    int inputResult = 0;
    int outputResult = 0;
    int exceptionResult = 0;
    int timeoutResult = 0;
    int signalResult = 0;
    bool drainInput = true;
    std::function<int(ACE_HANDLE)> onInput;
    std::function<int(ACE_HANDLE)> onOutput;
    std::function<int(ACE_HANDLE)> onException;

private:
    void _record(const char* what, ACE_HANDLE handle, ACE_Reactor_Mask mask) { m_log->push_back({what, handle, mask}); }

    std::vector<CCall> m_ownLog;
    std::vector<CCall>* m_log;
    ACE_HANDLE m_handle;
};

// A connected pair of local sockets, closed at the end.
struct CSocketPair {
    int fd[2] = {-1, -1};
    explicit CSocketPair(int type = SOCK_STREAM) { EXPECT_EQ(::socketpair(AF_UNIX, type, 0, fd), 0); }
    ~CSocketPair() {
        closeEnd(0);
        closeEnd(1);
    }
    CSocketPair(const CSocketPair&) = delete;
    CSocketPair& operator=(const CSocketPair&) = delete;

    int reader() const { return fd[0]; }
    int writer() const { return fd[1]; }
    void send(const char* text = "x") const {
        EXPECT_GT(::send(fd[1], text, std::char_traits<char>::length(text), 0), 0);
    }
    void closeEnd(int end) {
        if (fd[end] >= 0)
            ::close(fd[end]);
        fd[end] = -1;
    }
};

} // namespace hlx::test
