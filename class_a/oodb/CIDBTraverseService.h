#pragma once

#include "standard/CGeneralPtr.h"

#include <cstdint>

class CDBResultClone;
class CDBResultList;
class CDBResultPrototype;

// Told of every node that a traversal visited, with the node's visit result.
class CIDBTraverseListener {
public:
    virtual ~CIDBTraverseListener();

    virtual void notify(CDBResultClone* node, uint8_t result) = 0;
};

// An object that walks records. A prototype's accept drives it over the prototype's table: start,
// then from the first node to the end mark each node's accept with the service and the step to the
// next node, then finish. A record's accept is one visit.
class CIDBTraverseService {
public:
    virtual ~CIDBTraverseService();

    // The state handed to first.
    virtual uint8_t start(CDBResultPrototype* prototype) = 0;
    virtual CDBResultClone* first(uint8_t state, CDBResultPrototype* prototype) = 0;
    // What first and next return when no node is left.
    virtual CDBResultClone* end() = 0;
    // The node after the one whose visit gave the result.
    virtual CDBResultClone* next(uint8_t result) = 0;
    virtual void finish(CDBResultPrototype* prototype) = 0;
    // Null when nothing listens.
    virtual CIDBTraverseListener* listener() = 0;
    virtual int32_t resultCount() = 0;
    virtual CDBResultList& resultList() = 0;

    // One record; a result of 0 means the visit failed.
    virtual uint8_t visit(CDBResultClone* record) = 0;
    // Around a visit with an argument: the visit runs only when the preparation succeeds, the
    // completion always.
    virtual bool prepare(void* argument) = 0;
    virtual void complete(void* argument) = 0;
};

// Shared on one thread; the last copy deletes the service.
using CIDBTraverseServicePtr = hlx::CGeneralPtr<CIDBTraverseService, hlx::CSTOwnerPolicy, hlx::CNoMethodLockPolicy>;
