#pragma once

#include "extended/CLog.h"
#include "tftp_interfaces/CITFTPController.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace hlx::test {

// A logger that keeps what reaches it: single lines and exception chains.
class CRecordingLog : public CLog {
public:
    struct CLine {
        hlx::CException::severity_t severity;
        std::string text;
        std::string module;
        uint32_t code;
    };

    void configure() override {}
    void configure(const hlx::CStringMap&, std::string&) override {}
    hlx::CStringMap* targetKinds() override { return nullptr; }
    void logException(const CExceptionFacade::stack_t& stack) override;
    void log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t errorCode) override;
    bool verboseEnabled() override { return true; }
    bool debugEnabled() override { return true; }
    std::string name() override { return "test"; }
    void registerTarget(hlx::CLogTarget*) override {}
    void deregisterTarget(hlx::CLogTarget*) override {}

    std::vector<CLine> lines();
    // Each chain's texts, innermost first.
    std::vector<std::vector<std::string>> chains();
    void clear();

private:
    std::mutex m_lock;
    std::vector<CLine> m_lines;
    std::vector<std::vector<std::string>> m_chains;
};

// A TFTP controller for the tests of the service's parts: a recording logger, a descriptor-manager table,
// an optional UDP publisher and an event publisher; abortTransfer answers from a switchable result.
class CFakeTFTPController : public CITFTPController {
public:
    CFakeTFTPController();
    ~CFakeTFTPController() override;

    int32_t applicationId() override { return 0; }
    int32_t start() override { return 0; }
    config_ptr_t config() override { return config_ptr_t(); }
    CLog* logger() override { return &log; }
    hlx::CExpEval* evaluator() override { return evaluatorObject; }
    hlx::CConfigNames* configNames() override { return names; }
    int32_t run() override { return 0; }
    int32_t stop() override { return 0; }
    int32_t pause() override { return 0; }
    int32_t resume() override { return 0; }
    std::string moduleDirectory() override { return "."; }
    std::string storagePath() override { return "."; }
    std::string pluginDirectory() override { return "./plugins"; }
    std::string extraDirectory1() override { return "."; }
    std::string extraDirectory2() override { return "."; }
    std::string databasePath() override { return "."; }

    CTFTPConfigNamesPtr configNamesPtr() override { return CTFTPConfigNamesPtr(); }
    CTFTPFDManagerMap& fdManagers() override { return managers; }
    CUDPPublisherPtr udpPublisher() override { return publisher; }
    CTFTPEventPublisherPtr eventPublisher() override { return events; }
    bool abortTransfer(uint32_t transferId) override;
    std::string productName() override { return "TFTP Test"; }

    // The outermost failure on the calling thread's stack, as message and reason, or "<nothing>"; the
    // stack is emptied.
    std::string takeFailure();

    CRecordingLog log;
    hlx::CExpEval* evaluatorObject = nullptr;
    // The key registry, with its readers; without one the framework's readers apply.
    hlx::CConfigNames* names = nullptr;
    CTFTPFDManagerMap managers;
    CUDPPublisherPtr publisher;
    CTFTPEventPublisher eventObject;
    CTFTPEventPublisherPtr events;
    bool abortResult = false;
    std::vector<uint32_t> aborted;
};

} // namespace hlx::test
