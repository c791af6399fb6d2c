#pragma once

#include "oodb/CDBTypeStringMap.h"
#include "standard/CMultiPtr.h"
#include "standard/CNRMutex.h"

#include <cstdint>
#include <string>

class CDBAbstractFactoryContext;
class CDBAbstractFactoryThreadFacade;
class CDBAccessorI;
class CDBBaseSession;
class CDBController;
class CDBDatabaseProxyI;
class CDBErrorCodeMap;
class CDBExpressionEvaluator;
class CDBFieldInterface;
class CDBInternalTransaction;
class CDBPrecompiledStatement;
class CDBRecoverer;
class CDBResultPrototype;
class CDBTableInterface;
class CDBTableInterfaceProxy;
class CDBTransactionFactory;
class CDBTransactionVisitor;
class CIDBAbstractFactory;
class CIDBFactoryEntry;
class CDBFbDatabase;
class Code4;

// How the layer makes every back-end object: each thread registers the back end's abstract factory,
// and each creation asks the calling thread's abstract factory for the product's factory. The
// created product belongs to the caller; on a failure out stays null.
class CDBAbstractFactoryFacade {
public:
    // Product indexes of the abstract factory.
    enum EProduct : int32_t {
        ACCESSOR = 0,
        DATABASE_PROXY = 1,
        TRANSACTION_FACTORY = 2,
        FIELD = 3,
        TABLE = 4,
        VISITOR = 5,
        ERROR_CODE_MAP = 6,
        TABLE_NAME = 7,
        RESULT_PROTOTYPE = 8,
        RECOVERER = 9,
        EXPR_EVALUATOR = 10,
        PRECOMPILED_STATEMENT = 11,
        INTERNAL_TRANSACTION = 12
    };

    explicit CDBAbstractFactoryFacade(CDBController* controller);
    CDBAbstractFactoryFacade(const CDBAbstractFactoryFacade&) = delete;
    CDBAbstractFactoryFacade& operator=(const CDBAbstractFactoryFacade&) = delete;

    // Refused here: only a thread facade keeps a database proxy of its own.
    virtual void dbProxy(CDBDatabaseProxyI* proxy);
    // Contexts still registered are not deleted.
    virtual ~CDBAbstractFactoryFacade();
    // The controller's database proxy of the calling thread.
    virtual CDBDatabaseProxyI* threadDBProxy();
    // The calling thread's context.
    virtual CDBAbstractFactoryContext* context();
    // The registration operations are virtual here too, so that a thread facade refuses them
    // whatever type its caller sees.
    virtual CDBAbstractFactoryThreadFacade* cloneForThread();
    virtual void deRegisterFactory();
    virtual void registerAbstractFactory(CDBBaseSession* session, CIDBAbstractFactory* factory, void* argument);
    virtual int32_t registerFactory(int32_t index, CIDBFactoryEntry* entry);

    bool createAccessor(const std::string& tableName, CDBAccessorI*& out);
    bool createDatabaseProxy(CDBDatabaseProxyI*& out);
    bool createTransactionFactory(CDBTableInterfaceProxy* proxy, CDBTransactionFactory*& out);
    bool createField(const std::string& firstName, const std::string& secondName, void* value,
                     CDBFieldInterface*& out);
    bool createTable(const CDBTypeStringMap& firstFields, const CDBTypeStringMap& secondFields,
                     CDBTableInterfaceProxy* proxy, CDBTableInterface*& out);
    bool createVisitor(int32_t number, CDBTransactionVisitor*& out);
    bool createErrorCodeMap(CDBErrorCodeMap*& out);
    bool createTableName(const std::string& first, const std::string& second, std::string*& out);
    bool createResultPrototype(const std::string& name, void* owner, CDBResultPrototype*& out);
    bool createRecoverer(CDBRecoverer*& out);
    bool createExprEvaluator(void* first, void* second, CDBExpressionEvaluator*& out);
    bool createPrecompiledStatement(int32_t number, int32_t kind, CDBPrecompiledStatement*& out);
    bool createInternalTransaction(CDBInternalTransaction*& out);

    // The calling thread's database proxy as the back end's proxy type; any implementation number.
    CDBDatabaseProxyI* typedDBProxy();
    // The native database: <0, CDBFbDatabase> with implementation 0, <1, Code4> with 1 (always null).
    template <int N, class T>
    T* getDatabase();

    CDBController* controller() const { return m_controller; }

protected:
    int32_t _implementationNumber();

private:
    hlx::CMultiPtr<CDBAbstractFactoryContext*, hlx::CNRMutex> m_contexts;
    CDBController* m_controller;
};
