/*
 * Keeps what the code under test logs, aborts and fails with, so that a test can inspect it
 * afterwards. The log's mutex guards both of its lists, and readers get copies that later logging
 * cannot change.
 */
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include "extended/CExceptionFacade.h"

namespace hlx::test {

void CRecordingLog::logException(const CExceptionFacade::stack_t& stack) {
    std::vector<std::string> texts;
    // The texts are collected before the lock is taken, so the mutex is held only for the append.
    for (const CExceptionFacade::pointer_t& e : stack)
        texts.push_back(e.get()->text());
    std::lock_guard<std::mutex> guard(m_lock);
    m_chains.push_back(texts);
}

void CRecordingLog::log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t errorCode) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back({severity, message.formatted(), message.module(), errorCode});
}

std::vector<CRecordingLog::CLine> CRecordingLog::lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
}

std::vector<std::vector<std::string>> CRecordingLog::chains() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_chains;
}

void CRecordingLog::clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.clear();
    m_chains.clear();
}

// `events` points at `eventObject`, which is declared earlier and so is constructed first; keep
// that order.
CFakeTFTPController::CFakeTFTPController() : eventObject(this), events(&eventObject) {}

CFakeTFTPController::~CFakeTFTPController() = default;

bool CFakeTFTPController::abortTransfer(uint32_t transferId) {
    // Recorded whatever the answer, so refused aborts can be checked as well.
    aborted.push_back(transferId);
    return abortResult;
}

std::string CFakeTFTPController::takeFailure() {
    CExceptionFacade* stack = exceptionFacade();
    if (stack->size() == 0)
        return "<nothing>";
    // Copied before the clear, which drops the exceptions; the size check above ensures that there
    // is an outermost one.
    const std::string text = stack->outer().text();
    stack->clear();
    return text;
}

} // namespace hlx::test
