#pragma once

#include "oodb_persistence/CSecuredLockProxy.h"
#include "oodb_persistence/CSecurityStrategy.h"
#include "security/CAccessRights.h"
#include "security/CISecuredObject.h"
#include "standard/CGeneralPtr.h"

namespace hlx {

// The method-lock slot of the persistent object pointers: it locks nothing and carries the pointer's
// security strategy. The strategy is shared by the pointer and its copies through a count of its own
// and deleted once, with the last pointer that carries it; releasing the last reference to an object
// only detaches the strategy from that object. Every object the pointer is given meets the strategy
// (token and rights), or, without one, gets all rights: a pointer without a strategy is trusted.
template <class X>
class CSecuredNoMethodLockPolicy {
public:
    static constexpr bool kLocks = false;
    using strategy_t = CSecurityStrategy<X>;
    using strategy_ptr_t = CGeneralPtr<strategy_t, CSTOwnerPolicy, CNoMethodLockPolicy>;
    using proxy_t = CSecuredLockProxy<X, CSecuredNoMethodLockPolicy>;

    CSecuredNoMethodLockPolicy() = default;
    // The object's rights stay as they are until a strategy or an assignment reaches it.
    explicit CSecuredNoMethodLockPolicy(X* object) : m_object(object) {}
    CSecuredNoMethodLockPolicy(const CSecuredNoMethodLockPolicy&) = default;
    CSecuredNoMethodLockPolicy& operator=(const CSecuredNoMethodLockPolicy&) = default;
    virtual ~CSecuredNoMethodLockPolicy() = default;

    // Takes the strategy (the policy owns it from here on, also when attaching fails) and attaches
    // it to the current object. Null keeps the strategy held.
    void setStrategy(strategy_t* strategy) {
        if (strategy == nullptr)
            return;
        m_strategy = strategy;
        m_strategy.get()->setObject(m_object);
    }
    // Takes the strategy without attaching it; null keeps the strategy held.
    void _takeStrategy(strategy_t* strategy) {
        if (strategy != nullptr)
            m_strategy = strategy;
    }
    // The other policy's strategy, shared, null included.
    void _shareStrategy(const CSecuredNoMethodLockPolicy& other) { m_strategy = other.m_strategy; }
    strategy_t* strategy() const { return m_strategy.get(); }

    // The object assigned to the pointer. When attaching it fails, the policy holds no object.
    void setObject(X* object) {
        m_object = object;
        try {
            if (m_strategy.valid())
                m_strategy.get()->setObject(object);
            else if (object != nullptr)
                static_cast<CISecuredObject&>(*object).setAccessRights(CAccessRights(CAccessRights::all));
        } catch (...) {
            m_object = nullptr;
            throw;
        }
    }

    // The composition's own access: never checked.
    proxy_t createProxy() const { return proxy_t(m_object, const_cast<CSecuredNoMethodLockPolicy*>(this)); }
    // The persistent object pointer's access: checked by the strategy when there is one.
    proxy_t createProxy(strategy_t* strategy) const {
        if (strategy == nullptr)
            return createProxy();
        return proxy_t(m_object, strategy, const_cast<CSecuredNoMethodLockPolicy*>(this));
    }

protected:
    // The last reference to the object goes: the strategy lets go of it when attached to it (a copy
    // may have attached the strategy to another object since).
    void _freeLock() {
        strategy_t* strategy = m_strategy.get();
        if (strategy != nullptr && m_object != nullptr && strategy->object() == m_object) {
            strategy->detach();
            strategy->setObject(nullptr);
        }
    }

private:
    X* m_object = nullptr;
    strategy_ptr_t m_strategy;
};

} // namespace hlx
