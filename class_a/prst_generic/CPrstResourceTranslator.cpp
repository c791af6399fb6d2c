#include "prst_generic/CPrstResourceTranslator.h"

#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstContext.h"
#include "prst_generic/CPrstDeviceAccount.h"
#include "prst_generic/CPrstDomain.h"
#include "prst_generic/CPrstDomainGroup.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "prst_generic/CPrstUserAccount.h"
#include "security/CAccessRights.h"
#include "security/CDomainGroupID.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

CPrstResourceTranslator::CPrstResourceTranslator(CPrstContext* context)
    : m_context(context), m_session(context != nullptr ? context->session() : nullptr) {}

CPrstResourceTranslator::~CPrstResourceTranslator() = default;

template <class TRANSLATE>
std::string CPrstResourceTranslator::_eachName(const std::string& names, TRANSLATE translate) {
    std::string rest = names;
    std::string name;
    std::string result;
    bool first = true;
    while (hlx::next_token(rest, ',', name)) {
        result += (first ? "" : ",") + (name.empty() ? name : translate(name));
        first = false;
    }
    return result;
}

const std::string& CPrstResourceTranslator::DOMAIN_GROUP_ID_NAME() {
    static const std::string name("domain_group.id");
    return name;
}

const std::string& CPrstResourceTranslator::SQL_QUERY_GROUP_NAME() {
    static const std::string name("sql_query_group.name");
    return name;
}

std::string CPrstResourceTranslator::translateRights(std::string rights) {
    CAccessRights mask(CAccessRights::none);
    if (!rights.empty())
        mask.fromString(rights);
    return std::to_string(static_cast<uint32_t>(mask.mask()));
}

std::string CPrstResourceTranslator::translateDomains(const std::string& names) const {
    CPrstDomain& domains =
        requiredPrototype<CPrstDomain>(m_session, HLX_SITE("CPrstResourceTranslator::translateDomains"));
    return _eachName(names, [&](const std::string& name) {
        const CPrstLookupResult<CPrstDomain> found(domains._selectByName(name, 6, DEFAULT_QUERY_VALUE()));
        return found.empty() ? name : std::to_string(found.first().domainID().id());
    });
}

std::string CPrstResourceTranslator::translateDomainGroups(const std::string& names) const {
    CPrstDomainGroup& groups =
        requiredPrototype<CPrstDomainGroup>(m_session, HLX_SITE("CPrstResourceTranslator::translateDomainGroups"));
    return _eachName(names, [&](const std::string& name) {
        const CPrstLookupResult<CPrstDomainGroup> found(groups._selectByName(name, 6, DEFAULT_QUERY_VALUE()));
        return found.empty() ? name : found.first().domainGroupID().text();
    });
}

std::string CPrstResourceTranslator::translateAccounts(const std::string& names) const {
    static const std::string deviceClass = "device";
    CPrstDeviceAccount& devices =
        requiredPrototype<CPrstDeviceAccount>(m_session, HLX_SITE("CPrstResourceTranslator::translateAccounts"));
    CPrstUserAccount& users =
        requiredPrototype<CPrstUserAccount>(m_session, HLX_SITE("CPrstResourceTranslator::translateAccounts"));
    return _eachName(names, [&](const std::string& name) {
        {
            const CPrstLookupResult<CPrstAccount> found(
                devices.selectByNameClass(name, deviceClass, 6, DEFAULT_QUERY_VALUE()));
            if (!found.empty())
                return found.first().accessID().text();
        }
        const CPrstLookupResult<CPrstAccount> found(users._selectSameName(name));
        return found.empty() ? name : found.first().accessID().text();
    });
}

std::string CPrstResourceTranslator::domainName(const CDomainID& domain) const {
    CPrstDomain& domains = requiredPrototype<CPrstDomain>(m_session, HLX_SITE("CPrstResourceTranslator::domainName"));
    const CPrstLookupResult<CPrstDomain> found(domains._selectByDomainID(domain, 6));
    return found.empty() ? std::to_string(domain.id()) : found.first().name();
}
