/*
 * Holds the foreign-key values of a record: fill creates them from the prototype's classes, find
 * looks them up and setStale marks them together. The values made by fill point back to this map.
 */
#include "oodb/CDBForeignKeyMap.h"

#include "oodb/CDBException.h"
#include "oodb/CDBForeignKeyClassMap.h"
#include "standard/CStringMap.h"

CDBForeignKeyMap::~CDBForeignKeyMap() = default;

bool CDBForeignKeyMap::insert(const std::string& name, const CDBForeignKeyValue& value) {
    return m_values.emplace(name, value).second;
}

CDBForeignKeyValue& CDBForeignKeyMap::find(const std::string& name) {
    return const_cast<CDBForeignKeyValue&>(static_cast<const CDBForeignKeyMap&>(*this).find(name));
}

const CDBForeignKeyValue& CDBForeignKeyMap::find(const std::string& name) const {
    const auto it = m_values.find(name);
    if (it == m_values.end())
        hlx::raise<CDBException<14>>(HLX_SITE("CDBForeignKeyMap::find"),
                                     HLX_MSG("Unable to find foreign key value for attribute '%1'.").push(name),
                                     HLX_MSG("No such attribute."));
    return it->second;
}

void CDBForeignKeyMap::setStale(bool stale) {
    for (auto& entry : m_values)
        entry.second.setStale(stale);
}

void CDBForeignKeyMap::fill(hlx::CStringMap& record, const CDBForeignKeyClassMap& classes, bool columns) {
    m_record = &record;
    for (const auto& [name, keyClass] : classes) {
        // A name already present keeps its value and cached record, yet its column is still set to
        // -1 below when columns is true.
        insert(name, CDBForeignKeyValue(this, keyClass));
        if (columns)
            record[name] = "-1";
    }
}
