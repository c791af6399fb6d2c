#pragma once

#include <cstdint>

// The rows a traversing select asks for, numbered from 1, both ends included; -1 is unset.
class CDBRowRange {
public:
    CDBRowRange() = default;
    CDBRowRange(int32_t first, int32_t last) : m_first(first), m_last(last) {}
    CDBRowRange(const CDBRowRange& other) = default;
    CDBRowRange& operator=(const CDBRowRange& other) = default;
    virtual ~CDBRowRange();

    int32_t first() const { return m_first; }
    int32_t last() const { return m_last; }
    bool valid() const { return m_first >= 0 && m_last >= 0; }

private:
    int32_t m_first = -1;
    int32_t m_last = -1;
};
