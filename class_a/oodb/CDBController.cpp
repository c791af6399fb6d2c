#include "oodb/CDBController.h"

#include "extended/CLog.h"
#include "oodb/CDBAbstractFactoryFacade.h"
#include "oodb/CDBAccessorI.h"
#include "oodb/CDBDatabaseProxyI.h"
#include "oodb/CDBException.h"
#include "oodb/CDBPrototypeMgr.h"
#include "standard/CGuard.h"
#include "tftp_interfaces/CITFTPController.h"

CDBController::CDBController(CITFTPController* host) : m_facade(new CDBAbstractFactoryFacade(this)), m_host(host) {}

CDBController::~CDBController() {
    hlx::CGuard<hlx::CNRMutex> guard(m_registryLock);
    for (auto& entry : m_accessors)
        delete entry.second;
    m_accessors.clear();
    delete m_facade;
    m_facade = nullptr;
}

CDBAccessorI* CDBController::createAccessor(const std::string& tableName) {
    CDBAccessorI* accessor = nullptr;
    m_facade->createAccessor(tableName, accessor);
    if (accessor != nullptr) {
        accessor->setController(this);
        accessor->setTableName(tableName);
    }
    return accessor;
}

CDBAccessorI* CDBController::accessor(const std::string& tableName) {
    hlx::CGuard<hlx::CNRMutex> guard(m_registryLock);
    auto it = m_accessors.find(tableName);
    if (it == m_accessors.end()) {
        CDBAccessorI* created = createAccessor(tableName);
        try {
            it = m_accessors.emplace(tableName, created).first;
        } catch (...) {
            delete created;
            throw;
        }
    }
    return it->second;
}

void CDBController::logToHost(hlx::CException::severity_t severity, const hlx::CMessage& message) {
    if (m_host == nullptr)
        return;
    if (CLog* logger = m_host->logger())
        logger->log(severity, message, 0);
}

int32_t CDBController::lock() {
    return m_databaseLock.lock();
}

int32_t CDBController::acquire() {
    return m_databaseLock.lock();
}

int32_t CDBController::unlock() {
    return m_databaseLock.unlock();
}

CDBDatabaseProxyI* CDBController::database() {
    return m_databases.get();
}

int32_t CDBController::openDatabase(int64_t first, void* second, int32_t third, bool makeDefault) {
    CDBDatabaseProxyI* proxy = nullptr;
    m_facade->createDatabaseProxy(proxy);
    // Refused before a null proxy could become the thread's or the default.
    if (proxy == nullptr)
        hlx::raise<CDBException<13>>(HLX_SITE("CDBController::openDatabase"), HLX_MSG("Cannot open database."),
                                     HLX_MSG("The back end made no %1.").push("database proxy"));
    try {
        m_databases.insert(proxy);
    } catch (...) {
        delete proxy;
        throw;
    }
    if (makeDefault)
        m_defaultDatabase.store(proxy);
    return proxy->init(first, second, third, makeDefault);
}

void CDBController::registerDefaultDatabase() {
    m_databases.insert(m_defaultDatabase.load());
}

CDBDatabaseProxyI* CDBController::closeDatabase() {
    hlx::CGuard<hlx::CNRMutex> guard(m_registryLock);
    CDBDatabaseProxyI* proxy = m_databases.remove();
    CDBDatabaseProxyI* expected = proxy;
    m_defaultDatabase.compare_exchange_strong(expected, nullptr);
    if (proxy != nullptr)
        proxy->close();
    return proxy;
}

CDBDatabaseProxyI* CDBController::removeDatabase() {
    return m_databases.remove();
}

CDBPrototypeMgr* CDBController::prototypeManager() {
    return m_prototypeManagers.get();
}

void CDBController::registerPrototypeManager(CDBPrototypeMgr* manager) {
    m_prototypeManagers.insert(manager);
}

void CDBController::unregisterPrototypeManager() {
    delete m_prototypeManagers.remove();
}
