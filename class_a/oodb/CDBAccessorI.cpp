/*
 * Manages one table for several threads. A thread enters through registerThread, which reads or
 * creates the table's fields under the database proxy's object lock, builds a table interface
 * proxy for that thread and raises the count; deregisterThread undoes this and may end in
 * lastReleased. Drawing keys and comparing tables use the calling thread's proxy, so they need
 * that registration first. The back end supplies steps such as describeTable and openTable as
 * virtual methods. Separate mutexes guard the opening, the registered set and the drawing of keys,
 * while lock and unlock go to the controller.
 */
#include "oodb/CDBAccessorI.h"

#include "oodb/CDBAbstractFactoryFacade.h"
#include "oodb/CDBCaseConverter.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBController.h"
#include "oodb/CDBDatabaseProxyI.h"
#include "oodb/CDBException.h"
#include "oodb/CDBFieldInterface.h"
#include "oodb/CDBFieldType.h"
#include "oodb/CDBPrototypeMgr.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBTableInterface.h"
#include "oodb/CDBTableInterfaceProxy.h"
#include "platform/thread_id.h"
#include "standard/CGeneralPtr.h"
#include "standard/CGuard.h"

#include <memory>
#include <utility>

// A null controller is accepted here and leaves the facade null too, but lock, open and
// registerThread use these pointers unchecked, so setController must come before them.
CDBAccessorI::CDBAccessorI(const std::string& table, CDBController* controller)
    : m_tableName(table), m_controller(controller), m_facade(controller != nullptr ? controller->facade() : nullptr),
      m_lockTimeOut(lockTimeOutSeconds(), 0) {
    m_timeOutMgr.open();
}

// The copy opens a time-out manager of its own. Since the cached key is copied, a copy of an
// accessor that has already drawn a key skips the first-draw comparison in nextKey.
CDBAccessorI::CDBAccessorI(const CDBAccessorI& other)
    : m_opened(other.m_opened.load()), m_cachedKey(other.m_cachedKey), m_tableName(other.m_tableName),
      m_locked(other.m_locked.load()), m_descendingKey(other.m_descendingKey), m_controller(other.m_controller),
      m_facade(other.m_facade), m_lockTimeOut(other.m_lockTimeOut) {
    m_timeOutMgr.open();
}

CDBAccessorI::~CDBAccessorI() {
    // The lock timer is the controller's hold's, so it outlives this accessor.
    m_timeOutMgr.close();
}

void CDBAccessorI::addRef() {
    ++m_count;
}

int32_t CDBAccessorI::release() {
    // The result of the atomic decrement is kept in a local: only the thread that brought the
    // count to 0 calls lastReleased, and no member is read after that call.
    const int32_t left = --m_count;
    if (left == 0)
        lastReleased();
    return left;
}

void CDBAccessorI::lock() {
    m_controller->lock(m_lockTimeOut);
    _checkForLockTimeOut();
}

void CDBAccessorI::unlock() {
    m_controller->unlock();
}

// Runs after the lock is taken and asks only for the calling thread's mark, so a broken hold of
// another thread does not show up here.
void CDBAccessorI::_checkForLockTimeOut() {
    if (!m_controller->takeTimedOutMark(hlx::platform::threadSerial()))
        return;
    // The caller's earlier hold was broken, and the lock it holds now was taken anew: the failure
    // stays inside, and the hold's timer starts again.
    try {
        hlx::raise<CDBException<7>>(HLX_SITE("CDBAccessorI::_checkForLockTimeOut"),
                                    HLX_MSG("Failed to acquire a lock on database '%1'.").push(m_tableName),
                                    HLX_MSG("Database failure."));
    } catch (const CDBException<7>&) {
        m_controller->restartLockTimer(m_lockTimeOut);
    }
}

void CDBAccessorI::claimOwner() {
    m_owner.store(hlx::platform::threadSerial());
}

bool CDBAccessorI::isOwnerThread() const {
    return m_owner.load() == hlx::platform::threadSerial();
}

// The decrement comes before the return, so a new accessor's first call gives 2147483646 and its
// second 2147483645.
int32_t CDBAccessorI::nextDescendingKey() {
    hlx::CGuard<hlx::CNRMutex> guard(m_keyLock);
    return --m_descendingKey;
}

bool CDBAccessorI::isRegistered() {
    std::lock_guard<std::mutex> guard(m_registeredLock);
    return m_registered.count(hlx::platform::threadSerial()) != 0;
}

bool CDBAccessorI::isOnlyRegisteredThread() {
    std::lock_guard<std::mutex> guard(m_registeredLock);
    return m_registered.size() == 1 && *m_registered.begin() == hlx::platform::threadSerial();
}

// While the locked flag is set, the back end's isRefused is not called at all.
bool CDBAccessorI::canProceed(int32_t first, int32_t second, int32_t third) {
    if (m_locked.load())
        return false;
    return !isRefused(first, second, third);
}

void CDBAccessorI::setController(CDBController* controller) {
    m_controller = controller;
    m_facade = controller != nullptr ? controller->facade() : nullptr;
}

