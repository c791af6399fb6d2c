#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// What a service manager (systemd) sees of the service: control signals in, state notifications out.
namespace hlx::platform {

enum class CServiceControl { stop, pause, resume };

// Whether a service manager started the process: NOTIFY_SOCKET or INVOCATION_ID is set.
bool startedByServiceManager();

// Sends one state text ("READY=1", "STOPPING=1") to the socket that NOTIFY_SOCKET names (a path, or an
// abstract name written with a leading '@'). False when the variable is not set or the send failed.
bool notifyServiceManager(const std::string& state);

// Writes to a closed peer then fail with EPIPE instead of ending the process.
void ignoreBrokenPipes();

// Blocks the control signals (SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2) in the calling thread. Threads
// started afterwards inherit the mask, so call it before the first thread starts: a thread that leaves them
// open could receive one and end the process.
void blockControlSignals();

// A thread that takes the control signals with sigwaitinfo and hands each one to the handler: SIGTERM and
// SIGINT stop, SIGUSR1 pauses, SIGUSR2 resumes; SIGHUP is ignored. The handler runs on the signal thread.
class CSignalThread {
public:
    using handler_t = std::function<void(CServiceControl)>;

    CSignalThread() = default;
    CSignalThread(const CSignalThread&) = delete;
    CSignalThread& operator=(const CSignalThread&) = delete;
    ~CSignalThread();

    // Blocks the signals in the calling thread and starts the thread; false when it is running already or
    // could not start.
    bool start(handler_t handler);
    // Ends the thread and waits for it; a handler call in progress finishes first.
    void stop();
    bool running() const { return m_thread.joinable(); }

private:
    void _run();

    handler_t m_handler;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace hlx::platform
