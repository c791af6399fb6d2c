#pragma once

#include "oodb_persistence/CIPersistentObject.h"
#include "oodb_persistence/CPrstRefAttr.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "prst_generic/CPrstDomainMemberships.h"
#include "prst_generic/CPrstMembershipPrefetch.h"
#include "security/CASecuredObjectImpl.h"
#include "standard/CRecycledBlocks.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CPrstContext;

// The secured-object record (hlx_secured_object) behind every secured first-class object: it owns
// the object's stored domain memberships through DOM_MEMBERSHIPS_REF, and over them it is the
// security record of CASecuredObjectImpl (stored rights, table name, token, effective rights). The
// rights live on that side only: the persistent side keeps the defaults of every persistent class
// (all rights, not secured), since the record itself is never checked. Its text form lists the
// domains by name or id, separated by commas. Each secured object has one, made and dropped with it.
class CPrstSecuredObjectImpl : public CASecuredObjectImpl,
                               public CIPersistentObject<CPrstSecuredObjectImpl>,
                               public hlx::CRecycledBlocks<CPrstSecuredObjectImpl> {
public:
    using memberships_ptr_t = CPrstObjectPtr<CPrstDomainMemberships>;
    using memberships_ref_t = CPrstRefAttr<CPrstSecuredObjectImpl, CPrstDomainMemberships, 1, memberships_ptr_t>;

    static std::string classNameConstant();
    static const std::string& DOM_MEMBERSHIPS_REF_NAME();

    // A new record. Mode 1 gets its memberships from the session's registered prototype, with the
    // Administrators domain stored; another mode a bare memberships object that is not persistent.
    CPrstSecuredObjectImpl(CPrstContext* context, int32_t mode, bool persistent);
    // The record of an existing id; its memberships are read through the stored key on first use.
    CPrstSecuredObjectImpl(CPrstContext* context, const CPrstID& id, bool persistent);
    CPrstSecuredObjectImpl(const CPrstSecuredObjectImpl&) = delete;
    // The security part and the memberships (each record keeps its rows); the rights become none.
    CPrstSecuredObjectImpl& operator=(const CPrstSecuredObjectImpl& other);
    ~CPrstSecuredObjectImpl() override;

    std::string className() const override { return CPrstUserBase::className(); }
    // Replaces the memberships (but the Administrators one) by the domains of the text, each a
    // domain name or a decimal domain id; then the current rights are stored.
    bool fromString(const std::string& text) override;
    // The keys of the memberships' text, joined by ",".
    std::string string() const override;
    bool assign(const std::string& text) override { return fromString(text); }
    std::string toString() const override { return string(); }

    // Fresh proxies, the first read-only, the second writable: its release stores the rights.
    CDomainMembershipsProxy domainMemberships() const override;
    CDomainMembershipsProxy domainMemberships() override;
    // Points DOM_MEMBERSHIPS_REF at that very object, which must be a CPrstDomainMemberships.
    void domainMemberships(const CDomainMemberships& memberships) override;
    // A role: a domain that a role names, and the Observers domain.
    bool evalDomainType(const CDomainID& domain) const override;
    // The security part, then the other's memberships as read through its read-only proxy; the
    // rights become none.
    void assign(const CASecuredObjectImpl& other) override;
    // The memberships object, read once and then kept until the reference changes or the record is
    // read again.
    const CDomainMemberships& membershipSet() const override { return _memberships(); }
    CDomainMemberships& membershipSet() override { return _memberships(); }
    // Read from the rows the page read ahead while nothing loaded the memberships record.
    std::set<int32_t> memberIDs() const override;

    // The pointer of DOM_MEMBERSHIPS_REF.
    memberships_ptr_t membershipsPointer() { return m_membershipsRef.ref(); }
    // Resolves one domain named by name, else by a decimal id without sign; true for a role.
    bool string(const std::string& text, CDomainID& domain) const;
    // The owning row, for the memberships' rows.
    void setSource(int32_t srcPK, const std::string& srcTable);
    int32_t membershipMode() const { return m_mode; }
    void setMembershipMode(int32_t mode) { m_mode = mode; }
    // The arguments of a query restricted to the domains of the set on the table: DOMAIN_ID_n,
    // SRC_TABLE_n (n from 1, ascending ids) and DOM_ID_COUNT, which is returned.
    static int32_t addDomainArgs(const CDomainMemberships& memberships, const std::string& table,
                                 hlx::CStringMap& arguments);
    // A domain id written as a plain decimal: digits only, no sign, within the signed 32-bit range.
    static bool _readDomainID(const std::string& text, int32_t& id);
    // The domains of the entries that are names, found together; empty when each must be looked up alone.
    std::map<std::string, CDomainID> _domainsByName(const std::vector<std::string>& items) const;

    CPrstSecuredObjectImpl* newInstance(const CPrstID& id, bool persistent) override;
    CPrstSecuredObjectImpl* newInstance(bool persistent) override;
    std::string metaClassName() const override { return classNameConstant(); }

    // A read clears the memberships kept.
    void _postConstruction() override;
    void refresh(int32_t mode, int32_t dbMode) override;
    void rollback(int32_t mode, int32_t dbMode) override;
    void refresh(const std::string& prototype) override;
    void rollback(const std::string& prototype) override;
    using CPrstUserBase::commit;

    void _createMemberships(bool create);

private:
    CPrstDomainMemberships& _memberships() const;
    // The domains (id, type) of the memberships straight from the rows the page read ahead, while
    // nothing loaded the memberships record; null when the page lacks any of them.
    const CPrstMembershipPrefetch::domains_t* _prefetchedDomains() const;
    // The names of the "name=type" lines, in the order of their letters whatever their case.
    static std::string _joinedNames(const std::string& memberships);
    void _pointAt(CPrstDomainMemberships* memberships);

    memberships_ref_t m_membershipsRef;
    // Not owned: the object of m_membershipsRef.
    mutable CPrstDomainMemberships* m_memberships = nullptr;
    int32_t m_mode;
};
