#pragma once

#include "platform/service_control.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace hlx {

// Turns an application into a service that a service manager (systemd) runs, or that runs in the
// foreground. The application derives from it and fills in the hooks; the wrapper maps the controls
// (SIGTERM and SIGINT stop, SIGUSR1 pauses, SIGUSR2 continues) onto them, each on a thread of its own,
// and reports readiness and stopping to the service manager.
//
// Construct the one service object of the process before any other thread starts: the constructor
// blocks the control signals, which later threads inherit, so that only the wrapper's signal thread
// receives them. It also makes writes to a closed peer fail instead of ending the process.
class CService {
public:
    enum control_t : uint32_t {
        kControlStop = 1,
        kControlPause = 2,
        kControlContinue = 3,
        kControlInterrogate = 4,
        kControlShutdown = 5,
    };

    // How long controlStop, controlPause and controlContinue wait for their hook.
    static constexpr int32_t kControlWaitMs = 10000;
    // What serviceRun returns when no service manager started the process.
    static constexpr int32_t kNotStartedResult = 1;

    CService(const std::string& serviceName, const std::string& displayName);
    CService(const CService&) = delete;
    CService& operator=(const CService&) = delete;
    // Waits for the operation threads still running.
    virtual ~CService();

    // Called by the control handler; the base does nothing.
    virtual void trace(uint32_t code, const std::string& text);
    // 0 = success, anything else is the error code.
    virtual int32_t OnInit();
    // Asks the running service to stop; 0 = success.
    virtual int32_t OnStop() = 0;
    // The base only notes the pause; the service thread is not suspended.
    virtual int32_t OnPause();
    virtual int32_t OnContinue();
    virtual bool OnInstall();
    // The service's work; returns when the service ends, with the exit code.
    virtual int32_t Run() = 0;

    // OnInit then Run on the calling thread, with the controls taken from the signals.
    int32_t consoleRun();
    // Under a service manager: OnInit and Run on the service thread, READY=1 once OnInit succeeded,
    // STOPPING=1 when a stop begins. Started otherwise, nothing runs: a line on standard error says to use
    // --nodaemon, and the result is 1, since a start that did nothing must not look like one that worked.
    int32_t serviceRun();

    // This platform has no service registry: both say so and return false.
    bool install(uint32_t serviceType, uint32_t startType, uint32_t errorControl);
    bool remove();

    // Run the control from inside the process and wait for its hook: the hook's value, -1 when it did not
    // return in time, or the result field when the control started no hook.
    int32_t controlStop();
    int32_t controlPause();
    int32_t controlContinue();

    std::string serviceName() const { return m_serviceName; }
    std::string displayName() const { return m_displayName; }
    std::string moduleDirectory() const { return m_moduleDirectory; }
    std::string moduleName() const { return m_moduleName; }
    // The value of the last hook that ran.
    int32_t result() const { return m_result; }
    bool paused() const { return m_paused; }

protected:
    // The control handler: starts the operation thread of a stop, pause or continue control. Controls
    // that arrive while OnInit runs are not run then; a stop among them runs once Run has begun.
    void _controlHandler(uint32_t code);

private:
    enum class state_t { idle, starting, running, stopped };

    struct COperation {
        std::thread thread;
        bool done = false;
        int32_t result = 0;
    };

    // Runs OnInit and, when it succeeded, Run; a stop that came during OnInit is started in between.
    int32_t _initAndRun(bool& initFailed);
    std::shared_ptr<COperation> _control(uint32_t code);
    std::shared_ptr<COperation> _startOperation(uint32_t code);
    void _operation(uint32_t code, COperation* operation);
    int32_t _waitFor(const std::shared_ptr<COperation>& operation);
    void _joinOperations();
    void _startSignals();
    void _notify(const char* state);

    std::atomic<int32_t> m_result{0};
    std::string m_moduleDirectory;
    std::string m_moduleName;
    std::string m_serviceName;
    std::string m_displayName;
    std::atomic<bool> m_paused{false};
    bool m_managed = false;
    std::atomic<bool> m_stoppingSent{false};

    std::mutex m_lock;
    std::condition_variable m_changed;
    state_t m_state = state_t::idle;
    bool m_stopPending = false;
    std::list<std::shared_ptr<COperation>> m_operations;
    platform::CSignalThread m_signals;
};

} // namespace hlx
