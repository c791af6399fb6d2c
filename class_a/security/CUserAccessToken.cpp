#include "security/CUserAccessToken.h"

#include "security/CSecurityException.h"
#include "standard/CException.h"

CUserAccessToken::CUserAccessToken() {
    grantAccess(CDomainID::observers(), CTableRightsEntry::allTables(), CAccessRights::read);
}

CUserAccessToken::CUserAccessToken(const CDomainID& domain, const CTableRightsEntry& entry) : CUserAccessToken() {
    grantAccess(domain, entry);
}

CUserAccessToken::CUserAccessToken(const CDomainID& domain, const std::string& table, const CAccessRights& rights)
    : CUserAccessToken() {
    grantAccess(domain, table, rights);
}

CUserAccessToken::CUserAccessToken(const CUserAccessToken& other)
    : CAccessToken(other), m_tableRights(other.m_tableRights), m_minCreateRights(other.m_minCreateRights) {
    updateMemberships();
}

CUserAccessToken& CUserAccessToken::operator=(const CUserAccessToken& other) {
    if (this != &other) {
        CAccessToken::operator=(other);
        m_tableRights = other.m_tableRights;
        m_minCreateRights = other.m_minCreateRights;
        updateMemberships();
    }
    return *this;
}

CUserAccessToken::~CUserAccessToken() = default;

bool CUserAccessToken::fromString(const std::string& text) {
    HLX_THROW("CUserAccessToken::string", HLX_MSG("Cannot de-serialize a security access token from text."),
              HLX_MSG("Unsupported operation."));
}

std::string CUserAccessToken::string() const {
    std::string text;
    for (const auto& [domain, entry] : m_tableRights) {
        if (!text.empty())
            text += "//";
        text += domain.text() + "::";
        const std::string lines = entry.string();
        if (!lines.empty())
            text += lines + ',';
    }
    return text;
}

void CUserAccessToken::grantAccess(const CDomainID& domain, const CTableRightsEntry& entry) {
    m_tableRights.setEntry(domain, entry);
    _granted(domain);
}

void CUserAccessToken::grantAccess(const CDomainID& domain, const std::string& table, const CAccessRights& rights) {
    m_tableRights.grant(domain, table, rights);
    _granted(domain);
}

void CUserAccessToken::grantAccess(const CDomainID& domain, const std::string& table, int32_t mask) {
    m_tableRights.grant(domain, table, mask);
    _granted(domain);
}

void CUserAccessToken::_granted(const CDomainID& domain) {
    m_domains.insert(domain);
    if (domain == CDomainID::administrators())
        m_tableRights.setAllRights();
}

bool CUserAccessToken::revokeAccess(const CDomainID& domain, const std::string& table, int32_t mask) {
    if (domain == CDomainID::observers())
        _refuse(HLX_MSG("Cannot revoke right %1 for domain ID %2, table name '%3'.")
                    .push(CAccessRights(mask).string())
                    .push(domain.id())
                    .push(table));
    if (!m_tableRights.allowsTable(domain, table))
        return false;
    m_tableRights.revoke(domain, table, mask);
    return _revoked(domain);
}

bool CUserAccessToken::revokeAccess(const CDomainID& domain, const std::string& table, const CAccessRights& rights) {
    if (domain == CDomainID::observers())
        _refuse(HLX_MSG("Cannot revoke rights '%1' for domain ID %2, table name '%3'.")
                    .push(rights.string())
                    .push(domain.id())
                    .push(table));
    if (!m_tableRights.allowsTable(domain, table))
        return false;
    m_tableRights.revoke(domain, table, rights);
    return _revoked(domain);
}

bool CUserAccessToken::revokeAccess(const CDomainID& domain, const std::string& table) {
    if (domain == CDomainID::observers())
        _refuse(HLX_MSG("Cannot revoke rights for domain ID %1, table name '%2'.").push(domain.id()).push(table));
    if (!m_tableRights.allowsTable(domain, table))
        return false;
    m_tableRights.revoke(domain, table);
    return _revoked(domain);
}

bool CUserAccessToken::revokeAccess(const CDomainID& domain) {
    if (domain == CDomainID::observers())
        _refuse(HLX_MSG("Cannot revoke rights for domain ID %1.").push(domain.id()));
    m_tableRights.revoke(domain);
    return _revoked(domain);
}

void CUserAccessToken::_refuse(const hlx::CMessage& message) {
    hlx::raise<CSecurityException>(HLX_SITE("CAcccessToken::revokeAccess"), message,
                                   HLX_MSG("Inherent rights cannot be modified."));
}

// Without an Administrators entry the all-rights flag would outlive the rights it stood for.
bool CUserAccessToken::_revoked(const CDomainID& domain) {
    if (!m_tableRights.hasDomain(CDomainID::administrators()))
        m_tableRights.setAllRights(false);
    if (m_tableRights.hasDomain(domain))
        return true;
    return m_domains.erase(domain) > 0;
}

void CUserAccessToken::revokeAll() {
    m_tableRights.clear();
    m_tableRights.setAllRights(false);
    m_domains.clear();
}

void CUserAccessToken::updateMemberships() {
    m_domains.clear();
    for (const auto& [domain, entry] : m_tableRights)
        m_domains.insert(domain);
}

void CUserAccessToken::setTableRights(const CTableRights& rights) {
    m_tableRights = rights;
    if (!m_tableRights.allowsDomain(CDomainID::observers()))
        m_tableRights.grant(CDomainID::observers(), CTableRightsEntry::allTables(), CAccessRights::read);
    updateMemberships();
}
