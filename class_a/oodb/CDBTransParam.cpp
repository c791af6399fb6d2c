#include "oodb/CDBTransParam.h"

#include <utility>

CDBTransParam& CDBTransParam::operator=(const CDBTransParam& other) {
    CDBTransParam copy(other);
    _takeRequest(copy);
    std::swap(m_transactionId, copy.m_transactionId);
    return *this;
}

CDBTransParam::~CDBTransParam() = default;

void CDBTransParam::copyRequest(const CDBTransParam& other) {
    CDBTransParam copy(other);
    _takeRequest(copy);
}

void CDBTransParam::_takeRequest(CDBTransParam& copy) noexcept {
    std::swap(m_type, copy.m_type);
    std::swap(m_accessMode, copy.m_accessMode);
    std::swap(m_verify, copy.m_verify);
    m_statements.swap(copy.m_statements);
}
