/*
 * Builds the arguments of a select; texts that a constructor is not given stay empty, and the row
 * range stays at -1, which means every row.
 */
#include "oodb_persistence/CPrstSelectArgs.h"

#include "oodb/CDBConstants.h"

CPrstSelectArgs::CPrstSelectArgs() = default;

CPrstSelectArgs::CPrstSelectArgs(const std::string& where) : m_where(where) {}

CPrstSelectArgs::CPrstSelectArgs(const std::string& sortOrder, const std::string& sortColumn, const std::string& where)
    : m_sortOrder(sortOrder), m_sortColumn(sortColumn), m_where(where) {}

CPrstSelectArgs::~CPrstSelectArgs() = default;

bool CPrstSelectArgs::isAscending(const std::string& sortOrder) {
    return isAscendingSortOrder(sortOrder);
}
