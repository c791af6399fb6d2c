#pragma once

#include "oodb/CDBForeignKeyValue.h"

#include <cstddef>
#include <map>
#include <string>

class CDBForeignKeyClassMap;

namespace hlx {
class CStringMap;
}

// The foreign-key values of one record by attribute name, compared with letter case. It belongs to
// the record and is used on the record's thread.
class CDBForeignKeyMap {
public:
    using map_t = std::map<std::string, CDBForeignKeyValue>;
    using iterator = map_t::iterator;
    using const_iterator = map_t::const_iterator;

    CDBForeignKeyMap() = default;
    CDBForeignKeyMap(const CDBForeignKeyMap&) = delete;
    CDBForeignKeyMap& operator=(const CDBForeignKeyMap&) = delete;
    virtual ~CDBForeignKeyMap();

    // The column map of the record that owns this map; not owned.
    hlx::CStringMap* record() const { return m_record; }
    void setRecord(hlx::CStringMap* record) { m_record = record; }

    // A copy of the value under the name; false, and nothing changes, when the name is taken.
    bool insert(const std::string& name, const CDBForeignKeyValue& value);
    // A missing name throws CDBException<14>.
    CDBForeignKeyValue& find(const std::string& name);
    const CDBForeignKeyValue& find(const std::string& name) const;
    void setStale(bool stale);

    // Becomes the map of the record, with an empty value per class, and writes -1 into the record's
    // column of each class: no record referred to yet. Without the columns, for a record whose maker
    // writes them, the columns are left alone.
    void fill(hlx::CStringMap& record, const CDBForeignKeyClassMap& classes, bool columns = true);

    bool empty() const { return m_values.empty(); }
    size_t size() const { return m_values.size(); }
    iterator begin() { return m_values.begin(); }
    iterator end() { return m_values.end(); }
    const_iterator begin() const { return m_values.begin(); }
    const_iterator end() const { return m_values.end(); }

private:
    hlx::CStringMap* m_record = nullptr;
    map_t m_values;
};
