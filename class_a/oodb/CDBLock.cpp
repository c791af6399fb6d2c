/*
 * Implements a lock that counts nested takes and that another thread can break, with one mutex
 * guarding holder, count, hold number and marks. Holder 0 means free: lock waits for it, and
 * unlock and breakHold write it and then wake one waiter.
 */
#include "oodb/CDBLock.h"

#include "platform/thread_id.h"

int32_t CDBLock::lock(uint64_t* hold) {
    const uint64_t self = hlx::platform::threadSerial();
    std::unique_lock<std::mutex> guard(m_mutex);
    if (m_holder != self) {
        m_freed.wait(guard, [this] { return m_holder == 0; });
        m_holder = self;
        // Only a fresh take gets a new number. Two nested locks give hold 1 with counts 1 and 2;
        // after two unlocks the next lock is hold 2 with count 1.
        ++m_hold;
    }
    if (hold != nullptr)
        *hold = m_hold;
    return ++m_count;
}

int32_t CDBLock::unlock() {
    const uint64_t self = hlx::platform::threadSerial();
    std::unique_lock<std::mutex> guard(m_mutex);
    if (m_holder != self)
        return -1;
    if (--m_count > 0)
        return m_count;
    m_holder = 0;
    guard.unlock();
    m_freed.notify_one();
    return 0;
}

bool CDBLock::breakHold(uint64_t thread, uint64_t hold) {
    std::unique_lock<std::mutex> guard(m_mutex);
    // The number stops a late call: if thread 7 is now in hold 3, a call for its hold 2 changes
    // nothing. Thread 0 is refused because it could match a free lock.
    if (thread == 0 || m_holder != thread || m_hold != hold)
        return false;
    m_holder = 0;
    // Drops the nested takes as well, so the next holder counts from 1.
    m_count = 0;
    // Under the same mutex, so the thread cannot take the lock again before it is marked.
    m_marks.insert(thread);
    guard.unlock();
    m_freed.notify_one();
    return true;
}

void CDBLock::mark(uint64_t thread) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_marks.insert(thread);
}

bool CDBLock::isMarked(uint64_t thread) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_marks.count(thread) != 0;
}

bool CDBLock::takeMark(uint64_t thread) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_marks.erase(thread) != 0;
}

uint64_t CDBLock::holder() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_holder;
}

int32_t CDBLock::holdCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_count;
}

int32_t CDBLock::callerHolds(uint64_t* hold) {
    const uint64_t self = hlx::platform::threadSerial();
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_holder != self)
        return 0;
    if (hold != nullptr)
        *hold = m_hold;
    return m_count;
}
