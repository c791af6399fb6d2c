#include "oodb/CDBTransactionVisitor.h"

#include "oodb/CDBAccessorI.h"
#include "oodb/CDBDataPtr.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPtr.h"
#include "standard/CException.h"

CDBTransactionVisitor::CBackEndObject::~CBackEndObject() = default;

CDBTransactionVisitor::CDBTransactionVisitor() : m_resultList(new CDBResultList()) {}

CDBTransactionVisitor::~CDBTransactionVisitor() {
    delete m_resultList;
    delete m_backEndObject;
    m_entries.clear();
}

CDBResultClone* CDBTransactionVisitor::first(bool fetch, CDBResultPrototype* prototype) {
    m_iterator = prototype->poolIterator();
    m_visitedPrototype = prototype;
    if (prototype->poolEmpty() || !fetch)
        return nullptr;
    return m_iterator.record();
}

CDBResultClone* CDBTransactionVisitor::next(bool fetch) {
    m_iterator.advance();
    ++m_count;
    if (m_iterator.atEnd() || m_count >= m_recordLimit || !fetch)
        return nullptr;
    return m_iterator.record();
}

void CDBTransactionVisitor::adoptRecords(const CDBResultList& records, CDBResultPrototype* prototype) {
    for (const CDBResultPtr& record : records)
        prototype->insertIfAbsent(static_cast<int32_t>(record->pk()), record.get());
}

void CDBTransactionVisitor::applyState(int32_t state, const entries_t& entries) {
    for (void* entry : entries) {
        auto* record = static_cast<CDBResultClone*>(entry);
        if (record == nullptr)
            continue;
        record->setStateFlag(state != 0);
        record->foreignKeys().setStale(state != 0);
    }
}

bool CDBTransactionVisitor::mayProceed(CDBResultPrototype* prototype) {
    switch (m_mode) {
    case 0:
    case 3:
    case 6:
    case 7:
    case 9:
        return true;
    default:
        return prototype->poolEmpty();
    }
}

bool CDBTransactionVisitor::readRecord(CDBResultPtr& record, CDBDataPtr* data) {
    return readRecord(record.get(), data);
}

bool CDBTransactionVisitor::readRecord(CDBResultClone* record, CDBDataPtr* data) {
    if (record == nullptr)
        HLX_THROW("CDBTransactionVisitor::readRecord", HLX_MSG("Cannot dereference pointer."),
                  HLX_MSG("Pointee is null."));
    record->_read(data);
    return record->checkEnd(data);
}

bool CDBTransactionVisitor::writeRecord(CDBResultClone* record, CDBDataPtr* data) {
    if (record == nullptr)
        HLX_THROW("CDBTransactionVisitor::writeRecord", HLX_MSG("Cannot dereference pointer."),
                  HLX_MSG("Pointee is null."));
    return record->_write(data);
}

void CDBTransactionVisitor::claimTable(CDBResultClone* record) {
    if (CDBAccessorI* accessor = _accessorOf(record))
        accessor->claimOwner();
}

CDBAccessorI* CDBTransactionVisitor::releaseTable(CDBResultClone* record) {
    CDBAccessorI* accessor = _accessorOf(record);
    if (accessor != nullptr)
        accessor->clearOwner();
    return accessor;
}

void CDBTransactionVisitor::setResultList(CDBResultList* list) {
    if (list == m_resultList)
        return;
    delete m_resultList;
    m_resultList = list;
}

void CDBTransactionVisitor::clearResultList() {
    if (m_resultList != nullptr)
        m_resultList->clear();
}

void CDBTransactionVisitor::clearEndMarks(const entries_t& entries) {
    for (void* entry : entries)
        if (entry != nullptr)
            static_cast<CDBResultClone*>(entry)->setEndOfTable(false);
}

CDBAccessorI* CDBTransactionVisitor::_accessorOf(const CDBResultClone* record) {
    const CDBNoLockDataPtr* data = record != nullptr ? record->dataPtr() : nullptr;
    return data != nullptr ? data->accessor() : nullptr;
}
