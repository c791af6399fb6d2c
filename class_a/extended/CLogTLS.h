#pragma once

#include "extended/CLogFacility.h"
#include "standard/CException.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CMasterController;

namespace hlx {
class CLogTarget;
}

// The log context of the logger thread: the targets it writes to, the syslog facility, the
// application name and the severities to write. Used only by the thread that owns it.
class CLogTLS {
public:
    using targets_t = std::map<std::string, hlx::CLogTarget*>;

    // No targets; every severity is written.
    CLogTLS(CMasterController* controller, const std::string& appName, int32_t facility);
    // Deletes the owned targets.
    virtual ~CLogTLS();
    CLogTLS(const CLogTLS&) = delete;
    CLogTLS& operator=(const CLogTLS&) = delete;

    // Files the target under its name with the given owned flag. An owned target that it replaces is
    // deleted; a registered one is left to its registrant.
    void registerTarget(hlx::CLogTarget* target, bool owned);
    // Removes a registered target, which is not deleted; a target that is not filed is no error.
    // Owned targets are refused.
    void deregisterTarget(hlx::CLogTarget* target);
    // Replaces the owned targets by those of the map, which become the context's. A registered target
    // keeps its name: the new target of that name is deleted.
    void setTargets(const targets_t& targets);
    void removeOwnedTargets();

    CMasterController* controller() const { return m_controller; }
    const std::string& appName() const { return m_appName; }
    const targets_t& targets() const { return m_targets; }
    int32_t levels() const { return m_levels; }
    void setLevels(int32_t levels) { m_levels = levels; }
    CLogFacility facility() const { return m_facility; }
    void setFacility(int32_t facility) { m_facility = CLogFacility(facility); }

    // While a start may still be refused, the error lines that no standard-output target shows are kept
    // as well, for standard error; at most kMaxHeldLines of them, the others only counted.
    static constexpr size_t kMaxHeldLines = 100;
    bool holdsErrors() const { return m_holdsErrors; }
    // Begins holding afresh.
    void holdErrors();
    void keepError(std::string line);
    // Ends the holding and gives the lines kept, with a last one that counts those beyond the limit.
    std::vector<std::string> takeHeldErrors();

private:
    CMasterController* m_controller;
    targets_t m_targets;
    CLogFacility m_facility;
    std::string m_appName;
    int32_t m_levels;
    bool m_holdsErrors = false;
    std::vector<std::string> m_heldErrors;
    uint64_t m_heldBeyond = 0;
};
