#pragma once

#include "security/CDomainID.h"
#include "security/CTableRights.h"

#include <string>
#include <vector>

// What the login-credentials lookup finds for an account: the table rights of its roles, the domains
// of its "min_create_rights" attribute and its stored password text. Copied out, never shared.
class CCapabilities {
public:
    CCapabilities() = default;
    CCapabilities(const CCapabilities& other) = default;
    CCapabilities& operator=(const CCapabilities& other) = default;
    virtual ~CCapabilities();

    const CTableRights& tableRights() const { return m_tableRights; }
    void setTableRights(const CTableRights& rights) { m_tableRights = rights; }
    const std::vector<CDomainID>& domainIDs() const { return m_domainIDs; }
    void setDomainIDs(const std::vector<CDomainID>& ids) { m_domainIDs = ids; }
    const std::string& password() const { return m_password; }
    void setPassword(const std::string& password) { m_password = password; }

private:
    CTableRights m_tableRights;
    std::vector<CDomainID> m_domainIDs;
    std::string m_password;
};
