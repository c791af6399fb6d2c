#include "oodb/CDBTransactionVisitor.h"

#include "oodb/CDBResultList.h"

CDBTransactionVisitor::CBackEndObject::~CBackEndObject() = default;

CDBTransactionVisitor::CDBTransactionVisitor() : m_resultList(new CDBResultList()) {}

CDBTransactionVisitor::~CDBTransactionVisitor() {
    delete m_resultList;
    delete m_backEndObject;
    m_entries.clear();
}
