/*
 * Turns each logged message and each exception stack into strings held in two separate lists,
 * which tests copy out under the same lock that the writers take; the order between a line and a
 * chain is not kept.
 */
#pragma once

// A logger for tests that records what reaches it.

#include "extended/CExceptionFacade.h"
#include "extended/CLog.h"
#include "standard/CException.h"
#include "standard/CMessage.h"

#include <cstdint>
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
        uint32_t code;
    };

    void configure() override {}
    hlx::CStringMap* targetKinds() override { return nullptr; }
    // A stack of three gives one chain of three texts in stack order; an empty stack still adds an
    // empty chain.
    void logException(const CExceptionFacade::stack_t& stack) override {
        std::vector<std::string> texts;
        for (const CExceptionFacade::pointer_t& e : stack)
            texts.push_back(e.get()->text());
        std::lock_guard<std::mutex> guard(m_lock);
        m_chains.push_back(texts);
    }
    void log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t code) override {
        std::lock_guard<std::mutex> guard(m_lock);
        // formatted() runs with the lock held, so it must not log here: std::mutex is not
        // recursive.
        m_lines.push_back({severity, message.formatted(), message.module(), code});
    }
    // log() does not consult these two, so it records every severity.
    bool verboseEnabled() override { return false; }
    bool debugEnabled() override { return false; }
    std::string name() override { return "test"; }
    void registerTarget(hlx::CLogTarget*) override {}
    void deregisterTarget(hlx::CLogTarget*) override {}

    // A copy, since a later push_back may reallocate the list.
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

} // namespace hlx::test
