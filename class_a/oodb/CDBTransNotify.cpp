#include "oodb/CDBTransNotify.h"

#include "oodb/CDBTransParam.h"

CDBTransNotify::~CDBTransNotify() = default;

void CDBTransNotify::fill(CDBTransParam& param) const {
    param.setTransactionId(m_transactionId);
    param.setAccessMode(m_accessMode);
}
