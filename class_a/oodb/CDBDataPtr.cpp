#include "oodb/CDBDataPtr.h"

#include "oodb/CDBAccessorI.h"
#include "standard/CException.h"

CDBDataPtr::CDBDataPtr(CDBAccessorI* accessor, bool flag, CDBTableInterfaceProxy* proxy)
    : m_accessor(accessor), m_proxy(proxy), m_flag(flag) {
    if (m_proxy == nullptr && m_accessor != nullptr)
        m_proxy = m_accessor->currentProxy();
}

CDBDataPtr::~CDBDataPtr() = default;

CDBTableInterfaceProxy& CDBDataPtr::proxyOf(const CDBDataPtr* data) {
    if (data == nullptr || data->m_proxy == nullptr)
        HLX_THROW_STATIC("CDBDataPtr::proxyOf", HLX_MSG("Cannot dereference pointer."), HLX_MSG("Pointee is null."));
    return *data->m_proxy;
}

bool CDBDataPtr::operator==(const CDBDataPtr& other) const {
    if (m_accessor == nullptr || other.m_accessor == nullptr)
        return m_accessor == other.m_accessor;
    return other.m_accessor->sameTable(*m_accessor);
}
