#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// The database lock of a controller. Unlike hlx::CMutex another thread may free it: the time-out
// manager breaks a hold that lasted too long. It records its holder's thread serial and a hold
// count; the holder may take it again, one unlock per take.
class CDBLock {
public:
    CDBLock() = default;
    CDBLock(const CDBLock&) = delete;
    CDBLock& operator=(const CDBLock&) = delete;

    // Waits without a time limit while another thread holds it; returns the caller's hold count.
    int32_t lock();
    // The holder drops one hold and frees the lock at zero; returns the holds left. Any other
    // thread's unlock does nothing (its hold was broken) and returns -1.
    int32_t unlock();
    // Frees the lock, whatever the count, only while the thread holds it; true when it did.
    bool breakHold(uint64_t thread);

    // For hlx::CGuard.
    int acquire() {
        lock();
        return 0;
    }
    int release() {
        unlock();
        return 0;
    }

    // 0 when free.
    uint64_t holder();
    int32_t holdCount();
    // The calling thread's holds; 0 when another thread or none holds it.
    int32_t callerHolds();

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    uint64_t m_holder = 0;
    int32_t m_count = 0;
};
