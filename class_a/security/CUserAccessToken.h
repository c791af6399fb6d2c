#pragma once

#include "security/CAccessRights.h"
#include "security/CAccessToken.h"
#include "security/CDomainID.h"
#include "security/CTableRights.h"
#include "standard/CMessage.h"

#include <cstdint>
#include <string>
#include <vector>

// The access token of a logged-in console user: per domain the user's rights on tables, the domains
// in which it holds any (the domain set, kept equal to the domains of the table rights), and the
// domains of the account's "min_create_rights" attribute, which the token only carries. Every token
// starts with the inherent right to read all tables in the Observers domain, which no revoke touches.
// A grant in the Administrators domain sets the all-rights flag; a revoke or revokeAll that leaves
// the Administrators domain without an entry clears it.
class CUserAccessToken : public CAccessToken {
public:
    CUserAccessToken();
    CUserAccessToken(const CDomainID& domain, const CTableRightsEntry& entry);
    CUserAccessToken(const CDomainID& domain, const std::string& table, const CAccessRights& rights);
    CUserAccessToken(const CUserAccessToken& other);
    CUserAccessToken& operator=(const CUserAccessToken& other);
    ~CUserAccessToken() override;

    // Throws: a token is never read from text.
    bool fromString(const std::string& text) override;
    // "id::table:rights/table:rights,//id::...," in ascending domain and table order.
    std::string string() const override;

    // Replaces the domain's whole entry.
    void grantAccess(const CDomainID& domain, const CTableRightsEntry& entry);
    // Adds to the domain's line of the table.
    void grantAccess(const CDomainID& domain, const std::string& table, const CAccessRights& rights);
    void grantAccess(const CDomainID& domain, const std::string& table, int32_t mask);

    // Each throws CSecurityException for the Observers domain and changes nothing then. With a table,
    // false when the domain allows no such table; otherwise the domain's line of exactly that table
    // loses the rights (see CTableRights::revoke), and the result is true while the domain keeps an
    // entry, else whether it was in the domain set.
    bool revokeAccess(const CDomainID& domain, const std::string& table, int32_t mask);
    bool revokeAccess(const CDomainID& domain, const std::string& table, const CAccessRights& rights);
    bool revokeAccess(const CDomainID& domain, const std::string& table);
    bool revokeAccess(const CDomainID& domain);
    // The inherent right goes as well.
    void revokeAll() override;
    void updateMemberships() override;

    // The rights found at a login, with the inherent right added unless they carry the all-rights
    // flag or an entry for the Observers domain.
    void setTableRights(const CTableRights& rights);
    void setMinCreateRights(const std::vector<CDomainID>& domains) { m_minCreateRights = domains; }
    const CTableRights& tableRights() const { return m_tableRights; }
    const std::vector<CDomainID>& minCreateRights() const { return m_minCreateRights; }

private:
    void _granted(const CDomainID& domain);
    [[noreturn]] void _refuse(const hlx::CMessage& message);
    bool _revoked(const CDomainID& domain);

    CTableRights m_tableRights;
    std::vector<CDomainID> m_minCreateRights;
};
