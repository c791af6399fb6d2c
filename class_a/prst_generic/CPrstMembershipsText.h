#pragma once

#include "standard/CStringMap.h"

#include <cstdint>
#include <string>

class CPrstDBSession;

// The text of a set of memberships, one "key=type" line per domain added, in byte order of the keys:
// the domain id in a numeric session, else the name of the domain's name row, or its id when it has
// none. Names come from the page's read-ahead when it holds them, else from the database.
class CPrstMembershipsText {
public:
    CPrstMembershipsText(CPrstDBSession* session, bool numeric) : m_session(session), m_numeric(numeric) {}

    // Throws for a type that is no domain type, and for a domain with more than one name row.
    void add(int32_t id, int32_t type);
    std::string string() const { return m_lines.string(); }

private:
    CPrstDBSession* m_session;
    bool m_numeric;
    hlx::CStringMap m_lines{false};
};
