#pragma once

#include "security/CAccessRights.h"
#include "security/CDomainMembershipsProxy.h"
#include "security/CISecuredObject.h"

#include <string>

class CDomainMemberships;
class CUserAccessToken;

// The interface of every persistent class. Its secured-object defaults fit a class that carries no
// security data: the object belongs to no domain of its own, grants all rights and ignores every change.
class CIDBPersistentClass : public CISecuredObject {
public:
    ~CIDBPersistentClass() override;

    // A copy of a default proxy that no change reaches.
    CDomainMembershipsProxy domainMemberships() const override;
    void domainMemberships(const CDomainMemberships& memberships) override {}
    CDomainMembershipsProxy domainMemberships() override;
    CAccessRights accessRights() const override { return CAccessRights(CAccessRights::all); }
    void setAccessRights(const CAccessRights& rights) override {}
    void clearAccessRights() override {}
    bool isSecured() const override { return false; }
    void addTokenRoles(const CUserAccessToken& token) override {}
    CAccessRights effectiveRights(const std::string& table) const override { return CAccessRights(CAccessRights::all); }
    void setAccessToken(const CUserAccessToken& token) override {}
    void setTableName(const std::string& table) override {}
    void setTableName(const std::string& table, derived_rights_t) override {}

    // Write, reload or discard the object's record of one prototype (table).
    virtual void commit(const std::string& prototype) = 0;
    virtual void refresh(const std::string& prototype) = 0;
    virtual void rollback(const std::string& prototype) = 0;
};
