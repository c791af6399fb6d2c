#include "oodb/CDBQuerySpec.h"

#include <utility>

CDBQuerySpec::CDBQuerySpec() : m_arguments(true) {}

CDBQuerySpec& CDBQuerySpec::operator=(const CDBQuerySpec& other) {
    CDBQuerySpec copy(other);
    swap(copy);
    return *this;
}

CDBQuerySpec::~CDBQuerySpec() = default;

void CDBQuerySpec::swap(CDBQuerySpec& other) noexcept {
    using std::swap;
    swap(m_target, other.m_target);
    swap(m_condition, other.m_condition);
    swap(m_columns, other.m_columns);
    // Both maps ignore case and keep the default separator, so exchanging the trees is enough.
    m_arguments.hlx::CStringMap::map_t::swap(other.m_arguments);
    swap(m_resultKind, other.m_resultKind);
    swap(m_traverseSource, other.m_traverseSource);
    swap(m_traverseArgument, other.m_traverseArgument);
}

// Only the pairs: a copy of the map would take over its case rule and its separator.
void CDBQuerySpec::setArguments(const hlx::CStringMap& arguments) {
    hlx::CStringMap copy(true);
    copy.insert(arguments.begin(), arguments.end());
    m_arguments.hlx::CStringMap::map_t::swap(copy);
}

void CDBQuerySpec::setArgument(const std::string& key, const std::string& value) {
    m_arguments[key] = value;
}

std::string CDBQuerySpec::argument(const std::string& key) const {
    return m_arguments.exists(key) ? m_arguments.get(key) : std::string("NO_VALUE_FOUND");
}
