#pragma once

#include "standard/CVariant.h"

#include <cstddef>
#include <deque>

namespace hlx {

// An ordered list of variants held by value: appending and taking the last value off are
// constant-time, earlier values never move, and copies are deep.
class CMultiVariant {
public:
    using iterator = std::deque<CVariant>::iterator;
    using const_iterator = std::deque<CVariant>::const_iterator;

    CMultiVariant() = default;
    CMultiVariant(const CMultiVariant& other) = default;
    CMultiVariant& operator=(const CMultiVariant& other) = default;
    virtual ~CMultiVariant();

    size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    void push_back(const CVariant& value) { m_values.push_back(value); }
    // back and pop_back need a value in the list.
    CVariant& back() { return m_values.back(); }
    const CVariant& back() const { return m_values.back(); }
    void pop_back() { m_values.pop_back(); }
    void clear() { std::deque<CVariant>().swap(m_values); }

    iterator begin() { return m_values.begin(); }
    iterator end() { return m_values.end(); }
    const_iterator begin() const { return m_values.begin(); }
    const_iterator end() const { return m_values.end(); }

private:
    std::deque<CVariant> m_values;
};

} // namespace hlx
