#include "oodb/CDBTypeStringMap.h"

CDBTypeStringMap::CDBTypeStringMap() : hlx::CStringMap(true) {}

// The base's copy constructor would take over the source's case rule; its assignment keeps ours.
CDBTypeStringMap::CDBTypeStringMap(const hlx::CStringMap& other) : hlx::CStringMap(true) {
    hlx::CStringMap::operator=(other);
}

CDBTypeStringMap::CDBTypeStringMap(const CDBTypeStringMap& other)
    : CDBTypeStringMap(static_cast<const hlx::CStringMap&>(other)) {}

CDBTypeStringMap::~CDBTypeStringMap() = default;

CDBTypeStringMap& CDBTypeStringMap::operator=(const hlx::CStringMap& other) {
    hlx::CStringMap::operator=(other);
    return *this;
}

CDBTypeStringMap& CDBTypeStringMap::operator=(const CDBTypeStringMap& other) {
    hlx::CStringMap::operator=(other);
    return *this;
}
