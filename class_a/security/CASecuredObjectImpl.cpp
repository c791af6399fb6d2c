#include "security/CASecuredObjectImpl.h"

#include "standard/CException.h"

namespace {

const std::shared_ptr<const CUserAccessToken>& defaultToken() {
    static const auto token = std::make_shared<const CUserAccessToken>();
    return token;
}

} // namespace

CASecuredObjectImpl::CASecuredObjectImpl()
    : m_rights(CAccessRights::all), m_tableName(CTableRightsEntry::allTables()), m_token(defaultToken()) {}

CASecuredObjectImpl::~CASecuredObjectImpl() = default;

bool CASecuredObjectImpl::evalDomainType(const CDomainID& domain) const {
    if (domain == CDomainID::observers() || domain == CDomainID::administrators())
        return true;
    HLX_THROW("CASecuredObjectImpl::evalDomainType",
              HLX_MSG("Unable to determine whether domain ID %1 represents a role or not.").push(domain.id()),
              HLX_MSG("Not yet implemented"));
}

void CASecuredObjectImpl::assign(const CASecuredObjectImpl& other) {
    CASecuredObjectImpl::operator=(other);
}

void CASecuredObjectImpl::setAccessToken(const CUserAccessToken& token) {
    setAccessToken(std::make_shared<const CUserAccessToken>(token));
}

void CASecuredObjectImpl::setAccessToken(const std::shared_ptr<const CUserAccessToken>& token) {
    m_token = token;
    m_administrator = isAdministrator();
    m_hasToken = true;
}

bool CASecuredObjectImpl::isAdministrator() const {
    const CTableRights& rights = m_token->tableRights();
    return rights.find(CDomainID::administrators()) != rights.end();
}

void CASecuredObjectImpl::setTableName(const std::string& table) {
    m_tableName = table;
    m_derivedRights = false;
}

void CASecuredObjectImpl::setTableName(const std::string& table, CISecuredObject::derived_rights_t) {
    m_tableName = table;
    m_derivedRights = true;
}

CAccessRights CASecuredObjectImpl::currentRights() const {
    return m_derivedRights ? effectiveRights(m_tableName) : m_rights;
}

CAccessRights CASecuredObjectImpl::effectiveRights(const std::string& table) const {
    if (m_administrator)
        return CAccessRights(CAccessRights::all);
    return rightsFor(*m_token, table);
}

CAccessRights CASecuredObjectImpl::rightsFor(const CUserAccessToken& token, const std::string& table) const {
    CAccessRights result;
    const std::set<int32_t> members = memberIDs();
    const CTableRights& rights = token.tableRights();
    for (const auto& [domain, entry] : rights) {
        if (domain == CDomainID::administrators())
            return CAccessRights(CAccessRights::all);
        if (members.count(domain.id()) > 0 && rights.allowsTable(domain, table))
            result |= entry[table];
    }
    return result;
}
