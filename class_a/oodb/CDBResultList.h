#pragma once

#include "oodb/CDBResultPtr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The records of a select, in order, each element holding one reference, and a flag that the
// database plug-in fills and this layer only carries. Every new list has room for 1000 records, so a
// select of up to 1000 rows fills it without moving its elements.
class CDBResultList {
public:
    using vector_t = std::vector<CDBResultPtr>;
    using iterator = vector_t::iterator;
    using const_iterator = vector_t::const_iterator;

    static constexpr int32_t kReserved = 1000;

    CDBResultList();
    CDBResultList(const CDBResultList& other);
    CDBResultList& operator=(const CDBResultList& other);
    ~CDBResultList();

    bool flag() const { return m_flag; }
    void setFlag(bool flag) { m_flag = flag; }

    int32_t size() const { return static_cast<int32_t>(m_records.size()); }
    bool empty() const { return m_records.empty(); }
    int32_t capacity() const { return static_cast<int32_t>(m_records.capacity()); }
    // The index must be below size().
    CDBResultPtr& at(int32_t index) { return m_records[static_cast<size_t>(index)]; }
    const CDBResultPtr& at(int32_t index) const { return m_records[static_cast<size_t>(index)]; }
    iterator begin() { return m_records.begin(); }
    iterator end() { return m_records.end(); }
    const_iterator begin() const { return m_records.begin(); }
    const_iterator end() const { return m_records.end(); }

    void push_back(const CDBResultPtr& record) { m_records.push_back(record); }
    void push_back(CDBResultClone* record) { m_records.emplace_back(record); }
    // The other's records after these, and its flag; nothing for the list itself.
    void append(const CDBResultList& other);
    // The flag and the room stay.
    void clear() { m_records.clear(); }
    iterator erase(iterator first, iterator last) { return m_records.erase(first, last); }
    // An index outside the list removes nothing.
    void eraseAt(int32_t index);
    bool contains(const CDBResultPtr& record) const;

private:
    bool m_flag = false;
    vector_t m_records;
};
