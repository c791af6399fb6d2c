#include "oodb/CDBLock.h"

#include "platform/thread_id.h"

int32_t CDBLock::lock() {
    const uint64_t self = hlx::platform::threadSerial();
    std::unique_lock<std::mutex> guard(m_mutex);
    if (m_holder != self) {
        m_freed.wait(guard, [this] { return m_holder == 0; });
        m_holder = self;
    }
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

bool CDBLock::breakHold(uint64_t thread) {
    std::unique_lock<std::mutex> guard(m_mutex);
    if (thread == 0 || m_holder != thread)
        return false;
    m_holder = 0;
    m_count = 0;
    guard.unlock();
    m_freed.notify_one();
    return true;
}

uint64_t CDBLock::holder() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_holder;
}

int32_t CDBLock::holdCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_count;
}

int32_t CDBLock::callerHolds() {
    const uint64_t self = hlx::platform::threadSerial();
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_holder == self ? m_count : 0;
}
