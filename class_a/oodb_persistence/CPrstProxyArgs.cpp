#include "oodb_persistence/CPrstProxyArgs.h"

CPrstProxyArgs::CPrstProxyArgs() = default;

CPrstProxyArgs::CPrstProxyArgs(const std::string& databasePath, const std::string& tableName,
                               const CDBTypeStringMap& columns, CPrstDBSession* session)
    : m_columns(columns), m_session(session), m_tableName(tableName), m_databasePath(databasePath) {}

CPrstProxyArgs::~CPrstProxyArgs() = default;
