/*
 * Keeps a row's values with its table name and state flags; the primary key has no member of its
 * own but sits in the map as a column, so pk() parses it on each call.
 */
#include "oodb/CDBStringMap.h"

#include "oodb/CDBConstants.h"

#include <utility>

CDBStringMap::CDBStringMap() : hlx::CStringMap(false) {}

CDBStringMap::CDBStringMap(const std::string& tableName) : hlx::CStringMap(false), m_tableName(tableName) {}

// The state-noted flag is not copied and starts false in the copy.
CDBStringMap::CDBStringMap(const CDBStringMap& other)
    : hlx::CStringMap(other), m_modified(other.m_modified), m_tableName(other.m_tableName), m_loaded(other.m_loaded) {}

CDBStringMap::~CDBStringMap() = default;

void CDBStringMap::swap(CDBStringMap& other) {
    map_t::swap(other);
    std::swap(m_modified, other.m_modified);
    m_tableName.swap(other.m_tableName);
}

void CDBStringMap::setModified(bool modified) {
    m_modified = modified;
    m_stateNoted = false;
}

void CDBStringMap::setHasData(bool loaded) {
    m_loaded = loaded;
    m_stateNoted = false;
}

uint32_t CDBStringMap::pk() const {
    return getULong(PRIMARY_KEY_NAME());
}

void CDBStringMap::setPk(uint32_t key) {
    set(PRIMARY_KEY_NAME(), key);
}

// The column is set to "0" rather than removed, so hasNoPk() is true afterwards.
void CDBStringMap::clearPk() {
    set(PRIMARY_KEY_NAME(), "0");
}
