#pragma once

#include "standard/CStringMap.h"

#include <cstdint>
#include <string>

// The column values of one row, by column name with letter case, with the row's table and state.
class CDBStringMap : public hlx::CStringMap {
public:
    CDBStringMap();
    explicit CDBStringMap(const std::string& tableName);
    // Values, table name, modified and loaded.
    CDBStringMap(const CDBStringMap& other);
    CDBStringMap& operator=(const CDBStringMap&) = delete;
    ~CDBStringMap() override;

    // Exchanges the values, the modified flag and the table name; the loaded flags stay.
    void swap(CDBStringMap& other);

    const std::string& tableName() const { return m_tableName; }
    void setTableName(const std::string& name) { m_tableName = name; }

    // Setting the modified or the loaded flag clears the state-noted flag.
    bool isModified() const { return m_modified; }
    void setModified(bool modified);
    bool hasData() const { return m_loaded; }
    void setHasData(bool loaded);
    // Whether the record's state since its last flag change has been noted; nothing in this layer
    // sets it, every change of the flags above clears it.
    bool isStateNoted() const { return m_stateNoted; }
    void setStateNoted(bool noted) { m_stateNoted = noted; }

    // "PK" as an unsigned decimal number; an absent or empty "PK" reads 0 (no key yet), text that is
    // not such a number throws the number conversion's exception.
    uint32_t pk() const;
    void setPk(uint32_t key);
    void clearPk();
    bool hasNoPk() const { return pk() == 0; }

private:
    bool m_modified = false;
    std::string m_tableName;
    bool m_loaded = false;
    bool m_stateNoted = false;
};
