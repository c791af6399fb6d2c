#include "extended/CLogTLS.h"

#include "extended/CLogTarget.h"
#include "standard/CMessage.h"

CLogTLS::CLogTLS(CMasterController* controller, const std::string& appName, int32_t facility)
    : m_controller(controller), m_facility(facility), m_appName(appName), m_levels(hlx::CException::severityMask("*")) {
}

CLogTLS::~CLogTLS() {
    removeOwnedTargets();
}

void CLogTLS::registerTarget(hlx::CLogTarget* target, bool owned) {
    if (target == nullptr)
        HLX_THROW("CLogTLS::registerTarget", HLX_MSG("Failed to register log target."), HLX_MSG("Invalid target."));
    target->setOwned(owned);
    hlx::CLogTarget*& slot = m_targets[target->name()];
    if (slot != nullptr && slot != target && slot->owned())
        delete slot;
    slot = target;
}

void CLogTLS::deregisterTarget(hlx::CLogTarget* target) {
    if (target == nullptr || target->owned())
        HLX_THROW("CLogTLS::deregisterTarget",
                  HLX_MSG("Failed to deregister log target '%1'.").push(target != nullptr ? target->name() : ""),
                  HLX_MSG("Invalid or unmanaged target."));
    auto it = m_targets.find(target->name());
    if (it != m_targets.end() && it->second == target)
        m_targets.erase(it);
}

void CLogTLS::setTargets(const targets_t& targets) {
    removeOwnedTargets();
    for (const auto& entry : targets) {
        if (entry.second == nullptr)
            continue;
        if (!m_targets.emplace(entry.first, entry.second).second && entry.second->owned())
            delete entry.second;
    }
}

void CLogTLS::removeOwnedTargets() {
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        if (it->second->owned()) {
            delete it->second;
            it = m_targets.erase(it);
        } else {
            ++it;
        }
    }
}

void CLogTLS::holdErrors() {
    m_holdsErrors = true;
    m_heldErrors.clear();
    m_heldBeyond = 0;
}

void CLogTLS::keepError(std::string line) {
    if (!m_holdsErrors)
        return;
    if (m_heldErrors.size() < kMaxHeldLines)
        m_heldErrors.push_back(std::move(line));
    else
        ++m_heldBeyond;
}

std::vector<std::string> CLogTLS::takeHeldErrors() {
    std::vector<std::string> lines;
    lines.swap(m_heldErrors);
    if (m_heldBeyond > 0)
        lines.push_back(
            HLX_MSG("%1 more error lines were logged.").push(static_cast<unsigned long long>(m_heldBeyond)).text() +
            "\n");
    m_holdsErrors = false;
    m_heldBeyond = 0;
    return lines;
}
