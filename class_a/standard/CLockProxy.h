#pragma once

#include "standard/CMutex.h"

namespace hlx {

// What a dereference of a smart pointer returns: it hands the object through and, for a
// method-locked pointer, holds the pointer's mutex for as long as it lives, so that one member call
// through the pointer runs entirely under that mutex. It is built in place and never copied.
template <class T, class MLP>
class CLockProxy {
public:
    CLockProxy(T* object, MLP* policy) : m_object(object), m_policy(policy) {
        if constexpr (MLP::kLocks)
            m_policy->lock();
    }
    virtual ~CLockProxy() {
        if constexpr (MLP::kLocks)
            m_policy->unlock();
        m_object = nullptr;
    }
    CLockProxy(const CLockProxy&) = delete;
    CLockProxy& operator=(const CLockProxy&) = delete;

    T& operator*() { return *m_object; }
    T& operator*() const { return *m_object; }
    T* operator->() { return m_object; }
    T* operator->() const { return m_object; }

private:
    T* m_object;
    MLP* m_policy;
};

// Every call through the pointer runs under a mutex shared by all copies of the pointer.
template <class T>
class CMethodLockPolicy {
public:
    static constexpr bool kLocks = true;

    CMethodLockPolicy() = default;
    explicit CMethodLockPolicy(T* object) : m_mutex(object != nullptr ? new CMutex : nullptr), m_object(object) {}
    CMethodLockPolicy(const CMethodLockPolicy&) = default;
    CMethodLockPolicy& operator=(const CMethodLockPolicy&) = default;
    virtual ~CMethodLockPolicy() = default;

    int lock() const { return m_mutex->acquire(); }
    int unlock() const { return m_mutex->release(); }

    CLockProxy<T, CMethodLockPolicy> createProxy() const {
        return CLockProxy<T, CMethodLockPolicy>(m_object, const_cast<CMethodLockPolicy*>(this));
    }

protected:
    // The last copy of the pointer frees the mutex.
    void _freeLock() {
        delete m_mutex;
        m_mutex = nullptr;
    }

private:
    CMutex* m_mutex = nullptr;
    T* m_object = nullptr;
};

// Calls through the pointer are not serialised.
template <class T>
class CNoMethodLockPolicy {
public:
    static constexpr bool kLocks = false;

    CNoMethodLockPolicy() = default;
    explicit CNoMethodLockPolicy(T* object) : m_object(object) {}
    CNoMethodLockPolicy(const CNoMethodLockPolicy&) = default;
    CNoMethodLockPolicy& operator=(const CNoMethodLockPolicy&) = default;
    virtual ~CNoMethodLockPolicy() = default;

    CLockProxy<T, CNoMethodLockPolicy> createProxy() const {
        return CLockProxy<T, CNoMethodLockPolicy>(m_object, const_cast<CNoMethodLockPolicy*>(this));
    }

protected:
    void _freeLock() {}

private:
    T* m_object = nullptr;
};

// The object-lock slot of the smart pointer; it locks nothing.
template <class T>
class CNoObjectLockPolicy {
public:
    CNoObjectLockPolicy() = default;
    explicit CNoObjectLockPolicy(T* object) : m_object(object) {}
    CNoObjectLockPolicy(const CNoObjectLockPolicy&) = default;
    CNoObjectLockPolicy& operator=(const CNoObjectLockPolicy&) = default;
    virtual ~CNoObjectLockPolicy() = default;

private:
    T* m_object = nullptr;
};

} // namespace hlx
