#include "oodb/CDBAccessorI.h"

#include "ace_ext/CReactorNotify.h"
#include "oodb/CDBAccessorTimeOutACT.h"
#include "oodb/CDBAccessorTimeOutHndl.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBController.h"
#include "oodb/CDBException.h"
#include "platform/thread_id.h"
#include "standard/CGuard.h"

#include <ace/Reactor.h>
#include <utility>

CDBAccessorI::CDBAccessorI(const std::string& table, CDBController* controller)
    : m_tableName(table), m_controller(controller),
      m_facade(controller != nullptr ? controller->facade() : nullptr), m_lockTimeOut(lockTimeOutSeconds(), 0) {
    _startTimer();
}

CDBAccessorI::CDBAccessorI(const CDBAccessorI& other)
    : m_opened(other.m_opened.load()), m_cachedKey(other.m_cachedKey), m_tableName(other.m_tableName),
      m_locked(other.m_locked.load()), m_descendingKey(other.m_descendingKey), m_controller(other.m_controller),
      m_facade(other.m_facade), m_lockTimeOut(other.m_lockTimeOut) {
    _startTimer();
}

void CDBAccessorI::_startTimer() {
    m_timeOutMgr.open();
    try {
        m_handler = std::make_unique<CDBAccessorTimeOutHndl>();
        m_token = std::make_unique<CDBAccessorTimeOutACT>(hlx::platform::threadSerial(), this);
    } catch (...) {
        m_timeOutMgr.close();
        throw;
    }
}

CDBAccessorI::~CDBAccessorI() {
    // A running handle_timeout holds the timer queue's lock, so after this cancel none runs.
    _cancelTimer();
    m_timeOutMgr.close();
    m_handler.reset();
    m_token.reset();
}

void CDBAccessorI::addRef() {
    ++m_count;
}

int32_t CDBAccessorI::release() {
    const int32_t left = --m_count;
    if (left == 0)
        lastReleased();
    return left;
}

void CDBAccessorI::lock() {
    if (m_controller->lock() == 1)
        _armTimer();
    _checkForLockTimeOut();
}

void CDBAccessorI::unlock() {
    // Only the last hold of the caller frees the lock; a broken hold frees nothing.
    if (m_controller->databaseLock().callerHolds() == 1)
        _cancelTimer();
    m_controller->unlock();
}

void CDBAccessorI::_checkForLockTimeOut() {
    {
        std::lock_guard<std::mutex> guard(m_timedOutLock);
        const auto it = m_timedOut.find(hlx::platform::threadSerial());
        if (it == m_timedOut.end())
            return;
        m_timedOut.erase(it);
    }
    // The caller's earlier hold was broken, and the lock it holds now was taken anew: the failure
    // stays inside, the timer guards the new hold.
    try {
        hlx::raise<CDBException<7>>(HLX_SITE("CDBAccessorI::_checkForLockTimeOut"),
                                    HLX_MSG("Failed to acquire a lock on database '%1'.").push(m_tableName),
                                    HLX_MSG("Database failure."));
    } catch (const CDBException<7>&) {
        _armTimer();
    }
}

void CDBAccessorI::_armTimer() {
    ACE_Reactor* reactor = m_timeOutMgr.reactor();
    reactor->cancel_timer(m_handler.get(), 1);
    m_token->setThreadId(hlx::platform::threadSerial());
    reactor->schedule_timer(m_handler.get(), m_token.get(), m_lockTimeOut, ACE_Time_Value::zero);
    try {
        reactor->notify();
    } catch (const hlx::CExNotifyFull&) {
        // A full pipe wakes the manager's thread anyway.
    }
}

void CDBAccessorI::_cancelTimer() {
    m_timeOutMgr.reactor()->cancel_timer(m_handler.get(), 1);
}

void CDBAccessorI::markTimedOut(uint64_t thread) {
    std::lock_guard<std::mutex> guard(m_timedOutLock);
    m_timedOut.insert(thread);
}

bool CDBAccessorI::isTimedOut(uint64_t thread) {
    std::lock_guard<std::mutex> guard(m_timedOutLock);
    return m_timedOut.count(thread) != 0;
}

void CDBAccessorI::claimOwner() {
    m_owner.store(hlx::platform::threadSerial());
}

bool CDBAccessorI::isOwnerThread() const {
    return m_owner.load() == hlx::platform::threadSerial();
}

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

bool CDBAccessorI::canProceed(int32_t first, int32_t second, int32_t third) {
    if (m_locked.load())
        return false;
    return !isRefused(first, second, third);
}

void CDBAccessorI::setController(CDBController* controller) {
    m_controller = controller;
    m_facade = controller != nullptr ? controller->facade() : nullptr;
}

void CDBAccessorI::swap(CDBAccessorI& other) {
    std::swap(m_tableName, other.m_tableName);
    other.m_locked.store(m_locked.exchange(other.m_locked.load()));
    other.m_opened.store(m_opened.exchange(other.m_opened.load()));
    other.m_count.store(m_count.exchange(other.m_count.load()));
}
