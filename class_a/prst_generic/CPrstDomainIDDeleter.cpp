/*
 * Takes a domain id out of stored records, working in rounds that each run a new selection.
 * Memberships records lose the id through their own erase and are committed one by one, while
 * access-control entries are handed to ENTRY::_removeRounds. Both functors work through the
 * session's prototype of the record class and return how many records were changed or removed.
 */
#include "prst_generic/CPrstDomainIDDeleter.h"

#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "prst_generic/CPrstDeviceAccessControl.h"
#include "prst_generic/CPrstDomainMemberships.h"
#include "prst_generic/CPrstUserAccessControl.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "standard/CStringMap.h"

namespace {
const std::string& DOMAIN_MEMBERSHIPS_DOMAINID() {
    static const std::string name("domain_memberships.domainid");
    return name;
}
} // namespace

int32_t CPrstDomainIDDeleter<CPrstDomainMemberships, CPrstDomainMemberships>::operator()(const CDomainID& domain) {
    CPrstDomainMemberships& sample =
        requiredPrototype<CPrstDomainMemberships>(m_session, HLX_STATIC_SITE("CPrstDomainIDDeleter::operator()"));
    hlx::CStringMap arguments(false);
    arguments.set("DOMAIN_ID", domain.id());
    int32_t changed = 0;
    for (;;) {
        const CPrstLookupResult<CPrstDomainMemberships> page(sample.fastSelect(DOMAIN_MEMBERSHIPS_DOMAINID(), arguments, 0, 6, kPageSize));
        if (!page.list || page.list->empty())
            break;
        int32_t round = 0;
        for (CPrstDomainMemberships* record : *page.list) {
            // Guards the erase below, which throws for an id that has no link.
            if (record->ids().count(domain.id()) == 0)
                continue;
            record->erase(domain.id(), false);
            if (record->ids().count(domain.id()) != 0)
                continue;
            record->commit(2, 6);
            ++round;
        }
        // The ids that stay (the Administrators one) would be found again and again.
        if (round == 0)
            break;
        // With 250 matching records the rounds add 100, 100 and 50, and the next selection comes
        // back empty and ends the loop.
        changed += round;
    }
    return changed;
}

template <class ENTRY>
int32_t CPrstEntryDomainIDDeleter<ENTRY>::operator()(const CDomainID& domain) {
    // A null session, a missing factory or an unregistered entry class all give 0 here, before a
    // prototype is asked for.
    CIPrstAbstractFactory* factory = m_session != nullptr ? m_session->abstractFactory() : nullptr;
    if (factory == nullptr || !factory->hasPrototype(ENTRY::classNameConstant()))
        return 0;
    ENTRY& entries = requiredPrototype<ENTRY>(m_session, HLX_STATIC_SITE("CPrstDomainIDDeleter::operator()"));
    return ENTRY::_removeRounds([&] { return entries._selectByDomainID(domain, 6, kPageSize); });
}

// The template's body is visible in this source only, so an entry class needs an instantiation
// here before other sources can link against it.
template class CPrstEntryDomainIDDeleter<CPrstDeviceAccessControl>;
template class CPrstEntryDomainIDDeleter<CPrstUserAccessControl>;
