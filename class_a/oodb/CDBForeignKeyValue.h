#pragma once

#include "oodb/CDBResultPtr.h"

#include <cstdint>

class CDBForeignKeyClass;
class CDBForeignKeyMap;

// One foreign key of one record: its description, the record it refers to once the persistence
// framework has fetched it, and whether that record may no longer match the key column.
class CDBForeignKeyValue {
public:
    // Key -1 and stale; the record may be null.
    CDBForeignKeyValue(CDBForeignKeyMap* owner, const CDBForeignKeyClass* keyClass, CDBResultClone* record = nullptr)
        : m_cachedRecord(record), m_keyClass(keyClass), m_owner(owner) {}
    // A copy holds the cached record too.
    CDBForeignKeyValue(const CDBForeignKeyValue& other) = default;
    CDBForeignKeyValue& operator=(const CDBForeignKeyValue& other) = default;
    virtual ~CDBForeignKeyValue();

    CDBResultPtr cachedRecord() const { return m_cachedRecord; }
    // Key and stale mark stay as they are.
    void setCachedRecord(const CDBResultPtr& record) { m_cachedRecord = record; }

    int32_t key() const { return m_key; }
    bool isStale() const { return m_stale; }
    void setStale(bool stale) { m_stale = stale; }
    const CDBForeignKeyClass* keyClass() const { return m_keyClass; }
    CDBForeignKeyMap* owner() const { return m_owner; }

private:
    CDBResultPtr m_cachedRecord;
    int32_t m_key = -1;
    bool m_stale = true;
    const CDBForeignKeyClass* m_keyClass;
    CDBForeignKeyMap* m_owner;
};
