#include "security/insert_token.h"

#include "security/CDomainID.h"
#include "security/CTableRights.h"
#include "security/CTableRightsEntry.h"

namespace hlx {

CUserAccessToken insertDomainToken(const CUserAccessToken& source, const std::string& table) {
    if (source.minCreateRights().empty())
        return source;
    const CTableRights& rights = source.tableRights();
    // The flag of a token's own Administrators grant does not say which domains have an entry, and
    // a login's rights carry no flag at all: the super user is told by the entry.
    const bool superUser = rights.hasDomain(CDomainID::administrators());
    CUserAccessToken result;
    for (const CDomainID& domain : source.minCreateRights()) {
        if (!superUser && !rights.allowsTable(domain, table))
            continue;
        if (rights.hasDomain(domain))
            result.grantAccess(domain, rights[domain]);
        else if (!result.tableRights().hasDomain(domain))
            result.grantAccess(domain, CTableRightsEntry());
    }
    return result;
}

} // namespace hlx
