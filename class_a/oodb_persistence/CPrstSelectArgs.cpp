#include "oodb_persistence/CPrstSelectArgs.h"

#include "standard/hlx_text.h"

CPrstSelectArgs::CPrstSelectArgs() = default;

CPrstSelectArgs::CPrstSelectArgs(const std::string& where) : m_where(where) {}

CPrstSelectArgs::CPrstSelectArgs(const std::string& sortOrder, const std::string& sortColumn, const std::string& where)
    : m_sortOrder(sortOrder), m_sortColumn(sortColumn), m_where(where) {}

CPrstSelectArgs::~CPrstSelectArgs() = default;

bool CPrstSelectArgs::isAscending(const std::string& sortOrder) {
    // An exact "asc" would descend for the "ASC" that the console accepts.
    return sortOrder.empty() || hlx::equalsNoCase(sortOrder, "asc");
}