// The controllers, facades, thread proxies and both kinds of key stay where they are. Each
// exchange puts the other's value in here and returns the old one, which then goes to the other.
void CDBAccessorI::swap(CDBAccessorI& other) {
    std::swap(m_tableName, other.m_tableName);
    other.m_locked.store(m_locked.exchange(other.m_locked.load()));
    other.m_opened.store(m_opened.exchange(other.m_opened.load()));
    other.m_count.store(m_count.exchange(other.m_count.load()));
}

namespace {

// The calling thread's database proxy, whose object lock it holds while it lives.
using CLockedDatabase =
    hlx::CGeneralPtr<CDBDatabaseProxyI, hlx::CSTNotOwnerPolicy, hlx::CNoMethodLockPolicy, hlx::CObjectLockPolicy>;

// The match has a direction: a required string accepts a varying column, but a required varying
// does not accept a string column. Likewise a required numeric accepts a long, while a required
// long needs exactly a long.
bool fieldTokensMatch(const std::string& required, const std::string& defined) {
    if (required == defined)
        return true;
    if (required == DB_TYPE_STRING())
        return defined == DB_TYPE_VARYING();
    if (required == DB_TYPE_NUMERIC())
        return defined == DB_TYPE_LONG() || defined == DB_TYPE_DOUBLE() || defined == DB_TYPE_SHORT() ||
               defined == DB_TYPE_FLOAT();
    return false;
}

} // namespace

CDBTableInterfaceProxy* CDBAccessorI::currentProxy() const {
    return m_proxies.get();
}

// The calling thread must be registered with both accessors, since each side is read through that
// thread's own proxy.
bool CDBAccessorI::sameTable(const CDBAccessorI& other) const {
    return currentProxy()->tableInterface()->fieldMapsEqual(*other.currentProxy()->tableInterface());
}

// The exists test comes first so that a thread without a proxy gets false instead of the failure
// of currentProxy.
bool CDBAccessorI::hasStatement(const std::string& name) const {
    return m_proxies.exists() && currentProxy()->tableInterface()->hasStatement(name);
}

bool CDBAccessorI::_enterRegistered() {
    std::lock_guard<std::mutex> guard(m_registeredLock);
    // The insert reports whether the serial was new, so test and entry are one step under the
    // mutex.
    return m_registered.insert(hlx::platform::threadSerial()).second;
}

void CDBAccessorI::_leaveRegistered() {
    std::lock_guard<std::mutex> guard(m_registeredLock);
    m_registered.erase(hlx::platform::threadSerial());
}

bool CDBAccessorI::_fieldsMatch(const CDBTypeStringMap& required, const CDBTypeStringMap& defined) {
    // The loop looks only at the required names, so without the size test a table with an extra
    // column would pass: required {A} against defined {A, B}.
    if (required.size() != defined.size())
        return false;
    for (const auto& [name, token] : required) {
        const auto it = defined.find(name);
        if (it == defined.end() || !fieldTokensMatch(token, it->second))
            return false;
    }
    return true;
}

void CDBAccessorI::registerThread(const CDBTypeStringMap& requiredFields, CDBBaseSession* session) {
    // A thread that is already registered returns here, so its fields are not compared again and
    // the count does not rise twice.
    if (!_enterRegistered())
        return;
    try {
        CLockedDatabase locked(m_facade->typedDBProxy());
        CDBDatabaseProxyI& database = **locked;
        CDBTypeStringMap first;
        CDBTypeStringMap second;
        describeTable(first, second);
        // After creating the table both maps are set to the required fields, so the comparison
        // below passes and the proxy is built from what was just created.
        if (second.empty()) {
            database.createTable(m_tableName, requiredFields);
            first = requiredFields;
            second = requiredFields;
        }
        if (!_fieldsMatch(requiredFields, second))
            hlx::raise<CDBException<5>>(HLX_SITE("CDBAccessorI::registerThread()"),
                                        HLX_MSG("Failed to register a thread for table '%1'.").push(m_tableName),
                                        HLX_MSG("Required fields '%1' do not match defined fields '%2'.")
                                            .push(requiredFields.string())
                                            .push(second.string()));
        _addProxy(database, first, second, session);
    } catch (...) {
        // Otherwise a retry would return at once, without a proxy.
        _leaveRegistered();
        throw;
    }
}

void CDBAccessorI::registerThread(void* first, CDBResultPrototype& prototype, CDBBaseSession* session) {
    if (!_enterRegistered())
        return;
    try {
        CLockedDatabase locked(m_facade->typedDBProxy());
        CDBDatabaseProxyI& database = **locked;
        CDBTypeStringMap firstFields;
        CDBTypeStringMap secondFields;
        describeTable(firstFields, secondFields);
        if (secondFields.empty())
            hlx::raise<CDBException<5>>(HLX_SITE("CDBAccessorI::registerThread()"),
                                        HLX_MSG("Failed to register a thread for table '%1'.").push(m_tableName),
                                        HLX_MSG("No such table."));
        // Only the second map gets upper-case keys; the first goes to the proxy as describeTable
        // gave it.
        const CDBTypeStringMap upper = CDBCaseConverter().upperKeys(secondFields);
        // The qualified call assigns just the string map part of the prototype and leaves its
        // other members alone.
        prototype.hlx::CStringMap::operator=(upper);
        prototype.setColumnDefinitions(upper);
        _addProxy(database, firstFields, upper, session);
    } catch (...) {
        _leaveRegistered();
        throw;
    }
}

