#pragma once

#include "oodb/CDBResultPtr.h"

#include <cstdint>
#include <string>

// Names one record of a persistent object: its prototype (table), its primary key (-1 while the row
// does not exist) and, once fetched or created, the record itself. Two ids of one prototype and key
// are equal whether or not they hold the record.
class CPrstSimpleID {
public:
    // No record, key -1, prototype "undefined".
    CPrstSimpleID();
    CPrstSimpleID(const std::string& prototypeName, int32_t pk);
    CPrstSimpleID(const std::string& prototypeName, int32_t pk, const CDBResultPtr& record);
    CPrstSimpleID(const CPrstSimpleID& other) = default;
    virtual ~CPrstSimpleID();

    CPrstSimpleID& operator=(const CPrstSimpleID& other);
    void swap(CPrstSimpleID& other) noexcept;
    void reset();

    bool operator==(const CPrstSimpleID& other) const {
        return m_pk == other.m_pk && m_prototypeName == other.m_prototypeName;
    }
    bool operator!=(const CPrstSimpleID& other) const { return !(*this == other); }

    int32_t pk() const { return m_pk; }
    void setPK(int32_t pk) { m_pk = pk; }
    const std::string& prototypeName() const { return *m_prototypeName; }
    void setPrototypeName(const std::string& name);

    // A new reference to the record, or null.
    CDBResultPtr record() const { return m_record; }
    bool hasRecord() const { return m_record.valid(); }
    // Keeps the record and takes its key ("PK"; -1 when it has none, or for a null record); returns
    // the key.
    int32_t setRecord(const CDBResultPtr& record);

    // The key of a record as an id holds it: its "PK" read as a number, -1 when empty or absent.
    static int32_t pkOf(const CDBResultClone& record);
    // The name of the record's result prototype, or its table name when it has none.
    static const std::string& prototypeNameOf(const CDBResultClone& record);

private:
    CDBResultPtr m_record;
    int32_t m_pk;
    // Kept once for the process (hlx::interned_text): the names are the schema's tables, and every
    // object copies its ids several times. Equal names are the same copy.
    const std::string* m_prototypeName;
};
