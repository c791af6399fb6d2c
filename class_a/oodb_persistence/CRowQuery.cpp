#include "oodb_persistence/CRowQuery.h"

#include "oodb_persistence/CPrstConstants.h"

#include <algorithm>
#include <limits>

namespace {
// Row numbers are computed wide and kept within the 32-bit range of the select arguments.
int32_t clampedRow(int64_t row) {
    return static_cast<int32_t>(std::min<int64_t>(row, std::numeric_limits<int32_t>::max()));
}
} // namespace

CRowQuery::CRowQuery(const std::string& name)
    : CIQuery(ROW_PAGER, name), m_rowLimit(std::numeric_limits<int32_t>::max()) {}

CRowQuery::~CRowQuery() = default;

bool CRowQuery::prepare(const std::string& where, const CPrstSelectArgs& args, int32_t low, int32_t high,
                        int32_t mode, int32_t depth, int32_t pageSize) {
    m_whereText = where;
    m_args = args;
    m_rowLimit = high;
    _prepared(mode, depth, pageSize);
    m_rowStep = pageSize > MIN_ROW_STEP() ? pageSize : MIN_ROW_STEP();
    m_args.setFirstRow(low);
    m_args.setLastRow(low);
    return m_args.isAscending();
}

void CRowQuery::buildWindow() {
    m_args.setLastRow(clampedRow(std::min<int64_t>(m_rowLimit, int64_t(m_args.firstRow()) + m_rowStep - 1)));
}

void CRowQuery::advance(int32_t count, int32_t) {
    m_args.setFirstRow(clampedRow(int64_t(m_args.firstRow()) + count));
    _addTotal(count);
}

bool CRowQuery::nextWindow() {
    const int32_t first = m_args.firstRow();
    if (first >= m_rowLimit)
        m_args.setFirstRow(m_rowLimit);
    _clearTotal();
    return first < m_rowLimit;
}

void CRowQuery::_setPlace(const CPlace& place) {
    m_args.setFirstRow(static_cast<int32_t>(place.position));
    m_args.setLastRow(static_cast<int32_t>(place.window));
}
