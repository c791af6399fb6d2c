#include "prst_generic/CPrstMembershipsText.h"

#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstDBProxy.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstPrefetch.h"
#include "prst_generic/CPrstDomainNameID.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "security/CDomainID.h"
#include "standard/CException.h"
#include "standard/CNumberConversion.h"

#include <vector>

namespace {

// The name rows the page read ahead for a domain, read as a name record reads its column; false when
// the page holds no answer for it, and the caller asks the database.
bool prefetchedNames(CPrstDBSession* session, int32_t id, std::vector<std::string>& names) {
    CPrstPrefetch* prefetch = session != nullptr ? session->prefetch() : nullptr;
    if (prefetch == nullptr || !session->hasProxy(DOMAIN_NAME_ID_TABLE_NAME()))
        return false;
    CPrstDBProxy* proxy = (*session)[DOMAIN_NAME_ID_TABLE_NAME()];
    std::vector<CDBResultPtr> rows;
    if (!prefetch->take(proxy->dbTable(), CPrstDomainNameID::byDomainIDStatement(),
                        CPrstDomainNameID::byDomainIDArgument(), id, rows))
        return false;
    static const std::string column("NAME");
    for (const CDBResultPtr& row : rows) {
        std::string name("no name");
        if (!row.isNull() && row->hasData())
            proxy->fromConverters().convertFrom(column, row->exists(column) ? row->get(column) : std::string(), name);
        names.push_back(std::move(name));
    }
    return true;
}

} // namespace

void CPrstMembershipsText::add(int32_t id, int32_t type) {
    const std::string word = CDomainID::toDomainTypeString(type);
    if (m_numeric) {
        m_lines.set(hlx::CNumberConversion::toString(id), word);
        return;
    }
    CPrstDomainNameID& names =
        requiredPrototype<CPrstDomainNameID>(m_session, HLX_SITE("CPrstDomainMemberships::string"));
    std::vector<std::string> read;
    size_t matches = 0;
    if (prefetchedNames(m_session, id, read)) {
        matches = read.size();
    } else {
        const CPrstLookupResult<CPrstDomainNameID> found(
            names.selectByDomainID(CDomainID(id), 6, DEFAULT_QUERY_VALUE()));
        matches = found.size();
        if (matches == 1)
            read.push_back(found.first().name());
    }
    if (matches > 1)
        hlx::raise<CPrstException<14>>(HLX_SITE("CPrstDomainMemberships::string"),
                                       HLX_MSG("Cannot serialize domain to text."),
                                       HLX_MSG("Database inconsistency with %1 matches for domain id %2.")
                                           .push(static_cast<uint32_t>(matches))
                                           .push(id));
    m_lines.set(matches == 1 ? read.front() : hlx::CNumberConversion::toString(id), word);
}
