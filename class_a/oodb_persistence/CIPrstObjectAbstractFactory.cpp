#include "oodb_persistence/CIPrstObjectAbstractFactory.h"

#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstException.h"

CIPrstObjectAbstractFactory::CIPrstObjectAbstractFactory(CPrstAbstractFactory* abstractFactory)
    : m_abstractFactory(abstractFactory) {}

CIPrstObjectAbstractFactory::~CIPrstObjectAbstractFactory() {
    m_pending.clear();
    m_prototypes.clear();
}

CIPrstObjectPrototypePtr CIPrstObjectAbstractFactory::operator[](const std::string& className) {
    const auto found = m_prototypes.find(className);
    if (found == m_prototypes.end())
        hlx::raise<CPrstException<11>>(HLX_SITE("CIPrstObjectAbstractFactory::operator[]"),
                                       HLX_MSG("Unable to find prototype for class '%1'.").push(className),
                                       HLX_MSG("No such prototype."));
    return found->second;
}

void CIPrstObjectAbstractFactory::_insert(const std::string& className, const CIPrstObjectPrototypePtr& prototype) {
    m_prototypes.emplace(className, prototype);
}

void CIPrstObjectAbstractFactory::_releasePending() {
    for (CIPrstObjectPrototypePtr& prototype : m_pending)
        prototype->release();
    m_pending.clear();
}

CPrstDBSession* CIPrstObjectAbstractFactory::session() const {
    return m_abstractFactory != nullptr ? m_abstractFactory->session() : nullptr;
}
