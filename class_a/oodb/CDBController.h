#pragma once

#include "oodb/CDBLock.h"
#include "standard/CException.h"
#include "standard/CMultiPtr.h"
#include "standard/CNRMutex.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class CDBAbstractFactoryFacade;
class CDBAccessorI;
class CDBDatabaseProxyI;
class CDBPrototypeMgr;
class CITFTPController;

// The root of the layer for one host: it owns the facade through which every back-end object is
// made and the accessor of every table, keeps each thread's database proxy and prototype manager,
// and carries the database lock that the accessors take.
class CDBController {
public:
    explicit CDBController(CITFTPController* host);
    CDBController(const CDBController&) = delete;
    CDBController& operator=(const CDBController&) = delete;
    // Deletes the accessors and the facade; database proxies and prototype managers still entered
    // are left to their threads.
    virtual ~CDBController();
    // A new accessor through the facade, told its controller and table; not entered in the map.
    virtual CDBAccessorI* createAccessor(const std::string& tableName);

    // The table's accessor, created on first use; a null one is kept as well.
    CDBAccessorI* accessor(const std::string& tableName);

    CITFTPController* hostController() const { return m_host; }
    // Through the host's logger; nothing when there is no host or it has no logger.
    void logToHost(hlx::CException::severity_t severity, const hlx::CMessage& message);
    CDBAbstractFactoryFacade* facade() const { return m_facade; }

    // The database lock; lock returns the caller's hold count, unlock the holds left (-1 when the
    // caller's hold was broken). acquire takes it as lock does.
    int32_t lock();
    int32_t acquire();
    int32_t unlock();
    CDBLock& databaseLock() { return m_databaseLock; }

    // The calling thread's database proxy.
    CDBDatabaseProxyI* database();
    // A new proxy through the facade for the calling thread, made the default when asked, then its
    // init with the arguments. A thread that has one already gets the table's failure, and the new
    // proxy is deleted.
    int32_t openDatabase(int64_t first, void* second, int32_t third, bool makeDefault);
    // The default proxy becomes the calling thread's.
    void registerDefaultDatabase();
    // Removes and closes the calling thread's proxy, which the caller then owns.
    CDBDatabaseProxyI* closeDatabase();
    // Removes the calling thread's proxy without closing it.
    CDBDatabaseProxyI* removeDatabase();
    bool hasDefaultDatabase() const { return m_defaultDatabase.load() != nullptr; }
    CDBDatabaseProxyI* defaultDatabase() const { return m_defaultDatabase.load(); }

    CDBPrototypeMgr* prototypeManager();
    void registerPrototypeManager(CDBPrototypeMgr* manager);
    // Removes the calling thread's manager and deletes it.
    void unregisterPrototypeManager();

    const std::string& text() const { return m_text; }
    void setText(const std::string& text) { m_text = text; }
    // Offered to callers; the controller never takes it.
    hlx::CNRMutex& auxiliaryLock() { return m_auxiliaryLock; }
    int32_t integer() const { return m_integer; }
    void setInteger(int32_t value) { m_integer = value; }

private:
    CDBAbstractFactoryFacade* m_facade;
    std::map<std::string, CDBAccessorI*> m_accessors;
    CITFTPController* m_host;
    hlx::CNRMutex m_registryLock;
    CDBLock m_databaseLock;
    hlx::CMultiPtr<CDBPrototypeMgr*, hlx::CNRMutex> m_prototypeManagers;
    hlx::CMultiPtr<CDBDatabaseProxyI*, hlx::CNRMutex> m_databases;
    std::atomic<CDBDatabaseProxyI*> m_defaultDatabase{nullptr};
    std::string m_text;
    hlx::CNRMutex m_auxiliaryLock;
    int32_t m_integer = 0;
};
