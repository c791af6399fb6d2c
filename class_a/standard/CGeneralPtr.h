#pragma once

#include "standard/CException.h"
#include "standard/CLockProxy.h"
#include "standard/COwnerPolicy.h"

#include <type_traits>
#include <utility>

namespace hlx {

// Deep copies through the pointee's copy constructor.
template <class T>
class CConstructorDeepCopyPolicy {
public:
    T* copy(const T& source) const { return new T(source); }
};

// The smart pointer of the system, assembled from policies: Owner decides whether the last copy
// deletes the object and how copies are counted (on one thread, or under a mutex), MethodLock whether
// every call through the pointer runs under a mutex shared by all copies. Dereferencing returns a
// lock proxy that holds that mutex for one full expression.
template <class T, template <class> class Owner, template <class> class MethodLock,
          template <class> class ObjectLock = CNoObjectLockPolicy,
          template <class> class Copy = CConstructorDeepCopyPolicy, template <class, class> class Proxy = CLockProxy>
class CGeneralPtr : public Owner<T>, public MethodLock<T>, public ObjectLock<T>, public Copy<T> {
    using OwnerT = Owner<T>;
    using MethodLockT = MethodLock<T>;
    using ObjectLockT = ObjectLock<T>;
    using ProxyT = Proxy<T, MethodLockT>;

    // Whether the policy keeps state of its own across assignments (a strategy, a shared count) and is
    // told the new object instead of being rebuilt from it.
    template <class P, class = void>
    struct SetsObject : std::false_type {};
    template <class P>
    struct SetsObject<P, std::void_t<decltype(std::declval<P&>().setObject(std::declval<T*>()))>> : std::true_type {};
    static constexpr bool kTellsPolicies =
        SetsObject<OwnerT>::value || SetsObject<MethodLockT>::value || SetsObject<ObjectLockT>::value;

    static constexpr bool kSwapsWithoutThrowing = std::is_nothrow_swappable_v<OwnerT> &&
                                                  std::is_nothrow_swappable_v<MethodLockT> &&
                                                  std::is_nothrow_swappable_v<ObjectLockT>;

    // Without a count the shared mutex would be freed at every release.
    static_assert(!(std::is_same_v<OwnerT, CSTNotOwnerPolicy<T>> && MethodLockT::kLocks),
                  "a method lock needs a counting owner policy");

public:
    CGeneralPtr() = default;

    // Takes the object with a count of 1. When the count or the mutex cannot be allocated, an owning
    // pointer deletes the object before the failure passes on.
    explicit CGeneralPtr(T* object) { _adopt(object); }

    CGeneralPtr(const CGeneralPtr& other) : OwnerT(other), MethodLockT(other), ObjectLockT(other) {
        _setPointee(other.m_pointee);
    }

    virtual ~CGeneralPtr() { _release(); }

    CGeneralPtr& operator=(T* object) {
        // Wrapping the object that this pointer already holds would delete it first.
        if (object != nullptr && object == m_pointee)
            return *this;
        if constexpr (kTellsPolicies) {
            _reassign(object);
        } else {
            _release();
            _clear();
            _adopt(object);
        }
        return *this;
    }

    CGeneralPtr& operator=(const CGeneralPtr& other) {
        if (m_pointee == other.m_pointee)
            return *this;
        // Keeps other's object alive while ours is released, in case ours owns other.
        CGeneralPtr keep(other);
        _release();
        static_cast<OwnerT&>(*this) = keep;
        static_cast<MethodLockT&>(*this) = keep;
        // The copy's object lock moves over, so the object is locked once for this pointer.
        static_cast<ObjectLockT&>(*this) = std::move(static_cast<ObjectLockT&>(keep));
        m_pointee = nullptr;
        _setPointee(keep.m_pointee);
        return *this;
    }

    // Exchanges the objects together with the policies' state (count, mutex, object lock, strategy)
    // without counting: neither object is shared or released meanwhile, so nothing can reach 0.
    void swap(CGeneralPtr& other) noexcept(kSwapsWithoutThrowing) {
        using std::swap;
        swap(static_cast<OwnerT&>(*this), static_cast<OwnerT&>(other));
        swap(static_cast<MethodLockT&>(*this), static_cast<MethodLockT&>(other));
        swap(static_cast<ObjectLockT&>(*this), static_cast<ObjectLockT&>(other));
        swap(m_pointee, other.m_pointee);
    }

