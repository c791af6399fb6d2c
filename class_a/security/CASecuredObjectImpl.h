#pragma once

#include "security/CAccessRights.h"
#include "security/CDomainMemberships.h"
#include "security/CDomainMembershipsProxy.h"
#include "security/CISecuredObject.h"
#include "security/CUserAccessToken.h"
#include "standard/CObject.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

// The security record of a secured object: its stored rights, its table name, a copy of the user's
// token, and whether the user is an administrator and whether the object's rights derive from the
// token. The subclass keeps the memberships. Until it receives a token, an object has all rights.
class CASecuredObjectImpl : public hlx::CObject {
public:
    CASecuredObjectImpl();
    CASecuredObjectImpl(const CASecuredObjectImpl& other) = default;
    CASecuredObjectImpl& operator=(const CASecuredObjectImpl& other) = default;
    ~CASecuredObjectImpl() override;

    // The object's proxy with the writable flag cleared, and set.
    virtual CDomainMembershipsProxy domainMemberships() const = 0;
    virtual CDomainMembershipsProxy domainMemberships() = 0;
    virtual void domainMemberships(const CDomainMemberships& memberships) = 0;
    // Whether the domain is a role; only the two built-in roles are known here.
    virtual bool evalDomainType(const CDomainID& domain) const;
    // The rights, the table name, the token and the flags; not the memberships.
    using hlx::CObject::assign;
    virtual void assign(const CASecuredObjectImpl& other);
    // The first serves the rights computation, the second the memberships proxy.
    virtual const CDomainMemberships& membershipSet() const = 0;
    virtual CDomainMemberships& membershipSet() = 0;
    // The ids of the domains the object is a member of, which the rights computation reads.
    virtual std::set<int32_t> memberIDs() const { return membershipSet().ids(); }

    const CAccessRights& accessRights() const { return m_rights; }
    void setAccessRights(const CAccessRights& rights) { m_rights.setMask(rights.mask()); }
    void clearAccessRights() { m_rights.clear(); }
    void setAccessToken(const CUserAccessToken& token);
    // Kept as it is, shared with the caller: a token never changes once it is handed out.
    void setAccessToken(const std::shared_ptr<const CUserAccessToken>& token);
    // Whether a token was given: an object without one belongs to the system and has all rights.
    bool hasAccessToken() const { return m_hasToken; }
    const CUserAccessToken& accessToken() const { return *m_token; }
    // The token has an entry for the Administrators domain; its all-rights flag does not count.
    bool isAdministrator() const;
    void setTableName(const std::string& table);
    void setTableName(const std::string& table, CISecuredObject::derived_rights_t);
    // The stored rights, or with derived rights the effective rights on the table.
    CAccessRights currentRights() const;
    // All rights for an administrator; otherwise, over the token's domains in ascending order, all
    // rights at the Administrators domain, and the table's rights (its line, else "*") of every
    // domain the object is a member of and that allows the table.
    CAccessRights effectiveRights(const std::string& table) const;
    // The rights that another token gives on the table over this object's memberships.
    CAccessRights rightsFor(const CUserAccessToken& token, const std::string& table) const;

private:
    CAccessRights m_rights;
    std::string m_tableName;
    // A user's token is shared by the objects it was handed to; until then the one default token.
    std::shared_ptr<const CUserAccessToken> m_token;
    bool m_administrator = true;
    bool m_derivedRights = true;
    bool m_hasToken = false;
};
