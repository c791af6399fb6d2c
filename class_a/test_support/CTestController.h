/*
 * Gives code under test a controller whose logger keeps everything in memory for the test to read
 * back. Single messages and exception chains go into separate lists that share one mutex, and the
 * readers hand out copies, so a test can look while other threads still log. The remaining
 * overrides return fixed values, null or nothing.
 */
#pragma once

// A master controller for tests that need one: the shared parts of the base, a recording logger and
// fixed directories.

#include "extended/CLog.h"
#include "extended/CMasterController.h"

#include <mutex>
#include <string>
#include <vector>

namespace hlx::test {

// Records what reaches the logger.
class CTestLog : public CLog {
public:
    struct CLine {
        hlx::CException::severity_t severity;
        std::string text;
        std::string module;
    };

    void configure() override {}
    void configure(const hlx::CStringMap&, std::string&) override {}
    hlx::CStringMap* targetKinds() override { return nullptr; }
    // One call adds one chain, in the stack's order: a stack of three exceptions becomes one entry
    // of three texts. The texts are gathered before the lock is taken, so it is held just for the
    // append.
    void logException(const CExceptionFacade::stack_t& stack) override {
        std::vector<std::string> texts;
        for (const CExceptionFacade::pointer_t& e : stack)
            texts.push_back(e.get()->text());
        std::lock_guard<std::mutex> guard(m_lock);
        m_chains.push_back(texts);
    }
    // Nothing is filtered by severity, and the message is formatted at once, so the stored line
    // does not depend on the message object afterwards.
    void log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back({severity, message.formatted(), message.module()});
    }
    bool verboseEnabled() override { return false; }
    bool debugEnabled() override { return false; }
    std::string name() override { return "test"; }
    void registerTarget(hlx::CLogTarget*) override {}
    void deregisterTarget(hlx::CLogTarget*) override {}

    // The copy is a snapshot: lines logged later do not show up in it, so call again to see them.
    std::vector<CLine> lines() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    std::vector<std::vector<std::string>> chains() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_chains;
    }

private:
    std::mutex m_lock;
    std::vector<CLine> m_lines;
    std::vector<std::vector<std::string>> m_chains;
};

// A controller with the shared parts of the base and a recording logger.
class CTestController : public CMasterController {
public:
    int32_t applicationId() override { return 7; }
    int32_t start() override { return 0; }
    config_ptr_t config() override { return config_ptr_t(); }
    // The logger is a member, so the pointer is valid only as long as this controller lives and
    // must not be deleted.
    CLog* logger() override { return &log; }
    hlx::CExpEval* evaluator() override { return nullptr; }
    hlx::CConfigNames* configNames() override { return nullptr; }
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

    CTestLog log;
};

} // namespace hlx::test
