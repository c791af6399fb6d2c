#pragma once

#include "standard/CGuard.h"
#include "standard/CNRMutex.h"

#include <cstdint>

namespace hlx {

// The owner policies of the smart pointer: whether it deletes its object when the last copy goes,
// and how the copies are counted. Copies of a policy share the count.

// Counts copies on one thread only; the last copy deletes the object.
template <class T>
class CSTOwnerPolicy {
public:
    CSTOwnerPolicy() = default;
    explicit CSTOwnerPolicy(T* object) : m_object(object), m_count(object != nullptr ? new uint32_t(0) : nullptr) {}
    CSTOwnerPolicy(const CSTOwnerPolicy&) = default;
    CSTOwnerPolicy& operator=(const CSTOwnerPolicy&) = default;
    virtual ~CSTOwnerPolicy() = default;

protected:
    static constexpr bool _owns() { return true; }
    void _increment() { ++*m_count; }
    uint32_t _decrement() { return --*m_count; }
    uint32_t _currentCount() const { return m_count != nullptr ? *m_count : 0; }
    void _freeCount() {
        delete m_count;
        m_count = nullptr;
    }

private:
    T* m_object = nullptr;
    uint32_t* m_count = nullptr;
};

// Holds the address only: no count, never deletes.
template <class T>
class CSTNotOwnerPolicy {
public:
    CSTNotOwnerPolicy() = default;
    explicit CSTNotOwnerPolicy(T* object) : m_object(object) {}
    CSTNotOwnerPolicy(const CSTNotOwnerPolicy&) = default;
    CSTNotOwnerPolicy& operator=(const CSTNotOwnerPolicy&) = default;
    virtual ~CSTNotOwnerPolicy() = default;

protected:
    static constexpr bool _owns() { return false; }
    void _increment() {}
    uint32_t _decrement() { return 0; }
    uint32_t _currentCount() const { return 0; }
    void _freeCount() {}

private:
    T* m_object = nullptr;
};

// The shared count of the multi-thread policies.
struct CRefCounter {
    uint32_t count = 0;
    CNRMutex lock;
};

// Counts copies under a mutex, so copies may live and die on different threads; only the thread
// whose release reaches 0 frees the count (and, when the policy owns, the object).
template <class T, int owns>
class CLockedOwnershipPolicy {
public:
    CLockedOwnershipPolicy() = default;
    explicit CLockedOwnershipPolicy(T* object)
        : m_object(object), m_counter(object != nullptr ? new CRefCounter : nullptr) {}
    CLockedOwnershipPolicy(const CLockedOwnershipPolicy&) = default;
    CLockedOwnershipPolicy& operator=(const CLockedOwnershipPolicy&) = default;
    virtual ~CLockedOwnershipPolicy() = default;

    // The number of holders; 0 for an empty pointer.
    uint32_t count() const {
        if (m_counter == nullptr)
            return 0;
        CGuard<CNRMutex> guard(m_counter->lock);
        return m_counter->count;
    }

protected:
    static constexpr bool _owns() { return owns != 0; }
    void _increment() {
        CGuard<CNRMutex> guard(m_counter->lock);
        ++m_counter->count;
    }
    uint32_t _decrement() {
        CGuard<CNRMutex> guard(m_counter->lock);
        return --m_counter->count;
    }
    uint32_t _currentCount() const { return count(); }
    void _freeCount() {
        delete m_counter;
        m_counter = nullptr;
    }

private:
    T* m_object = nullptr;
    CRefCounter* m_counter = nullptr;
};

template <class T>
class CMTOwnerPolicy : public CLockedOwnershipPolicy<T, 1> {
public:
    using CLockedOwnershipPolicy<T, 1>::CLockedOwnershipPolicy;
};

template <class T>
class CMTNotOwnerPolicy : public CLockedOwnershipPolicy<T, 0> {
public:
    using CLockedOwnershipPolicy<T, 0>::CLockedOwnershipPolicy;
};

} // namespace hlx
