#pragma once

#include "platform/recursive_mutex.h"

namespace hlx {

// The mutex that serialises calls through a method-locked smart pointer. The owning thread may
// acquire it again; every acquire needs its own release.
class CMutex {
public:
    CMutex() = default;
    virtual ~CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // Waits without a time-out; 0 when the mutex was acquired.
    int acquire();
    // The same wait; always 0.
    int lock();
    // Non-zero on success.
    int release();

private:
    platform::CRecursiveMutex m_mutex;
};

} // namespace hlx
