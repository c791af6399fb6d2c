#include "oodb/CDBResultList.h"

#include <algorithm>

CDBResultList::CDBResultList() {
    m_records.reserve(kReserved);
}

CDBResultList::CDBResultList(const CDBResultList& other) : m_flag(other.m_flag) {
    m_records.reserve(std::max(other.m_records.size(), static_cast<size_t>(kReserved)));
    m_records.assign(other.m_records.begin(), other.m_records.end());
}

CDBResultList& CDBResultList::operator=(const CDBResultList& other) {
    if (this != &other) {
        m_records = other.m_records;
        m_flag = other.m_flag;
    }
    return *this;
}

CDBResultList::~CDBResultList() = default;

void CDBResultList::append(const CDBResultList& other) {
    if (this == &other)
        return;
    m_records.insert(m_records.end(), other.m_records.begin(), other.m_records.end());
    m_flag = other.m_flag;
}

void CDBResultList::eraseAt(int32_t index) {
    if (index < 0 || index >= size())
        return;
    m_records.erase(m_records.begin() + index);
}

bool CDBResultList::contains(const CDBResultPtr& record) const {
    return std::find(m_records.begin(), m_records.end(), record) != m_records.end();
}
