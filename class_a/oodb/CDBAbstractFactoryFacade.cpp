#include "oodb/CDBAbstractFactoryFacade.h"

#include "oodb/CDBAbstractFactoryContext.h"
#include "oodb/CDBAbstractFactoryProxy.h"
#include "oodb/CDBAbstractFactoryThreadFacade.h"
#include "oodb/CDBBackEndProducts.h"
#include "oodb/CDBController.h"
#include "oodb/CDBDatabaseProxyPtr.h"
#include "oodb/CDBException.h"
#include "oodb/CDBProductFactories.h"
#include "oodb/CIDBAbstractFactory.h"

#include <memory>

CDBAbstractFactoryFacade::CDBAbstractFactoryFacade(CDBController* controller) : m_controller(controller) {}

CDBAbstractFactoryFacade::~CDBAbstractFactoryFacade() = default;

void CDBAbstractFactoryFacade::dbProxy(CDBDatabaseProxyI* proxy) {
    hlx::raise<CDBException<13>>(HLX_SITE("CDBAbstractFactoryFacade::dbProxy"),
                                 HLX_MSG("Cannot assign thread-reference to a database connection."),
                                 HLX_MSG("Object is not thread specific."));
}

CDBDatabaseProxyI* CDBAbstractFactoryFacade::threadDBProxy() {
    return m_controller->database();
}

CDBAbstractFactoryContext* CDBAbstractFactoryFacade::context() {
    return m_contexts.get();
}

CDBAbstractFactoryThreadFacade* CDBAbstractFactoryFacade::cloneForThread() {
    return new CDBAbstractFactoryThreadFacade(m_controller, context());
}

void CDBAbstractFactoryFacade::deRegisterFactory() {
    delete m_contexts.remove();
}

void CDBAbstractFactoryFacade::registerAbstractFactory(CDBBaseSession* session, CIDBAbstractFactory* factory,
                                                       void* argument) {
    auto context = std::make_unique<CDBAbstractFactoryContext>(session, factory, argument);
    try {
        m_contexts.insert(context.get());
    } catch (...) {
        // The thread keeps its context, and the caller its abstract factory.
        context->setAbstractFactory(nullptr);
        throw;
    }
    context.release();
}

int32_t CDBAbstractFactoryFacade::registerFactory(int32_t index, CIDBFactoryEntry* entry) {
    CDBAbstractFactoryContext* current = context();
    entry->bind(current->factoryArgument());
    entry->activate();
    return current->abstractFactory()->registerEntry(index, entry);
}

bool CDBAbstractFactoryFacade::createAccessor(const std::string& tableName, CDBAccessorI*& out) {
    CDBAbstractFactoryProxy<CDBAccessorI, CDBAccessorFactory> proxy(context());
    proxy.factory(ACCESSOR)->setTableName(tableName);
    return proxy.create(ACCESSOR, out);
}

bool CDBAbstractFactoryFacade::createDatabaseProxy(CDBDatabaseProxyI*& out) {
    CDBAbstractFactoryProxy<CDBDatabaseProxyI, CDBDatabaseProxyFactory> proxy(context());
    proxy.factory(DATABASE_PROXY)->setController(m_controller);
    return proxy.create(DATABASE_PROXY, out);
}

bool CDBAbstractFactoryFacade::createTransactionFactory(CDBTableInterfaceProxy* tableProxy,
                                                        CDBTransactionFactory*& out) {
    CDBAbstractFactoryProxy<CDBTransactionFactory, CDBTransMetaFactory> proxy(context());
    proxy.factory(TRANSACTION_FACTORY)->setProxy(tableProxy);
    return proxy.create(TRANSACTION_FACTORY, out);
}

bool CDBAbstractFactoryFacade::createField(const std::string& firstName, const std::string& secondName, void* value,
                                           CDBFieldInterface*& out) {
    CDBAbstractFactoryProxy<CDBFieldInterface, CDBFieldFactory> proxy(context());
    CDBFieldFactory* factory = proxy.factory(FIELD);
    factory->setFirstName(firstName);
    factory->setSecondName(secondName);
    factory->setValue(value);
    return proxy.create(FIELD, out);
}

bool CDBAbstractFactoryFacade::createTable(const CDBTypeStringMap& firstFields, const CDBTypeStringMap& secondFields,
                                           CDBTableInterfaceProxy* tableProxy, CDBTableInterface*& out) {
    CDBAbstractFactoryProxy<CDBTableInterface, CDBTableFactory> proxy(context());
    CDBTableFactory* factory = proxy.factory(TABLE);
    factory->setFirstFields(firstFields);
    factory->setSecondFields(secondFields);
    factory->setProxy(tableProxy);
    return proxy.create(TABLE, out);
}

