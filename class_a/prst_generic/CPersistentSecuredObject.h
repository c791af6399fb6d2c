#pragma once

#include "oodb_persistence/CFirstClass.h"
#include "oodb_persistence/CFirstClassObject.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstRefAttr.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstNewPart.h"
#include "prst_generic/CPrstSecuredObjectImpl.h"
#include "security/CAccessRights.h"
#include "security/CSecurityException.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "standard/CRecycledBlocks.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <string>

// A first-class object that belongs to domains and is guarded by rights: it owns one secured-object
// record through SECURED_REF (every object its own, copies included), forwards every secured
// operation to that record's security side, and refuses to commit a change or a removal that the
// stored rights do not allow. X supplies its text form, its instance makers and its attributes.
// Objects of X take blocks that the thread's earlier ones freed: a listing makes and drops one per row.
template <class X>
class CPersistentSecuredObject : public CFirstClassObject<X>,
                                 public CPrstSecuredFirstClass,
                                 public hlx::CRecycledBlocks<X> {
public:
    using base_t = CFirstClassObject<X>;
    using list_t = typename base_t::list_t;
    using secured_ptr_t = CPrstObjectPtr<CPrstSecuredObjectImpl>;
    using secured_ref_t = CPrstRefAttr<CPersistentSecuredObject<X>, CPrstSecuredObjectImpl, 1, secured_ptr_t>;

    static const std::string& SECURED_REF_NAME() {
        static const std::string name("SECURED_REF");
        return name;
    }

    // The object of an identity; its secured record is read through the stored key.
    CPersistentSecuredObject(CPrstContext* context, const CPrstID& id, const std::string& tableName, bool persistent)
        : base_t(context, id, tableName, persistent),
          m_securedRef(SECURED_REF_NAME(), tableName, _securedID(), this, true) {
        this->_setAttrsState(true);
        m_typeName = id.className();
    }
    // A new object with a new secured record from the session's prototype, written with the object's
    // first commit.
    CPersistentSecuredObject(CPrstContext* context, const std::string& className, bool complex,
                             const std::string& tableName, const std::string& prototypeName, bool persistent)
        : base_t(context, className, complex, tableName, prototypeName, persistent),
          m_securedRef(SECURED_REF_NAME(), tableName, _newSecured(context, persistent), this, true) {
        m_securedRef.markNewTarget();
        this->_setAttrsState(true);
        m_typeName = className;
    }
    // A new secured record with the other's memberships and security state, and rights none.
    CPersistentSecuredObject(const CPersistentSecuredObject& other)
        : base_t(other), m_securedRef(SECURED_REF_NAME(), other.tableName(),
                                      _newSecured(other.context(), other.isPersistent()), this, true) {
        m_securedRef.markNewTarget();
        _record() = other._record();
        this->_setAttrsState(true);
        m_typeName = other.m_typeName;
    }
    CPersistentSecuredObject& operator=(const CPersistentSecuredObject&) = delete;
    ~CPersistentSecuredObject() override = default;

    // Both forms hand out the writable proxy: its release stores the rights worked out anew.
    CDomainMembershipsProxy domainMemberships() const override { return _record().domainMemberships(); }
    CDomainMembershipsProxy domainMemberships() override { return _record().domainMemberships(); }
    void domainMemberships(const CDomainMemberships& memberships) override {
        _record().domainMemberships(memberships);
    }
    CAccessRights accessRights() const override { return _security().accessRights(); }
    void setAccessRights(const CAccessRights& rights) override { _security().setAccessRights(rights); }
    void clearAccessRights() override { _security().clearAccessRights(); }
    bool isSecured() const override { return true; }
    // Every domain of the token becomes a role membership unless the object has it.
    void addTokenRoles(const CUserAccessToken& token) override {
        CDomainMemberships& memberships = _record().membershipSet();
        for (const CDomainID& domain : token.domains())
            memberships.addIfMissing(CDomainID(domain.id()), CDomainID::user_role);
    }
    CAccessRights effectiveRights(const std::string& table) const override {
        return _security().effectiveRights(table);
    }
    void setAccessToken(const CUserAccessToken& token) override { _security().setAccessToken(token); }
    void setAccessToken(const std::shared_ptr<const CUserAccessToken>& token) override {
        _security().setAccessToken(token);
    }
    // Whether a user's token was given (by a reader's strategy): the commit is a user's.
    bool hasAccessToken() const { return _security().hasAccessToken(); }
    const CUserAccessToken& accessToken() const { return _security().accessToken(); }
    // The rights another token gives on the table over the object's memberships.
    CAccessRights rightsFor(const CUserAccessToken& token, const std::string& table) const {
        return _security().rightsFor(token, table);
    }
    void setTableName(const std::string& table) override { _security().setTableName(table); }
    void setTableName(const std::string& table, CISecuredObject::derived_rights_t derived) override {
        _security().setTableName(table, derived);
    }

    // Refused without the write right when the object was changed or removed; an object only read
    // commits whatever its rights. Before the records, the secured record learns its owning row.
    void commit(int32_t mode, int32_t dbMode) override {
        if (!accessRights().has(CAccessRights::write) && (this->isModified() || this->isRemoved()))
            hlx::raise<CSecurityException>(HLX_SITE("CPersistentSecuredObject::commit"),
                                           HLX_MSG("Cannot commit record %1 of class %2.")
                                               .push(this->uniqueID())
                                               .push(this->className()),
                                           HLX_MSG("Access denied."));
        const CPrstSimpleID& top = static_cast<CPrstUserBase&>(*this).id().topLevel();
        _record().setSource(top.pk(), top.prototypeName());
        base_t::commit(mode, dbMode);
    }
    using base_t::commit;

    // The class of the object's identity.
    const std::string& typeName() const { return m_typeName; }
    // The pointer of SECURED_REF.
    secured_ptr_t secured() { return m_securedRef.ref(); }
    // The stored key of SECURED_REF, -1 for none; reads nothing.
    int32_t securedKey() const { return m_securedRef.value(); }

    // The objects of the class with the id, or the name, within the domains of the set: the
    // statements "query.dom_identity" and "query.dom_name" with OID or NAME and the domain arguments
    // on the object's table.
    list_t* selectByOIDInDomains(int32_t oid, const CDomainMemberships& memberships, int32_t mode, int32_t count) {
        hlx::CStringMap arguments;
        arguments.set("OID", oid);
        CPrstSecuredObjectImpl::addDomainArgs(memberships, this->tableName(), arguments);
        return this->fastSelect("query.dom_identity", arguments, 0, mode, count);
    }
    list_t* selectByNameInDomains(const std::string& name, const CDomainMemberships& memberships, int32_t mode,
                                  int32_t count) {
        hlx::CStringMap arguments;
        arguments.set("NAME", name);
        CPrstSecuredObjectImpl::addDomainArgs(memberships, this->tableName(), arguments);
        return this->fastSelect("query.dom_name", arguments, 0, mode, count);
    }

protected:
    // The keys that the secured text forms read alike: "domains" into the secured record, and
    // "mod_time" (an unreadable time stores time 0).
    void _setDomainsAndTime(const hlx::CStringMap& pairs) {
        if (pairs.exists("domains"))
            _record().fromString(pairs.get("domains"));
        if (pairs.exists("mod_time")) {
            hlx::CTimeT time(0);
            time.set(pairs.get("mod_time"));
            this->modTime() = time;
        }
    }

    // The first-class part and the secured record of the other; the rights become none.
    void _assignSecured(const CPersistentSecuredObject& other) {
        if (this == &other)
            return;
        this->modTime() = other.modTime();
        this->setOID(other.oid());
        this->setAutoModTime(other.autoModTime());
        _record() = other._record();
    }

    // The secured record, read on first use.
    CPrstSecuredObjectImpl& _record() const {
        auto& self = const_cast<CPersistentSecuredObject&>(*this);
        return **self.m_securedRef.pointer();
    }
    // Its security side, where the rights are kept.
    CASecuredObjectImpl& _security() const { return _record(); }

private:
    static CPrstID _securedID() {
        return CPrstID(SECURED_OBJECT_IMPL_CLASS_NAME(), false, CPrstSimpleID(SECURED_OBJECT_TABLE_NAME(), -1));
    }
    // A new record from the object prototype of the session's abstract factory.
    static CPrstSecuredObjectImpl* _newSecured(CPrstContext* context, bool persistent) {
        return newPart<CPrstSecuredObjectImpl>(context, SECURED_OBJECT_IMPL_CLASS_NAME(), persistent,
                                               HLX_STATIC_SITE("CPersistentSecuredObject::CPersistentSecuredObject"),
                                               HLX_MSG("Cannot create the secured object record."));
    }

    std::string m_typeName = "CPersistentSecuredObject";
    secured_ref_t m_securedRef;
};
