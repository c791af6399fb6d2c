/*
 * Builds a set of upper-case column names once and answers lookups from it, so that a name written
 * in any letter case resolves to one spelling. of() collects the names from the session's table
 * registration and passes them to the constructor; column() and columns() then just read the set.
 */
#include "rconsole_database/CRecordColumns.h"

#include "oodb/CDBCaseConverter.h"
#include "oodb_persistence/CPrstDBProxy.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstUserBase.h"

#include <cctype>

CRecordColumns::CRecordColumns(const std::string& objectName, const std::vector<std::string>& columns, bool secured)
    : m_objectName(objectName), m_secured(secured) {
    // The set drops duplicates, so a registration that lists PK as well still yields it once.
    for (const std::string& name : columns)
        m_columns.insert(CDBCaseConverter().toUpper(name));
}

CRecordColumns CRecordColumns::of(const CPrstUserBase& prototype, const std::string& objectName) {
    // The back end keys every table by PK, which no registration lists.
    std::vector<std::string> names{"PK"};
    CPrstDBProxy* table = (*prototype.dbSession())[prototype.id().topLevel().prototypeName()];
    for (const auto& [column, type] : table->columnTypes())
        names.push_back(column);
    return CRecordColumns(objectName, names, prototype.isSecured());
}

std::string CRecordColumns::column(const std::string& name) const {
    // Only a plain name can be one: the case converter would stop at a NUL.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return std::string();
    // A dot fails here too: "T.NAME" gives the empty text, so a caller has to strip the prefix
    // first.
    for (char c : name) {
        if (c != '_' && !std::isalnum(static_cast<unsigned char>(c)))
            return std::string();
    }
    std::string upper = CDBCaseConverter().toUpper(name);
    return m_columns.count(upper) != 0 ? upper : std::string();
}

std::vector<std::string> CRecordColumns::columns() const {
    return std::vector<std::string>(m_columns.begin(), m_columns.end());
}
