#include "oodb_persistence/CPrstID.h"

#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstException.h"

#include <utility>

CPrstID::CPrstID() : m_complex(false) {}

CPrstID::CPrstID(const std::string& className, bool complex, const CPrstSimpleID& topLevel)
    : m_className(className), m_complex(complex), m_topLevel(topLevel) {}

CPrstID::~CPrstID() = default;

CPrstID& CPrstID::operator=(const CPrstID& other) {
    CPrstID copy(other);
    swap(copy);
    return *this;
}

void CPrstID::swap(CPrstID& other) noexcept {
    m_className.swap(other.m_className);
    std::swap(m_complex, other.m_complex);
    m_topLevel.swap(other.m_topLevel);
    m_further.swap(other.m_further);
}

void CPrstID::reset() {
    m_className = UNDEFINED_NAME();
    m_complex = false;
    m_topLevel.reset();
    m_further.clear();
}

bool CPrstID::operator==(const CPrstID& other) const {
    return m_className == other.m_className && m_topLevel == other.m_topLevel && m_complex == other.m_complex;
}

bool CPrstID::hasSimpleID(const std::string& prototype) const {
    return _find(prototype) != nullptr;
}

CPrstSimpleID& CPrstID::operator[](const std::string& prototype) {
    return const_cast<CPrstSimpleID&>(std::as_const(*this)[prototype]);
}

const CPrstSimpleID& CPrstID::operator[](const std::string& prototype) const {
    if (const CPrstSimpleID* id = _find(prototype))
        return *id;
    hlx::raise<CPrstException<14>>(HLX_SITE("CPrstID::operator[]"),
                                   HLX_MSG("Cannot find simple id for prototype '%1'.").push(prototype),
                                   HLX_MSG("No such id."));
}

CDBResultPtr CPrstID::recordOf(const std::string& prototype) const {
    const CPrstSimpleID* id = _find(prototype);
    return id != nullptr ? id->record() : CDBResultPtr();
}

void CPrstID::add(const std::string& prototype, const CPrstSimpleID& simpleID) {
    if (prototype != m_topLevel.prototypeName())
        m_further.emplace(prototype, simpleID);
}

bool CPrstID::hasRecords() const {
    if (!m_topLevel.hasRecord())
        return false;
    for (const auto& [prototype, id] : m_further)
        if (!id.hasRecord())
            return false;
    return true;
}

void CPrstID::assignRecords(const CDBResultList& records) {
    for (const CDBResultPtr& record : records) {
        if (record.isNull())
            continue;
        const std::string& name = CPrstSimpleID::prototypeNameOf(*record);
        CPrstSimpleID id(name, CPrstSimpleID::pkOf(*record), record);
        if (name == m_topLevel.prototypeName())
            m_topLevel = id;
        else
            m_further[name] = id;
    }
}

const CPrstSimpleID* CPrstID::_find(const std::string& prototype) const {
    if (prototype == m_topLevel.prototypeName())
        return &m_topLevel;
    const_iterator it = m_further.find(prototype);
    return it != m_further.end() ? &it->second : nullptr;
}
