#pragma once

#include "security/CAccessRights.h"
#include "security/CDomainMembershipsProxy.h"
#include "standard/CObject.h"

#include <memory>
#include <string>

class CDomainMemberships;
class CUserAccessToken;

// The secured operations of every persistent object: its memberships, its stored rights, and the
// rights that the user who reaches it has on it.
class CISecuredObject : public hlx::CObject {
public:
    // Picks the form of setTableName whose rights are derived from the token.
    struct derived_rights_t {};
    static constexpr derived_rights_t derivedRights{};

    ~CISecuredObject() override;

    // For reading.
    virtual CDomainMembershipsProxy domainMemberships() const = 0;
    virtual void domainMemberships(const CDomainMemberships& memberships) = 0;
    // For changing.
    virtual CDomainMembershipsProxy domainMemberships() = 0;
    virtual CAccessRights accessRights() const = 0;
    virtual void setAccessRights(const CAccessRights& rights) = 0;
    virtual void clearAccessRights() = 0;
    // Whether the object carries security data at all.
    virtual bool isSecured() const = 0;
    // Every domain in which the token holds table rights becomes a role membership of the object.
    virtual void addTokenRoles(const CUserAccessToken& token) = 0;
    virtual CAccessRights effectiveRights(const std::string& table) const = 0;
    virtual void setAccessToken(const CUserAccessToken& token) = 0;
    // The same for a caller that hands one token to many objects: the object may keep it without a copy.
    virtual void setAccessToken(const std::shared_ptr<const CUserAccessToken>& token) { setAccessToken(*token); }
    // The object's rights are then its stored rights.
    virtual void setTableName(const std::string& table) = 0;
    // The object's rights are then derived from the token.
    virtual void setTableName(const std::string& table, derived_rights_t) = 0;
};
