#pragma once

#include "tftp_interfaces/CITFTPController.h"

#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>
#include <thread>

class CAsyncLog;
class CShutdownNotifier;
class CTFTPEval;
class CTFTPServer;

// The one controller of the kestreld service: it owns the configuration, the logger, the rule evaluator,
// the event publisher, the descriptor managers and the TFTP engine, and takes them through start, run,
// stop and shutdown. Plug-ins reach it as CITFTPController.
class CTFTPController : public CITFTPController {
public:
    CTFTPController(const std::string& configPath, const std::string& maker, const std::string& version,
                    const std::string& build);
    ~CTFTPController() override;

    int32_t applicationId() override;
    // "kestreld", whatever the file is called.
    std::string programName() override;
    // 0 when the service is ready, 1 after a failure, otherwise the engine's initialisation code.
    int32_t start() override;
    config_ptr_t config() override;
    CLog* logger() override;
    hlx::CExpEval* evaluator() override;
    hlx::CConfigNames* configNames() override;
    // Runs the engine on the calling thread until a stop, then shuts down.
    int32_t run() override;
    // Returns once run has finished its shutdown.
    int32_t stop() override;
    int32_t pause() override;
    int32_t resume() override;

    CTFTPConfigNamesPtr configNamesPtr() override;
    CTFTPFDManagerMap& fdManagers() override;
    CUDPPublisherPtr udpPublisher() override;
    CTFTPEventPublisherPtr eventPublisher() override;
    bool abortTransfer(uint32_t transferId) override;
    // The daemon's name.
    std::string productName() override;

    // Releases everything that start built; runs once, later calls do nothing.
    virtual void shutdown();

    CTFTPServer* server() const { return m_engine; }
    // Null once the engine is gone.
    CShutdownNotifier* shutdownNotifier();
    std::string daemonName();
    // Ends the run after that many seconds; 0 leaves it running.
    void setAutoShutdown(uint32_t seconds) { m_autoShutdown = seconds; }

protected:
    // Binds the descriptor managers per scheme; throws when no plug-in offers them.
    void fdManager();

private:
    // The start's steps from the aliases to the binding of the managers.
    void _start();
    // Inside a catch block: logs the exception, shows the start's errors, shuts down and gives the start's
    // failure code.
    int32_t _failStart();
    // The error lines logged since the start began that no standard-output target showed, to standard
    // error, once the logger has written everything logged before.
    void _showStartErrors();
    void _releaseManagers();
    // system.limits.max_open_files as the limit's step takes it.
    int32_t _openFileLimit(const std::string& text);
    // tftp.max_connections for the start line: the number, or "unlimited".
    std::string _clientLimit();
    // A failure of the run: onto the thread's exception stack, then to the logger and to standard error.
    void _reportFailure(hlx::CException& e);
    void _log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t code = 0);

    // Guards the engine pointer between the threads that stop, pause, resume or abort and the shutdown
    // that deletes the engine.
    std::mutex m_engineLock;
    CTFTPServer* m_engine = nullptr;
    CTFTPEval* m_evaluator = nullptr;
    config_ptr_t m_config;
    CTFTPConfigNamesPtr m_configNames;
    CTFTPEventPublisherPtr m_eventPublisher;
    CUDPPublisherPtr m_udpPublisher;
    CAsyncLog* m_log = nullptr;
    CTFTPFDManagerMap m_managers;
    std::string m_cachedDaemonName;
    uint32_t m_autoShutdown = 0;
    bool m_logRunning = false;
    std::atomic<bool> m_shutDown{false};
    // The thread that made the controller, registered as "master"; a service manager's run starts and
    // runs the engine on a thread of its own, registered under the same name from its start to its
    // shutdown.
    std::thread::id m_constructingThread = std::this_thread::get_id();
    bool m_serviceThreadRegistered = false;
};
