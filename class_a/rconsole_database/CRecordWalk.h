#pragma once

#include "oodb_persistence/CPrstUserBase.h"
#include "rconsole_database/CConsoleCondition.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

// The change notes of a write command: a record's unique id and the event kind ("add", "del",
// "modify"), in the order they arose.
using CChangeNotes = std::deque<std::pair<int32_t, std::string>>;

// The walk of a write command over the rows of its where text: each page lies above the highest
// primary key of the page before, so every matching row is met once, however the command changes
// the rows it passed, and rows that the user may not read are stepped over instead of ending it.
class CRecordWalk {
public:
    explicit CRecordWalk(std::string where) : m_where(std::move(where)) {}

    // The condition of the next page; the selects sort by primary key, ascending, by default.
    std::string where() const {
        return CConsoleCondition::andConditions("T.PK > " + std::to_string(m_lastKey), m_where);
    }
    // Notes the page's highest key (before the page is filtered by the reader's rights) and hands
    // the page on; an empty or missing page ends the walk.
    template <class RAW>
    RAW* page(RAW* raw) {
        m_more = raw != nullptr && !raw->empty();
        if (m_more)
            for (const auto* object : *raw)
                m_lastKey = std::max(m_lastKey, static_cast<const CPrstUserBase*>(object)->id().topLevel().pk());
        return raw;
    }
    bool more() const { return m_more; }
    int32_t lastKey() const { return m_lastKey; }

private:
    std::string m_where;
    int32_t m_lastKey = -1;
    bool m_more = true;
};
