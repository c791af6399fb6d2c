#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

// The database lock of a controller. Unlike hlx::CMutex another thread may free it: the time-out
// manager breaks a hold that lasted too long. A hold runs from the take that finds the lock free to the
// unlock that frees it; holds are numbered, so that a late time-out of one never breaks a later one of
// the same thread. The holder may take it again, one unlock per take. A thread whose hold was broken
// keeps a mark until its next lock check takes it.
class CDBLock {
public:
    CDBLock() = default;
    CDBLock(const CDBLock&) = delete;
    CDBLock& operator=(const CDBLock&) = delete;

    // Waits without a time limit while another thread holds it; returns the caller's hold count and,
    // when asked, the number of its hold.
    int32_t lock(uint64_t* hold = nullptr);
    // The holder drops one take and frees the lock at zero; returns the takes left. Any other thread's
    // unlock does nothing (its hold was broken) and returns -1.
    int32_t unlock();
    // Frees the lock, whatever the count, only while the thread holds it in that hold, and marks the
    // thread; true when it did.
    bool breakHold(uint64_t thread, uint64_t hold);

    // The marks of broken holds, one per thread.
    void mark(uint64_t thread);
    bool isMarked(uint64_t thread);
    // Removes the thread's mark; true when there was one.
    bool takeMark(uint64_t thread);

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
    // The calling thread's takes, and when asked the number of its hold; 0 when another thread or none
    // holds it.
    int32_t callerHolds(uint64_t* hold = nullptr);

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    uint64_t m_holder = 0;
    int32_t m_count = 0;
    uint64_t m_hold = 0;
    std::set<uint64_t> m_marks;
};
