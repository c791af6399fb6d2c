#pragma once

#include "oodb_persistence/CSecurityStrategy.h"

namespace hlx {

// What an access through a persistent object pointer returns, for one full expression: the object,
// asked of the pointer's strategy on every access when the pointer carries one. It takes no lock and
// owns nothing; it is built in place and never copied.
template <class X, class MLP>
class CSecuredLockProxy {
public:
    CSecuredLockProxy(X* object, MLP* policy) : m_object(object), m_policy(policy) {}
    // Copies of one pointer share a strategy but may hold different objects for a while (one was
    // emptied by a peer, or loaded alone); the strategy is attached to this pointer's object before
    // it decides, so that it never judges, or hands out, another pointer's object.
    CSecuredLockProxy(X* object, CSecurityStrategy<X>* strategy, MLP* policy)
        : m_object(object), m_strategy(strategy), m_policy(policy) {
        if (m_strategy != nullptr && m_strategy->object() != m_object)
            m_strategy->setObject(m_object);
    }
    CSecuredLockProxy(const CSecuredLockProxy&) = delete;
    CSecuredLockProxy& operator=(const CSecuredLockProxy&) = delete;
    virtual ~CSecuredLockProxy() = default;

    X& operator*() { return *_checked(typename CSecurityStrategy<X>::dereference_t()); }
    X& operator*() const { return *_checked(typename CSecurityStrategy<X>::dereference_t()); }
    X* operator->() { return _checked(typename CSecurityStrategy<X>::member_access_t()); }
    X* operator->() const { return _checked(typename CSecurityStrategy<X>::member_access_t()); }

private:
    template <class FORM>
    X* _checked(FORM form) const {
        if (m_strategy == nullptr)
            return m_object;
        return m_strategy->_readThrow(form);
    }

    X* m_object;
    CSecurityStrategy<X>* m_strategy = nullptr;
    MLP* m_policy;
};

} // namespace hlx