bool CDBAbstractFactoryFacade::createVisitor(int32_t number, CDBTransactionVisitor*& out) {
    CDBAbstractFactoryProxy<CDBTransactionVisitor, CDBVisitorFactory> proxy(context());
    return proxy.create(VISITOR, number, out);
}

bool CDBAbstractFactoryFacade::createErrorCodeMap(CDBErrorCodeMap*& out) {
    CDBAbstractFactoryProxy<CDBErrorCodeMap, CDBErrorCodeMapFactory> proxy(context());
    return proxy.create(ERROR_CODE_MAP, out);
}

bool CDBAbstractFactoryFacade::createTableName(const std::string& first, const std::string& second,
                                               std::string*& out) {
    CDBAbstractFactoryProxy<std::string, CDBTableNameFactory> proxy(context());
    CDBTableNameFactory* factory = proxy.factory(TABLE_NAME);
    factory->setFirstText(first);
    factory->setSecondText(second);
    return proxy.create(TABLE_NAME, out);
}

bool CDBAbstractFactoryFacade::createResultPrototype(const std::string& name, void* owner, CDBResultPrototype*& out) {
    CDBAbstractFactoryProxy<CDBResultPrototype, CDBResultPrototypeFactory> proxy(context());
    CDBResultPrototypeFactory* factory = proxy.factory(RESULT_PROTOTYPE);
    factory->setPrototypeName(name);
    factory->setOwner(owner);
    return proxy.create(RESULT_PROTOTYPE, out);
}

bool CDBAbstractFactoryFacade::createRecoverer(CDBRecoverer*& out) {
    CDBAbstractFactoryProxy<CDBRecoverer, CDBRecovererFactory> proxy(context());
    return proxy.create(RECOVERER, out);
}

bool CDBAbstractFactoryFacade::createExprEvaluator(void* first, void* second, CDBExpressionEvaluator*& out) {
    CDBAbstractFactoryProxy<CDBExpressionEvaluator, CDBExprEvaluatorFactory> proxy(context());
    CDBExprEvaluatorFactory* factory = proxy.factory(EXPR_EVALUATOR);
    factory->setFirstValue(first);
    factory->setSecondValue(second);
    return proxy.create(EXPR_EVALUATOR, out);
}

bool CDBAbstractFactoryFacade::createPrecompiledStatement(int32_t number, int32_t kind,
                                                          CDBPrecompiledStatement*& out) {
    CDBAbstractFactoryProxy<CDBPrecompiledStatement, CDBPrecompiledStmntFactory> proxy(context());
    CDBPrecompiledStmntFactory* factory = proxy.factory(PRECOMPILED_STATEMENT);
    factory->setNumber(number);
    factory->setKind(kind);
    factory->setController(m_controller);
    return proxy.create(PRECOMPILED_STATEMENT, out);
}

bool CDBAbstractFactoryFacade::createInternalTransaction(CDBInternalTransaction*& out) {
    CDBAbstractFactoryProxy<CDBInternalTransaction, CDBInternalTransFactory> proxy(context());
    proxy.factory(INTERNAL_TRANSACTION)->setController(m_controller);
    return proxy.create(INTERNAL_TRANSACTION, out);
}

int32_t CDBAbstractFactoryFacade::_implementationNumber() {
    return context()->implementationNumber();
}

CDBDatabaseProxyI* CDBAbstractFactoryFacade::typedDBProxy() {
    if (_implementationNumber() == 0)
        return CDBDatabaseProxyPtr<0, CDBDatabaseProxyI>(threadDBProxy()).native();
    return CDBDatabaseProxyPtr<1, CDBDatabaseProxyI>(threadDBProxy()).native();
}

template <int N, class T>
T* CDBAbstractFactoryFacade::getDatabase() {
    const int32_t number = _implementationNumber();
    if (number != N)
        hlx::raise<CDBException<13>>(HLX_SITE("CDBAbstractFactoryFacade::getDatabase"),
                                     HLX_MSG("Wrong database implementation '%1' found.").push(number),
                                     HLX_MSG("Invalid database."));
    return CDBDatabaseProxyPtr<N, T>(threadDBProxy()).native();
}

template CDBFbDatabase* CDBAbstractFactoryFacade::getDatabase<0, CDBFbDatabase>();
template Code4* CDBAbstractFactoryFacade::getDatabase<1, Code4>();
