#pragma once

#include "extended/CLogFacility.h"
#include "standard/CException.h"

#include <cstdint>
#include <map>
#include <string>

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

private:
    CMasterController* m_controller;
    targets_t m_targets;
    CLogFacility m_facility;
    std::string m_appName;
    int32_t m_levels;
};
