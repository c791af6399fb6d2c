#pragma once

#include <pthread.h>

namespace hlx::platform {

// A mutex that the owning thread may lock again, each lock needing its own unlock: the behaviour of
// the Win32 mutex object that the lock classes stand on.
class CRecursiveMutex {
public:
    CRecursiveMutex();
    ~CRecursiveMutex();
    CRecursiveMutex(const CRecursiveMutex&) = delete;
    CRecursiveMutex& operator=(const CRecursiveMutex&) = delete;

    // 0 on success, else the error code.
    int lock();
    int unlock();

private:
    pthread_mutex_t m_mutex;
    // The error of the initialisation; every call then fails with it.
    int m_initError = 0;
};

} // namespace hlx::platform
