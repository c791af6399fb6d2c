/*
 * Turns a lookup in the token's table rights into an answer by return or throw.
 */
#include "security/CRightsThrower.h"

#include "security/CSecurityException.h"
#include "security/CUserAccessToken.h"

CRightsThrower::CRightsThrower(const CDomainID& domain, const CUserAccessToken& token, int32_t right) {
    const CTableRights& rights = token.tableRights();
    const auto entry = rights.find(domain);
    // The end test comes first, since a missing entry cannot be asked; such a domain is refused.
    if (entry == rights.end() || !entry->second.allows(CTableRightsEntry::allTables(), right))
        hlx::raise<CSecurityException>(HLX_SITE("CRightsThrower::CRightsThrower"),
                                       HLX_MSG("Failed to pass security check."), HLX_MSG("Access denied."));
}
