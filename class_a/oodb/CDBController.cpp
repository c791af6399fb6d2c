#include "oodb/CDBController.h"

#include "ace_ext/CReactorNotify.h"
#include "extended/CLog.h"
#include "oodb/CDBAbstractFactoryFacade.h"
#include "oodb/CDBAccessorI.h"
#include "oodb/CDBAccessorTimeOutACT.h"
#include "oodb/CDBAccessorTimeOutHndl.h"
#include "oodb/CDBDatabaseProxyI.h"
#include "oodb/CDBException.h"
#include "oodb/CDBPrototypeMgr.h"
#include "platform/thread_id.h"
#include "standard/CGuard.h"
#include "tftp_interfaces/CITFTPController.h"

#include <ace/Reactor.h>

CDBController::CDBController(CITFTPController* host)
    : m_facade(new CDBAbstractFactoryFacade(this)), m_host(host),
      m_timeOutHandler(std::make_unique<CDBAccessorTimeOutHndl>()),
      m_timeOutToken(std::make_unique<CDBAccessorTimeOutACT>(0, this)) {}

CDBController::~CDBController() {
    // First, while the lock that a running handler breaks still lives: after the cancel none runs.
    _cancelLockTimer(0);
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

int32_t CDBController::lock(const ACE_Time_Value& timeOut) {
    uint64_t hold = 0;
    const int32_t count = m_databaseLock.lock(&hold);
    if (count == 1) {
        try {
            _armLockTimer(hold, timeOut);
        } catch (...) {
            // No hold without its timer.
            m_databaseLock.unlock();
            throw;
        }
    }
    return count;
}

int32_t CDBController::acquire() {
    return m_databaseLock.lock();
}

int32_t CDBController::unlock() {
    // Cancelled while the caller still holds the lock, so no later hold is armed meanwhile; a timer
    // that fires first breaks the hold, and the unlock then frees nothing.
    uint64_t hold = 0;
    if (m_databaseLock.callerHolds(&hold) == 1)
        _cancelLockTimer(hold);
    return m_databaseLock.unlock();
}

void CDBController::restartLockTimer(const ACE_Time_Value& timeOut) {
    uint64_t hold = 0;
    if (m_databaseLock.callerHolds(&hold) > 0)
        _armLockTimer(hold, timeOut);
}

void CDBController::_armLockTimer(uint64_t hold, const ACE_Time_Value& timeOut) {
    std::lock_guard<std::mutex> guard(m_timerLock);
    if (!m_timeOutMgrOpen) {
        m_timeOutMgr.open();
        m_timeOutMgrOpen = true;
    }
    ACE_Reactor* reactor = m_timeOutMgr.reactor();
    // One timer at a time: a cancel comes before every schedule.
    reactor->cancel_timer(m_timeOutHandler.get(), 1);
    m_timeOutToken->setThreadId(hlx::platform::threadSerial());
    m_timeOutToken->setHold(hold);
    m_timedHold = hold;
    reactor->schedule_timer(m_timeOutHandler.get(), m_timeOutToken.get(), timeOut, ACE_Time_Value::zero);
    // The manager's thread waits without a limit.
    try {
        reactor->notify();
    } catch (const hlx::CExNotifyFull&) {
        // A full pipe wakes it anyway.
    }
}

void CDBController::_cancelLockTimer(uint64_t hold) {
    std::lock_guard<std::mutex> guard(m_timerLock);
    if (!m_timeOutMgrOpen || (hold != 0 && m_timedHold != hold))
        return;
    m_timeOutMgr.reactor()->cancel_timer(m_timeOutHandler.get(), 1);
    m_timedHold = 0;
    m_timeOutMgrOpen = false;
    m_timeOutMgr.close();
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