    T* get() const { return m_pointee; }
    bool valid() const { return m_pointee != nullptr; }
    bool isNull() const { return m_pointee == nullptr; }

    bool operator==(const T* object) const { return m_pointee == object; }
    bool operator==(const CGeneralPtr& other) const { return m_pointee == other.m_pointee; }
    bool operator!=(const CGeneralPtr& other) const { return m_pointee != other.m_pointee; }

    // The only holder of an owned object; always false for a policy that does not own.
    bool unique() const { return OwnerT::_owns() && m_pointee != nullptr && OwnerT::_currentCount() == 1; }

    // A new copy of the object, made while a method-locked pointer holds its mutex; null when empty.
    // The caller owns the copy.
    T* deepCopy() const {
        if (m_pointee == nullptr)
            return nullptr;
        ProxyT proxy = operator*();
        return Copy<T>::copy(*proxy);
    }

    virtual ProxyT operator*() {
        if (m_pointee == nullptr)
            HLX_THROW("CGeneralPtr::operator*", HLX_MSG("Cannot dereference pointer."), HLX_MSG("Pointee is null."));
        return MethodLockT::createProxy();
    }
    virtual ProxyT operator*() const {
        if (m_pointee == nullptr)
            HLX_THROW("CGeneralPtr::operator*", HLX_MSG("Cannot dereference pointer."), HLX_MSG("Pointee is null."));
        return MethodLockT::createProxy();
    }
    virtual ProxyT operator->() {
        if (m_pointee == nullptr)
            HLX_THROW("CGeneralPtr::operator->", HLX_MSG("Cannot dereference pointer."), HLX_MSG("Pointee is null."));
        return MethodLockT::createProxy();
    }
    virtual ProxyT operator->() const {
        if (m_pointee == nullptr)
            HLX_THROW("CGeneralPtr::operator->", HLX_MSG("Cannot dereference pointer."), HLX_MSG("Pointee is null."));
        return MethodLockT::createProxy();
    }

protected:
    void _setPointee(T* object) {
        m_pointee = object;
        if (object != nullptr)
            OwnerT::_increment();
    }

    // Drops this holder's share and its object lock; the last holder frees the count and the mutex
    // and, when the policy owns, deletes the object.
    void _release() {
        ObjectLockT::_letGo();
        if (m_pointee == nullptr)
            return;
        if (OwnerT::_decrement() != 0)
            return;
        OwnerT::_freeCount();
        MethodLockT::_freeLock();
        // Constexpr, so that a pointer that does not own works with a declared-only type.
        if constexpr (OwnerT::_owns()) {
            delete m_pointee;
            m_pointee = nullptr;
        }
    }

private:
    void _clear() {
        static_cast<OwnerT&>(*this) = OwnerT();
        static_cast<MethodLockT&>(*this) = MethodLockT();
        static_cast<ObjectLockT&>(*this) = ObjectLockT();
        m_pointee = nullptr;
    }

    // Builds every policy from the raw pointer (a new count and mutex when it is not null), then
    // takes the object. Expects an empty pointer.
    void _adopt(T* object) {
        try {
            static_cast<OwnerT&>(*this) = OwnerT(object);
            static_cast<MethodLockT&>(*this) = MethodLockT(object);
        } catch (...) {
            OwnerT::_freeCount();
            _clear();
            if constexpr (OwnerT::_owns())
                delete object;
            throw;
        }
        static_cast<ObjectLockT&>(*this) = ObjectLockT(object);
        _setPointee(object);
    }

    template <class P>
    void _renew(T* object) {
        if constexpr (SetsObject<P>::value)
            static_cast<P&>(*this).setObject(object);
        else
            static_cast<P&>(*this) = P(object);
    }

    // Assignment for policies that are told the new object. The object is taken before the method-lock
    // policy hears of it, so that when that step fails (a strategy that cannot attach) the object is
    // released again through its count: the last holder deletes it, and one that others hold stays
    // theirs. The pointer is then empty and the failure passes on.
    void _reassign(T* object) {
        _release();
        m_pointee = nullptr;
        _renew<OwnerT>(object);
        _renew<ObjectLockT>(object);
        _setPointee(object);
        try {
            _renew<MethodLockT>(object);
        } catch (...) {
            _release();
            m_pointee = nullptr;
            _renew<OwnerT>(nullptr);
            _renew<ObjectLockT>(nullptr);
            throw;
        }
    }

    T* m_pointee = nullptr;
};

} // namespace hlx
