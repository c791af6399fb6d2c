#pragma once

#include "platform/recursive_mutex.h"

namespace hlx {

// The mutex of reference counts, per-thread tables and the engines' own data. Despite its name the
// owning thread may acquire it again (every acquire needs its own release); no code relies on that.
class CNRMutex {
public:
    CNRMutex() = default;
    virtual ~CNRMutex() = default;
    CNRMutex(const CNRMutex&) = delete;
    CNRMutex& operator=(const CNRMutex&) = delete;

    // 0 on success, -1 on failure.
    int acquire();
    int release();

private:
    platform::CRecursiveMutex m_mutex;
};

} // namespace hlx
