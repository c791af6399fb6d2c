#include "oodb/CDBResultPtr.h"

#include "oodb/CDBResultClone.h"

CDBResultPtr::CDBResultPtr(CDBResultClone* record) : m_record(record) {
    if (m_record != nullptr)
        m_record->addRef();
}

CDBResultPtr::CDBResultPtr(const CDBResultPtr& other) : CDBResultPtr(other.m_record) {}

CDBResultPtr& CDBResultPtr::operator=(CDBResultPtr&& other) noexcept {
    if (this == &other)
        return *this;
    CDBResultClone* old = m_record;
    m_record = other.m_record;
    other.m_record = nullptr;
    if (old != nullptr)
        old->release();
    return *this;
}

CDBResultPtr& CDBResultPtr::operator=(CDBResultClone* record) {
    if (record == m_record)
        return *this;
    // The new record is held before the old one goes, in case the old one is all that keeps it.
    if (record != nullptr)
        record->addRef();
    CDBResultClone* old = m_record;
    m_record = record;
    if (old != nullptr)
        old->release();
    return *this;
}

void CDBResultPtr::release() noexcept {
    CDBResultClone* record = m_record;
    m_record = nullptr;
    if (record != nullptr)
        record->release();
}
