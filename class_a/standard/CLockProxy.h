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

protected:
    void _letGo() {}

private:
    T* m_object = nullptr;
};

// Holds the object locked for as long as the pointer holds it: the pointee's lock() when the
// pointer takes a non-null object (construction, copy, assignment), its unlock() when it lets it go
// (release, reassignment, destruction). Each pointer object holds its own lock, so the object's lock
// must let the owning thread take it again.
template <class T>
class CObjectLockPolicy {
public:
    CObjectLockPolicy() = default;
    explicit CObjectLockPolicy(T* object) : m_object(object) { _lock(); }
    CObjectLockPolicy(const CObjectLockPolicy& other) : m_object(other.m_object) { _lock(); }
    // A move hands the lock over: nothing is locked or unlocked.
    CObjectLockPolicy(CObjectLockPolicy&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    CObjectLockPolicy& operator=(const CObjectLockPolicy& other) {
        if (this != &other) {
            T* old = m_object;
            m_object = other.m_object;
            _lock();
            if (old != nullptr)
                old->unlock();
        }
        return *this;
    }
    CObjectLockPolicy& operator=(CObjectLockPolicy&& other) noexcept {
        if (this != &other) {
            _letGo();
            m_object = other.m_object;
            other.m_object = nullptr;
        }
        return *this;
    }
    virtual ~CObjectLockPolicy() { _letGo(); }

protected:
    // Unlocks before an owning pointer deletes the object.
    void _letGo() {
        if (m_object != nullptr)
            m_object->unlock();
        m_object = nullptr;
    }

private:
    void _lock() {
        if (m_object != nullptr)
            m_object->lock();
    }

    T* m_object = nullptr;
};

} // namespace hlx
