#include "oodb/CDBTagSpecs.h"

#include "oodb/CDBException.h"

CDBTagSpecs& CDBTagSpecs::operator=(const CDBTagSpecs& other) {
    if (this != &other) {
        CDBTagSpec spec(other.m_spec);
        std::string name(other.m_name);
        m_spec.swap(spec);
        m_name.swap(name);
        m_serial = other.m_serial;
    }
    return *this;
}

CDBTagSpecs::~CDBTagSpecs() = default;

void CDBTagSpecs::insert(const std::string& name, CDBTagSpec& spec) {
    if (!m_spec.name().empty())
        hlx::raise<CDBException<16>>(HLX_SITE("CDBTagSpecs::insert"),
                                     HLX_MSG("Cannot insert precompiled statement '%1'.").push(name),
                                     HLX_MSG("Another statement already exists called: '%1'.").push(m_spec.name()));
    spec.setName(name);
    m_spec = spec;
}

void CDBTagSpecs::setAdapterInfo(const std::string& name, CDBAdapterInfo* info) {
    if (m_spec.name().empty() || m_spec.name() != name)
        hlx::raise<CDBException<16>>(HLX_SITE("CDBTagSpecs::setAdapterInfo"),
                                     HLX_MSG("Cannot set adapter info for tag '%1'.").push(name),
                                     HLX_MSG("No such tag."));
    m_spec.setAdapterInfo(info);
}
