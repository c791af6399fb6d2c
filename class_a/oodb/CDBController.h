#pragma once

#include "oodb/CDBLock.h"
#include "oodb/CDBTimeOutMgr.h"
#include "standard/CException.h"
#include "standard/CMultiPtr.h"
#include "standard/CNRMutex.h"

#include <ace/Time_Value.h>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CDBAbstractFactoryFacade;
class CDBAccessorI;
class CDBAccessorTimeOutACT;
class CDBAccessorTimeOutHndl;
class CDBDatabaseProxyI;
class CDBPrototypeMgr;
class CITFTPController;

// The root of the layer for one host: it owns the facade through which every back-end object is
// made and the accessor of every table, keeps each thread's database proxy and prototype manager,
// and carries the database lock that the accessors take, with the one lock timer of its current hold.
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

    // The database lock; lock returns the caller's hold count, unlock the takes left (-1 when the
    // caller's hold was broken). acquire takes it as lock does. A take with a time-out that begins a
    // hold arms the lock timer for that hold, and the unlock that ends the hold cancels it, whichever
    // accessor took or frees it; a hold that outlasts its time-out is broken by the timer, and its
    // thread is marked as timed out.
    int32_t lock();
    int32_t lock(const ACE_Time_Value& timeOut);
    int32_t acquire();
    int32_t unlock();
    CDBLock& databaseLock() { return m_databaseLock; }
    // Schedules the timer of the caller's hold anew with the time-out; nothing when it holds none.
    void restartLockTimer(const ACE_Time_Value& timeOut);
    void markTimedOut(uint64_t thread) { m_databaseLock.mark(thread); }
    bool isTimedOut(uint64_t thread) { return m_databaseLock.isMarked(thread); }
    // Removes the thread's mark; true when there was one.
    bool takeTimedOutMark(uint64_t thread) { return m_databaseLock.takeMark(thread); }
    CDBAccessorTimeOutHndl* timeOutHandler() const { return m_timeOutHandler.get(); }
    CDBAccessorTimeOutACT* timeOutToken() const { return m_timeOutToken.get(); }

    // The calling thread's database proxy.
    CDBDatabaseProxyI* database();
    // A new proxy through the facade for the calling thread, made the default when asked, then its
    // init with the arguments. A back end that makes none is refused (CDBException<13>); a thread that
    // has one already gets the table's failure, and the new proxy is deleted.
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
    void _armLockTimer(uint64_t hold, const ACE_Time_Value& timeOut);
    // Cancels the timer when it guards that hold (0: any, as the controller goes) and lets the
    // manager go, whose last user stops it.
    void _cancelLockTimer(uint64_t hold);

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
    // The lock timer of the current hold. Arming and cancelling run under the timer lock; the handler
    // never takes it, since it runs under the timer queue's lock that both of them need.
    std::mutex m_timerLock;
    std::unique_ptr<CDBAccessorTimeOutHndl> m_timeOutHandler;
    std::unique_ptr<CDBAccessorTimeOutACT> m_timeOutToken;
    CDBTimeOutMgr m_timeOutMgr;
    // The manager stays open from the first arming until a cancel, so a timer outlives the accessor
    // that armed it; after a timer fired, until the next cancel or the controller's end.
    bool m_timeOutMgrOpen = false;
    // The hold that the scheduled timer guards, 0 for none.
    uint64_t m_timedHold = 0;
};
