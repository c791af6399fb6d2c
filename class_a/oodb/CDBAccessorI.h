#pragma once

#include "oodb/CDBTimeOutMgr.h"
#include "oodb/CDBTypeStringMap.h"
#include "standard/CMultiPtr.h"
#include "standard/CNRMutex.h"

#include <ace/Time_Value.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class CDBAbstractFactoryFacade;
class CDBBaseSession;
class CDBController;
class CDBDatabaseProxyI;
class CDBResultPrototype;
class CDBTableInterfaceProxy;

// The shared view of one table: every thread that works on it registers and gets its own table
// interface proxy. The accessor counts the registrations, generates keys, and serialises database
// work through its controller's database lock, whose lock timer breaks a hold that lasts longer than
// the time-out of the accessor that began it. Threads are the platform's thread serials.
class CDBAccessorI {
public:
    CDBAccessorI(const std::string& table, CDBController* controller);
    // The table, the flags, the keys, the controller and the facade; no threads and no count.
    CDBAccessorI(const CDBAccessorI& other);
    CDBAccessorI& operator=(const CDBAccessorI&) = delete;

    virtual int32_t backEndOperation1() = 0;
    virtual int32_t backEndOperation2() = 0;
    virtual int32_t backEndOperation3() = 0;
    // Once per accessor, also when two threads call at once: opens the table when the calling thread's
    // prototype manager finds the prototype's table, else makes it.
    virtual void open(const std::string& prototypeName, const CDBTypeStringMap& fields, void* extra);
    virtual int32_t backEndOperation4() = 0;
    virtual int32_t backEndOperation5() = 0;
    virtual int32_t backEndOperation6() = 0;
    // Once per accessor: opens the table as it describes itself.
    virtual void open();
    // Gives the calling thread its table interface proxy, once, under the database proxy's object
    // lock. A table that does not exist is created with the required fields; fields that do not
    // match the table's throw CDBException<5>. A failed registration leaves nothing behind.
    virtual void registerThread(const CDBTypeStringMap& requiredFields, CDBBaseSession* session);
    // As above for an existing table, whose fields (upper case) become the prototype's values and
    // column definitions; a missing table throws CDBException<5>. The first argument is not read.
    virtual void registerThread(void* first, CDBResultPrototype& prototype, CDBBaseSession* session);
    // The next key, kept in step with the highest key in use when the first one is drawn; -1 while
    // the key source is not available. Work that beginKeyUpdate began is always ended.
    virtual int32_t nextKey(const std::string& keyColumn);
    // Into the key source; the cached key stays.
    virtual void setKey(int32_t value);
    virtual int32_t backEndOperation7() = 0;
    // Thread proxies still registered are not deleted.
    virtual ~CDBAccessorI();
    virtual void makeTable(const CDBTypeStringMap& fields, void* extra) = 0;
    virtual void openTable(const CDBTypeStringMap& fields) = 0;
    // An empty second map means that the table does not exist.
    virtual void describeTable(CDBTypeStringMap& first, CDBTypeStringMap& second) = 0;
    // Deletes the calling thread's proxy; the registrations left.
    virtual int32_t deregisterThread();
    // The calling thread leaves its database proxy: the last one gets it closed (its owner now),
    // another null once the controller forgot the thread's proxy.
    virtual CDBDatabaseProxyI* releaseDatabaseThread();
    virtual int32_t backEndOperation8() = 0;
    virtual int32_t backEndOperation9() = 0;
    virtual bool keySourceAvailable() = 0;
    virtual int32_t backEndOperation10() = 0;
    virtual bool isRefused(int32_t first, int32_t second, int32_t third) = 0;
    // The registration count fell to 0.
    virtual void lastReleased() = 0;
    // True when it began work that the caller must end.
    virtual bool beginKeyUpdate() = 0;
    virtual int32_t keySourceValue(const std::string& table, bool* begun) = 0;
    virtual void setKeySourceValue(const std::string& table, int32_t value, bool* begun) = 0;
    virtual void hook1() {}
    virtual void hook2() {}

    // The calling thread's proxy; a thread without one gets the multi-pointer's failure.
    CDBTableInterfaceProxy* currentProxy() const;
    // Whether the calling thread's table interfaces of both accessors have equal field maps.
    bool sameTable(const CDBAccessorI& other) const;
    bool differentTable(const CDBAccessorI& other) const { return !sameTable(other); }
    // The calling thread has a proxy whose table interface holds the statement.
    bool hasStatement(const std::string& name) const;

    void addRef();
    // The count left; the release that brings it to 0 calls lastReleased.
    int32_t release();
    int32_t registrationCount() const { return m_count.load(); }

    // Waits for the controller's database lock without a time limit; a hold that this take begins
    // is broken after this accessor's lock time-out. A thread whose earlier hold was broken, through
    // whichever accessor, recovers here.
    void lock();
    // Through whichever accessor: the unlock that ends the hold cancels its timer. After a broken
    // hold it does nothing.
    void unlock();

    void claimOwner();
    void clearOwner() { m_owner.store(0); }
    bool isOwnerThread() const;

    // One less each call, from 2147483647 down.
    int32_t nextDescendingKey();

    bool isRegistered();
    bool isOnlyRegisteredThread();

    bool isOpened() const { return m_opened.load(); }
    void setLocked(bool locked) { m_locked.store(locked); }
    void clearLocked() { m_locked.store(false); }
    // False while locked, else whether the back end does not refuse.
    bool canProceed(int32_t first, int32_t second, int32_t third);

    const std::string& tableName() const { return m_tableName; }
    void setTableName(const std::string& name) { m_tableName = name; }
    CDBController* controller() const { return m_controller; }
    // Also takes the controller's facade.
    void setController(CDBController* controller);
    CDBAbstractFactoryFacade* facade() const { return m_facade; }
    // The table names, both flags and the registration counts.
    void swap(CDBAccessorI& other);

    // The delay of the lock timer of a hold that this accessor begins; lockTimeOutSeconds unless a
    // test shortens it.
    const ACE_Time_Value& lockTimeOut() const { return m_lockTimeOut; }
    void setLockTimeOut(const ACE_Time_Value& delay) { m_lockTimeOut = delay; }

protected:
    void _checkForLockTimeOut();

    mutable hlx::CMultiPtr<CDBTableInterfaceProxy*, hlx::CNRMutex> m_proxies;
    std::mutex m_registeredLock;
    std::set<uint64_t> m_registered;
    std::atomic<bool> m_opened{false};
    int32_t m_cachedKey = -1;
    hlx::CNRMutex m_keyLock;

private:
    // Enters the calling thread into the registered set; false when it was in it already.
    bool _enterRegistered();
    // Takes the calling thread out of it again.
    void _leaveRegistered();
    // The proxy for the calling thread, entered and counted with the database proxy; a failure
    // deletes it again.
    void _addProxy(CDBDatabaseProxyI& database, const CDBTypeStringMap& first, const CDBTypeStringMap& second,
                   CDBBaseSession* session);
    void _endKeyUpdate();
    static bool _fieldsMatch(const CDBTypeStringMap& required, const CDBTypeStringMap& defined);

    std::string m_tableName;
    std::atomic<int32_t> m_count{0};
    std::atomic<bool> m_locked{false};
    int32_t m_descendingKey = 2147483647;
    std::atomic<uint64_t> m_owner{0};
    CDBTimeOutMgr m_timeOutMgr;
    CDBController* m_controller;
    CDBAbstractFactoryFacade* m_facade;
    ACE_Time_Value m_lockTimeOut;
    std::mutex m_openLock;
};
