#include "oodb_persistence/CIPrstAbstractFactory.h"

#include "oodb_persistence/CIPrstObjectAbstractFactory.h"
#include "oodb_persistence/CPrstDefDBProxyAbstractFactory.h"

CIPrstAbstractFactory::CIPrototypeMap::~CIPrototypeMap() = default;

CIPrstAbstractFactory::~CIPrstAbstractFactory() {
    delete m_objectFactory;
    delete m_dbProxyFactory;
    for (auto& [name, map] : m_prototypeMaps)
        delete map;
}

CPrstDBProxy* CIPrstAbstractFactory::dbProxy(const std::string& table) {
    return (*m_dbProxyFactory)[table];
}
