#include "prst_generic/CRoleHelper.h"

#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "prst_generic/CPrstCapability.h"
#include "prst_generic/CPrstDomain.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "prst_generic/CPrstSecuredObjectImpl.h"
#include "security/CAccessRights.h"
#include "standard/CException.h"
#include "standard/CNumberConversion.h"
#include "standard/hlx_text.h"

#include <memory>

CRoleHelper::CRoleHelper(CPrstContext* context) : CRoleHelper(CDomainID::invalid(), context) {}

CRoleHelper::CRoleHelper(const CDomainID& role, CPrstContext* context)
    : m_roleID(role), m_context(context), m_session(context != nullptr ? context->session() : nullptr) {}

CRoleHelper::CRoleHelper(const CRoleHelper& other)
    : m_roleID(other.m_roleID), m_context(other.m_context), m_session(other.m_session) {}

CRoleHelper::~CRoleHelper() = default;

bool CRoleHelper::_isKnownTable(const std::string& table) const {
    return table == CTableRightsEntry::allTables() || (m_session != nullptr && m_session->hasObjectName(table));
}

void CRoleHelper::_tableRights(const std::string& text, CTableRightsEntry& entry) const {
    std::string rest = text;
    std::string item;
    while (!rest.empty()) {
        hlx::next_token(rest, '/', item);
        if (item.empty())
            continue;
        const size_t colon = item.find(':');
        const std::string table = item.substr(0, colon);
        const std::string rightsText = colon == std::string::npos ? std::string() : item.substr(colon + 1);
        if (!_isKnownTable(table))
            hlx::raise(HLX_SITE("CPrstAccountHelper::_tableRights"), HLX_MSG("Table '%1' does not exist.").push(table),
                       HLX_MSG("Available tables are: %1")
                           .push(m_session != nullptr ? m_session->prototypeList() : std::string()));
        CAccessRights rights(CAccessRights::none);
        rights.fromString(rightsText);
        entry.grant(table, rights);
    }
    addDomainRead(entry);
}

void CRoleHelper::addDomainRead(CTableRightsEntry& entry) {
    if (entry.grants(DOMAIN_OBJECT_NAME(), CAccessRights::read))
        return;
    // A line of its own takes over from "*" on domains, so it starts from what "*" gave there.
    entry.set(DOMAIN_OBJECT_NAME(), entry.rightsOn(DOMAIN_OBJECT_NAME()) | CAccessRights(CAccessRights::read));
}

std::string CRoleHelper::_tableRightsToString(const CTableRightsEntry& entry) const {
    return entry.string();
}

void CRoleHelper::_createCapabilities(const CTableRightsEntry& entry, capabilities_t& capabilities) const {
    for (const auto& [table, rights] : entry) {
        std::unique_ptr<CPrstUserBase> made(m_session->abstractFactory()->create(CAPABILITY_CLASS_NAME(), m_context));
        auto* capability = dynamic_cast<CPrstCapability*>(made.get());
        if (capability == nullptr)
            hlx::raise<CPrstException<18>>(HLX_SITE("CPrstAccountHelper::_createCapabilities"),
                                           HLX_MSG("Cannot create the capability record."),
                                           HLX_MSG("The object prototype makes objects of another class."));
        made.release();
        capability_ptr_t pointer(m_session, capability, nullptr);
        capability->setTargetClass(table);
        capability->setRoleID(m_roleID);
        capability->setRights(rights);
        capabilities.emplace(table, pointer);
    }
}

bool CRoleHelper::_numeric() const {
    return m_context != nullptr && m_context->numeric() != 0;
}

std::string CRoleHelper::_translateToString(const CDomainID& domain) const {
    std::string text = std::to_string(domain.id());
    if (_numeric())
        return text;
    CPrstDomain& domains = requiredPrototype<CPrstDomain>(m_session, HLX_SITE("CPrstAccountHelper::_translateToString"));
    const CPrstLookupResult<CPrstDomain> found(domains._selectByDomainID(domain, 6));
    if (!found.empty())
        text = found.first().name();
    return text;
}

std::string CRoleHelper::_translateListToString(const domain_list_t& domains) const {
    std::string text;
    for (const CDomainID& domain : domains) {
        if (!text.empty())
            text += ",";
        text += _translateToString(domain);
    }
    return text;
}

CDomainID CRoleHelper::_translateFromString(const std::string& text) const {
    if (_numeric())
        return CDomainID(hlx::CNumberConversion::toLong(text, 10));
    CPrstDomain& domains =
        requiredPrototype<CPrstDomain>(m_session, HLX_SITE("CPrstAccountHelper::_translateFromString"));
    {
        const CPrstLookupResult<CPrstDomain> found(domains._selectByName(text, 6, DEFAULT_QUERY_VALUE()));
        if (!found.empty())
            return found.first().domainID();
    }
    int32_t id = 0;
    if (CPrstSecuredObjectImpl::_readDomainID(text, id))
        return CDomainID(id);
    hlx::raise(HLX_SITE("CPrstAccountHelper::_translateFromString"),
               HLX_MSG("Cannot translate domain '%1' to an OID.").push(text), HLX_MSG("Domain doesn't exist."));
}

void CRoleHelper::_translateListFromString(const std::string& text, domain_list_t& domains) const {
    std::string rest = text;
    std::string item;
    while (!rest.empty()) {
        hlx::next_token(rest, ',', item);
        hlx::ltrim(item, ' ');
        hlx::rtrim(item, ' ');
        domains.push_back(_translateFromString(item));
    }
}

std::string CRoleHelper::_allTableRightsToString(const CTableRights& rights) const {
    std::string text;
    for (const auto& [domain, entry] : rights) {
        if (!text.empty())
            text += "//";
        text += _translateToString(domain) + "::" + _tableRightsToString(entry);
    }
    return text;
}
