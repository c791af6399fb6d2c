#include "oodb/CDBVisitorTraversal.h"

#include "oodb/CDBTransactionVisitor.h"
#include "standard/CException.h"

CDBTransactionVisitor& CDBVisitorTraversal::require(CDBTransactionVisitor* visitor) {
    if (visitor == nullptr)
        HLX_THROW_STATIC("CGeneralPtr::operator*", HLX_MSG("Cannot dereference pointer."), HLX_MSG("Pointee is null."));
    return *visitor;
}

uint8_t CDBVisitorTraversal::start(CDBResultPrototype* prototype) {
    m_visitor.hook1();
    return 1;
}

CDBResultClone* CDBVisitorTraversal::first(uint8_t state, CDBResultPrototype* prototype) {
    return m_visitor.first(true, prototype);
}

CDBResultClone* CDBVisitorTraversal::next(uint8_t result) {
    return m_visitor.next(true);
}

void CDBVisitorTraversal::finish(CDBResultPrototype* prototype) {
    m_visitor.hook2();
}

int32_t CDBVisitorTraversal::resultCount() {
    return m_visitor.count();
}

CDBResultList& CDBVisitorTraversal::resultList() {
    CDBResultList* list = m_visitor.resultList();
    if (list == nullptr)
        HLX_THROW("CDBVisitorTraversal::resultList", HLX_MSG("Cannot dereference pointer."),
                  HLX_MSG("Pointee is null."));
    return *list;
}

uint8_t CDBVisitorTraversal::visit(CDBResultClone* record) {
    m_visitor.hook3();
    return 1;
}

bool CDBVisitorTraversal::prepare(void* argument) {
    m_visitor.hook4();
    return true;
}

void CDBVisitorTraversal::complete(void* argument) {
    m_visitor.hook5();
}
