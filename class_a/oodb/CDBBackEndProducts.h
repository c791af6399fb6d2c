#pragma once

#include <cstdint>

class CDBPrecompiledStatement;
class CDBTransParam;
class CDBTransaction;

// Products that a back end supplies through the facade and that the layer only creates, deletes
// and, where named, calls.

class CDBErrorCodeMap {
public:
    virtual ~CDBErrorCodeMap();
};

class CDBRecoverer {
public:
    virtual ~CDBRecoverer();
};

class CDBExpressionEvaluator {
public:
    virtual ~CDBExpressionEvaluator();
};

// The transaction in which a table interface precompiles its statements.
class CDBInternalTransaction {
public:
    virtual ~CDBInternalTransaction();

    virtual intptr_t begin(int32_t mode) = 0;
    virtual void commit() = 0;
    virtual void rollback(int32_t appendMode, CDBPrecompiledStatement* statement) = 0;
};

// Makes the transaction objects of one table interface proxy.
class CDBTransactionFactory {
public:
    virtual ~CDBTransactionFactory();

    // A new transaction, owned by the caller.
    virtual CDBTransaction* create(const CDBTransParam& param) = 0;
};
