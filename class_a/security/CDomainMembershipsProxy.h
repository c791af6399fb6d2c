#pragma once

#include "security/CDomainMemberships.h"

class CASecuredObjectImpl;

// The handle through which callers read or change the memberships of a secured object: those of its
// owner, or its own when it has none. Releasing a writable handle stores the owner's current rights,
// so a change of memberships takes effect on the object's stored rights.
class CDomainMembershipsProxy {
public:
    CDomainMembershipsProxy() = default;
    explicit CDomainMembershipsProxy(CASecuredObjectImpl* owner) : m_owner(owner) {}
    // Owner and writable flag; the own memberships start anew.
    CDomainMembershipsProxy(const CDomainMembershipsProxy& other)
        : m_owner(other.m_owner), m_writable(other.m_writable) {}
    // Exchanges owner and flag with a copy of the other, which releases what this handle held.
    CDomainMembershipsProxy& operator=(const CDomainMembershipsProxy& other);
    virtual ~CDomainMembershipsProxy();

    bool writable() const { return m_writable; }
    void setWritable(bool writable) { m_writable = writable; }

    CDomainMemberships& operator*();
    const CDomainMemberships& operator*() const;
    CDomainMemberships* operator->() { return &**this; }
    const CDomainMemberships* operator->() const { return &**this; }

private:
    CASecuredObjectImpl* m_owner = nullptr;
    bool m_writable = false;
    CDomainMemberships m_own;
};
