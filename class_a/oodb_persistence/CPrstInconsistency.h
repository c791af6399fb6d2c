#pragma once

#include "standard/CException.h"

#include <cstdint>
#include <string>

class CPrstDBSession;

// Logs the failure at its severity through the logger of the session's host, when there is one.
void logPersistenceFailure(CPrstDBSession* session, const hlx::CException& e);

// The record of the table and key that a stored reference names came back matches times instead of
// once: the file is inconsistent. That is logged, since it is no failure of the request alone, and
// thrown as E.
template <class E>
[[noreturn]] void raiseInconsistency(CPrstDBSession* session, const hlx::CThrowSite& site, uint32_t matches,
                                     const std::string& table, int32_t pk) {
    try {
        hlx::raise<E>(
            site, HLX_MSG("Cannot create persistent object instance."),
            HLX_MSG("Database inconsistency with %1 matches for <%2,%3>.").push(matches).push(table).push(pk));
    } catch (E& e) {
        logPersistenceFailure(session, e);
        throw;
    }
}
