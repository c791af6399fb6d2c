#include "security/CDomainMembershipsProxy.h"

#include "security/CASecuredObjectImpl.h"
#include "standard/CException.h"

#include <utility>

CDomainMembershipsProxy& CDomainMembershipsProxy::operator=(const CDomainMembershipsProxy& other) {
    CDomainMembershipsProxy copy(other);
    std::swap(m_owner, copy.m_owner);
    std::swap(m_writable, copy.m_writable);
    return *this;
}

// A release cannot report a failure: when the rights cannot be worked out, the object keeps none
// rather than rights it may no longer have.
CDomainMembershipsProxy::~CDomainMembershipsProxy() {
    if (!m_writable || m_owner == nullptr)
        return;
    try {
        m_owner->setAccessRights(m_owner->currentRights());
    } catch (const hlx::CException&) {
        m_owner->clearAccessRights();
    }
}

CDomainMemberships& CDomainMembershipsProxy::operator*() {
    return m_owner != nullptr ? m_owner->membershipSet() : m_own;
}

const CDomainMemberships& CDomainMembershipsProxy::operator*() const {
    return m_owner != nullptr ? m_owner->membershipSet() : m_own;
}