// The proxy is entered for the thread before the database registration. If that registration
// throws, the entry is removed first and the unique_ptr then deletes the proxy, so no dangling
// pointer stays behind. On success the entry becomes the owner, until deregisterThread deletes it.
void CDBAccessorI::_addProxy(CDBDatabaseProxyI& database, const CDBTypeStringMap& first, const CDBTypeStringMap& second,
                             CDBBaseSession* session) {
    auto proxy = std::make_unique<CDBTableInterfaceProxy>(m_tableName, first, second, this, session);
    m_proxies.insert(proxy.get());
    try {
        database.registerThread(hlx::platform::threadSerial());
    } catch (...) {
        m_proxies.remove();
        throw;
    }
    proxy.release();
    addRef();
}

int32_t CDBAccessorI::deregisterThread() {
    _leaveRegistered();
    delete m_proxies.remove();
    return release();
}

CDBDatabaseProxyI* CDBAccessorI::releaseDatabaseThread() {
    // The object lock lasts until this method returns, also across closeDatabase, so the caller
    // must not delete the returned proxy before then.
    CLockedDatabase locked(m_facade->typedDBProxy());
    if ((**locked).deregisterThread(hlx::platform::threadSerial()) > 0) {
        m_controller->removeDatabase();
        return nullptr;
    }
    return m_controller->closeDatabase();
}

// The mutex is held through the whole opening, so a second thread waits and then finds the flag
// set. The flag is set last: a throw leaves it false and the next call tries again. As the mutex
// is not recursive, openTable and makeTable must not call open on this accessor.
void CDBAccessorI::open(const std::string& prototypeName, const CDBTypeStringMap& fields, void* extra) {
    std::lock_guard<std::mutex> guard(m_openLock);
    if (m_opened.load())
        return;
    if (m_controller->prototypeManager()->exists(prototypeName, false))
        openTable(fields);
    else
        makeTable(fields, extra);
    m_opened.store(true);
}

void CDBAccessorI::open() {
    std::lock_guard<std::mutex> guard(m_openLock);
    if (m_opened.load())
        return;
    CDBTypeStringMap first;
    CDBTypeStringMap second;
    describeTable(first, second);
    openTable(second);
    m_opened.store(true);
}

int32_t CDBAccessorI::nextKey(const std::string& keyColumn) {
    hlx::CGuard<hlx::CNRMutex> guard(m_keyLock);
    // The value -1 means that no key has been drawn yet. Later draws take the key source's value
    // as it comes, without reading the column; they call no beginKeyUpdate, so there is nothing to
    // end here.
    if (m_cachedKey != -1) {
        bool notBegun = false;
        m_cachedKey = keySourceValue(currentProxy()->tableName(), &notBegun);
        return m_cachedKey;
    }
    bool begun = beginKeyUpdate();
    try {
        int32_t key = -1;
        if (keySourceAvailable()) {
            CDBTableInterfaceProxy* proxy = currentProxy();
            // A failing step leaves no half-made key: the next call starts over.
            key = proxy->requireField(keyColumn).intValue();
            const int32_t sourceValue = keySourceValue(proxy->tableName(), &begun);
            // With 41 in the column and 10 in the source, the key becomes 42 and is written to the
            // source. With 50 in the source, the key is 50 and this method writes nothing back.
            if (key >= sourceValue) {
                ++key;
                setKeySourceValue(proxy->tableName(), key, &begun);
            } else {
                key = sourceValue;
            }
            m_cachedKey = key;
        }
        if (begun)
            _endKeyUpdate();
        return key;
    } catch (...) {
        if (begun)
            _endKeyUpdate();
        throw;
    }
}

void CDBAccessorI::setKey(int32_t value) {
    // The back end receives the address of this flag and may change it, so it is tested after the
    // calls, on the failing path as well as on the normal one.
    bool begun = beginKeyUpdate();
    try {
        if (keySourceAvailable())
            setKeySourceValue(currentProxy()->tableName(), value, &begun);
    } catch (...) {
        if (begun)
            _endKeyUpdate();
        throw;
    }
    if (begun)
        _endKeyUpdate();
}

// Finishes the key update on the table interface before ending the proxy's transaction; the
// calling thread must still have its proxy.
void CDBAccessorI::_endKeyUpdate() {
    CDBTableInterfaceProxy* proxy = currentProxy();
    proxy->tableInterface()->finishKeyUpdate();
    proxy->endTransaction();
}
