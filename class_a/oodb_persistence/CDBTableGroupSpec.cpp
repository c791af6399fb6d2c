#include "oodb_persistence/CDBTableGroupSpec.h"

#include "standard/hlx_text.h"

CDBTableGroupSpec::~CDBTableGroupSpec() = default;

bool CDBTableGroupSpec::contains(const std::string& tableName) const {
    if (m_tables.count(tableName) != 0)
        return true;
    for (const std::string& pattern : m_tables)
        if (hlx::wildcard_match(pattern, tableName))
            return true;
    return false;
}
