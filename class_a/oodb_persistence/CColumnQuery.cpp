#include "oodb_persistence/CColumnQuery.h"

#include "oodb/CDBConditionText.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstException.h"
#include "standard/CException.h"

#include <algorithm>
#include <limits>

CColumnQuery::CColumnQuery(const std::string& name)
    : CIQuery(KEY_PAGER, name), m_highPK(std::numeric_limits<int32_t>::max()) {}

CColumnQuery::~CColumnQuery() = default;

bool CColumnQuery::prepare(const std::string& where, const CPrstSelectArgs& args, int32_t low, int32_t high,
                           int32_t mode, int32_t depth, int32_t pageSize) {
    // The window goes beside the condition in parentheses; a condition that closes them itself would
    // take its rows from outside the window, and balances with them, out of the proxy's sight.
    if (!CDBConditionText::balanced(where))
        hlx::raise<CPrstException<14>>(HLX_SITE("CColumnQuery::prepare"),
                                       HLX_MSG("Condition refused for key pager '%1'.").push(name()),
                                       HLX_MSG("Unbalanced parentheses."));
    m_baseWhere = where;
    m_whereText.clear();
    m_args = args;
    m_highPK = high;
    m_lowPK = low;
    _prepared(mode, depth, pageSize);
    m_keyStep = m_nextKeyStep = FIRST_KEY_STEP();
    m_windowStart = m_position = isAscending() ? low : high;
    return isAscending();
}

void CColumnQuery::buildWindow() {
    m_windowStart = m_position;
    std::string window;
    if (isAscending())
        window = " (T.pk >= " + std::to_string(m_position) + ") AND (T.pk < " +
                 std::to_string(m_position + m_nextKeyStep) + ")";
    else
        window = " (T.pk <= " + std::to_string(m_position) + ") AND (T.pk > " +
                 std::to_string(m_position - m_nextKeyStep) + ")";
    m_keyStep = m_nextKeyStep;
    m_whereText = (m_baseWhere.empty() ? std::string() : "(" + m_baseWhere + ") AND ") + window;
}

// By the objects delivered: a page run again from the position then begins right after the last one.
void CColumnQuery::advance(int32_t count, int32_t lastPK) {
    if (isAscending())
        m_position = std::max<int64_t>(int64_t(lastPK) + 1, m_position + count);
    else
        m_position = std::min<int64_t>(int64_t(lastPK) - 1, m_position - count);
}

void CColumnQuery::growStep() {
    if (m_nextKeyStep < MAX_KEY_STEP())
        m_nextKeyStep = 2 * m_keyStep;
}

// The ends are included: a key on the start of the last window is listed too. Without a step the
// window would never move.
bool CColumnQuery::nextWindow() {
    if (m_keyStep == 0)
        return false;
    if (isAscending()) {
        m_position = m_windowStart + m_keyStep;
        return m_position <= m_highPK;
    }
    m_position = m_windowStart - m_keyStep;
    return m_lowPK <= m_position;
}

void CColumnQuery::_setPlace(const CPlace& place) {
    m_position = place.position;
    m_windowStart = place.window;
    m_keyStep = place.step;
    m_nextKeyStep = place.nextStep;
}
