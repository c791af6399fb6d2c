#include "prst_generic/COIDTranslator.h"

#include "oodb_persistence/CPrstConstants.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "prst_generic/CPrstRole.h"

const std::string& COIDTranslator<CPrstRole, CPrstRole>::objectName() {
    return ROLE_OBJECT_NAME();
}

bool COIDTranslator<CPrstRole, CPrstRole>::toID(const std::string& name, CDomainID& id) const {
    CPrstRole& roles = requiredPrototype<CPrstRole>(m_session, HLX_STATIC_SITE("COIDTranslator::toID"));
    const CPrstLookupResult<CPrstRole> found(roles._selectByDomainName(name, 6, DEFAULT_QUERY_VALUE()));
    if (found.empty())
        return false;
    id = found.first().domainID();
    return true;
}

bool COIDTranslator<CPrstRole, CPrstRole>::toName(const CDomainID& id, std::string& name) const {
    CPrstRole& roles = requiredPrototype<CPrstRole>(m_session, HLX_STATIC_SITE("COIDTranslator::toName"));
    const CPrstLookupResult<CPrstRole> found(roles._selectByDomainID(id, 6, DEFAULT_QUERY_VALUE()));
    if (found.empty())
        return false;
    name = found.first().name();
    return true;
}
