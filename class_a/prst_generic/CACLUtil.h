#pragma once

#include "security/CAccessID.h"

#include <cstdint>

class CPrstDBSession;

// The device access-control entries of a device account, for the account that goes: bound to a
// session, it removes them page by page, each committed at once.
class CACLUtil {
public:
    static constexpr int32_t kPageSize = 100;

    explicit CACLUtil(CPrstDBSession* session) : m_session(session) {}

    // The number of entries removed; none when the session does not know the entries' class.
    int32_t removeEntries(const CAccessID& account);

private:
    CPrstDBSession* m_session;
};
