#pragma once

namespace hlx {

// Holds a lock from construction to destruction, also when an exception leaves the scope. M is any
// type with acquire() and release(): the mutexes of this library, or ACE's tokens.
template <class M>
class CGuard {
public:
    explicit CGuard(M& lock) : m_lock(&lock) { m_lock->acquire(); }
    virtual ~CGuard() { m_lock->release(); }
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;

private:
    M* m_lock;
};

} // namespace hlx
