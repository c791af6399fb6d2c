#pragma once

#include "extended/CExceptionFacade.h"
#include "standard/CException.h"
#include "standard/CMessage.h"

#include <cstdint>
#include <string>

namespace hlx {
class CLogTarget;
class CStringMap;
} // namespace hlx

// The logger as every thread of the system sees it. Logging calls hand the work to the logger and
// return without waiting for the output; every operation may be called from any thread.
class CLog {
public:
    virtual ~CLog();

    // Applies the logging keys of the configuration; throws on failure.
    virtual void configure() = 0;
    // Applies the logging keys of the settings given instead (a change not stored yet). A setting that
    // the logger cannot take (the levels, the list of targets or a target's setting) throws, after its key
    // is put in failedKey, and the logger keeps its targets, levels and facility.
    virtual void configure(const hlx::CStringMap& settings, std::string& failedKey) = 0;
    // A new map of the target kinds that configuration accepts, kind name to description; the caller
    // deletes it.
    virtual hlx::CStringMap* targetKinds() = 0;
    // Logs an exception chain, innermost first.
    virtual void logException(const CExceptionFacade::stack_t& stack) = 0;
    // Logs one exception alone, as a chain of its copy.
    void logOne(const hlx::CException& e);
    virtual void log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t errorCode) = 0;
    // Whether building a costly verbose or debug message is worth it.
    virtual bool verboseEnabled() = 0;
    virtual bool debugEnabled() = 0;
    // From now on the calling thread's log calls never wait for the logger: what it has no room for is
    // dropped and counted. For a thread that must keep its pace whatever it logs, the TFTP engine's.
    virtual void neverWaitOnThisThread();
    // Before the process takes another account (-1 keeps an id): what the targets created and keep open,
    // such as a log file, becomes that account's; a file that cannot be given is logged as a warning.
    // Returns once it is done. Nothing to give here.
    virtual void giveCreatedFiles(int64_t uid, int64_t gid);
    // The application name under which the logger writes.
    virtual std::string name() = 0;
    // A registered target stays its registrant's, who deregisters it before deleting it.
    virtual void registerTarget(hlx::CLogTarget* target) = 0;
    virtual void deregisterTarget(hlx::CLogTarget* target) = 0;
};
