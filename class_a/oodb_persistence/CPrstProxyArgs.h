#pragma once

#include "oodb/CDBTypeStringMap.h"

#include <string>

class CPrstDBSession;

// One table for which a database proxy is to be made: its name, its columns with their field-type
// tokens, the database folder and the session (not owned). Copies are member-wise.
class CPrstProxyArgs {
public:
    CPrstProxyArgs();
    CPrstProxyArgs(const std::string& databasePath, const std::string& tableName, const CDBTypeStringMap& columns,
                   CPrstDBSession* session);
    CPrstProxyArgs(const CPrstProxyArgs& other) = default;
    CPrstProxyArgs& operator=(const CPrstProxyArgs& other) = default;
    virtual ~CPrstProxyArgs();

    // Column name to token, such as "OID" to "[__DB_TYPE_LONG__]".
    CDBTypeStringMap& columns() { return m_columns; }
    const CDBTypeStringMap& columns() const { return m_columns; }

    CPrstDBSession* session() const { return m_session; }
    void setSession(CPrstDBSession* session) { m_session = session; }
    const std::string& tableName() const { return m_tableName; }
    void setTableName(const std::string& name) { m_tableName = name; }
    const std::string& databasePath() const { return m_databasePath; }
    void setDatabasePath(const std::string& path) { m_databasePath = path; }

private:
    CDBTypeStringMap m_columns;
    CPrstDBSession* m_session = nullptr;
    std::string m_tableName;
    std::string m_databasePath;
};
