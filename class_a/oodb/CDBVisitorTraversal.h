#pragma once

#include "oodb/CIDBTraverseService.h"

#include <cstdint>

class CDBTransactionVisitor;

// Runs a transaction visitor where a prototype drives a traverse service: first and next are the
// visitor's with fetch set, null is the end mark, the count and the list are the visitor's. start,
// finish, a record's visit and the preparation and completion around it are the visitor's first five
// hooks; a visit always succeeds and nothing listens.
class CDBVisitorTraversal : public CIDBTraverseService {
public:
    explicit CDBVisitorTraversal(CDBTransactionVisitor& visitor) : m_visitor(visitor) {}

    // The visitor behind a pointer that may be null, such as a session's current visitor; null throws
    // "Cannot dereference pointer.", as a null traverse service does.
    static CDBTransactionVisitor& require(CDBTransactionVisitor* visitor);

    uint8_t start(CDBResultPrototype* prototype) override;
    CDBResultClone* first(uint8_t state, CDBResultPrototype* prototype) override;
    CDBResultClone* end() override { return nullptr; }
    CDBResultClone* next(uint8_t result) override;
    void finish(CDBResultPrototype* prototype) override;
    CIDBTraverseListener* listener() override { return nullptr; }
    int32_t resultCount() override;
    // A visitor whose list was taken away throws "Cannot dereference pointer.".
    CDBResultList& resultList() override;
    uint8_t visit(CDBResultClone* record) override;
    bool prepare(void* argument) override;
    void complete(void* argument) override;

private:
    CDBTransactionVisitor& m_visitor;
};
