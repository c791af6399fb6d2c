#include "prst_generic/CPrstMembershipPrefetch.h"

#include "oodb/CDBConstants.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultList.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstPrefetch.h"
#include "oodb_persistence/CPrstSimpleID.h"
#include "prst_generic/CGenericDBProxy.h"
#include "prst_generic/CPrstDomainMemberships.h"
#include "prst_generic/CPrstDomainNameID.h"
#include "prst_generic/CPrstGenericNames.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

using rows_t = std::vector<CDBResultPtr>;

const char* const kSecured = "secured_object.prefetch";
const char* const kMemberships = "domain_memberships.prefetch";
const char* const kLinks = "domain_memberships_links.prefetch";
const char* const kDomainIDs = "domainid.prefetch";
const char* const kNames = "domainnameid.prefetch";

// Rows per fetch of a bulk select.
const int32_t kRowsPerFetch = 500;

struct Bulk {
    const char* statement;
    const std::string& table;
};

bool available(CPrstDBSession* session) {
    const Bulk all[] = {{kSecured, SECURED_OBJECT_TABLE_NAME()},
                        {kMemberships, DOMAIN_MSHIPS_TABLE_NAME()},
                        {kLinks, DOMAIN_MSHIPS_LINKS_TABLE_NAME()},
                        {kDomainIDs, DOMAIN_ID_TABLE_NAME()},
                        {kNames, DOMAIN_NAME_ID_TABLE_NAME()}};
    return std::all_of(std::begin(all), std::end(all), [&](const Bulk& bulk) {
        return CGenericDBProxy::templateOnTable(session, bulk.table, bulk.statement);
    });
}

rows_t select(CPrstDBSession* session, const std::string& table, const std::string& statement,
              const hlx::CStringMap& arguments) {
    CPrstDBProxy* proxy = (*session)[table];
    CDBResultList page;
    proxy->fastSelect(statement, arguments, kRowsPerFetch, page, 6, 3);
    rows_t rows(page.begin(), page.end());
    while (!page.empty()) {
        page.clear();
        proxy->_fastSelectNext(kRowsPerFetch, page);
        rows.insert(rows.end(), page.begin(), page.end());
    }
    return rows;
}

int32_t columnOf(const CDBResultPtr& row, const std::string& column) {
    return row->getLong(column, -1);
}

// The table as the proxies name it to the database, under which they look the answers up.
const std::string& dbTableOf(CPrstDBSession* session, const std::string& table) {
    return (*session)[table]->dbTable();
}

// Each row as the select by its key would bring it.
void keepByKey(CPrstDBSession* session, CPrstPrefetch& prefetch, const std::string& table, const rows_t& rows) {
    const std::string& dbTable = dbTableOf(session, table);
    for (const CDBResultPtr& row : rows) {
        hlx::CStringMap arguments;
        arguments.set(PRIMARY_KEY_NAME(), CPrstSimpleID::pkOf(*row));
        prefetch.keep(dbTable, SELECT_WITH_PRIMARY_KEY(), arguments, rows_t{row}, true);
    }
}

void readChunk(CPrstDBSession* session, const std::vector<int32_t>& keys, CPrstPrefetch& prefetch) {
    hlx::CStringMap arguments;
    for (int32_t n = 0; n < CPrstMembershipPrefetch::kKeysPerSelect; ++n)
        arguments.set("KEY_" + std::to_string(n + 1), keys[std::min<size_t>(n, keys.size() - 1)]);
    arguments.set("KEY_COUNT", CPrstMembershipPrefetch::kKeysPerSelect);
    const std::string& listName = CPrstDomainMemberships::DOM_LIST_NAME();

    keepByKey(session, prefetch, SECURED_OBJECT_TABLE_NAME(),
              select(session, SECURED_OBJECT_TABLE_NAME(), kSecured, arguments));
    const rows_t memberships = select(session, DOMAIN_MSHIPS_TABLE_NAME(), kMemberships, arguments);
    keepByKey(session, prefetch, DOMAIN_MSHIPS_TABLE_NAME(), memberships);

    hlx::CStringMap linkArguments = arguments;
    linkArguments.set(SRC_ATTR_NAME(), listName);
    // A memberships record without links finds none, as its own select would.
    std::map<int32_t, rows_t> links;
    for (const CDBResultPtr& row : memberships)
        links[CPrstSimpleID::pkOf(*row)];
    for (const CDBResultPtr& row : select(session, DOMAIN_MSHIPS_LINKS_TABLE_NAME(), kLinks, linkArguments))
        links[columnOf(row, SRC_ATTR_REF())].push_back(row);
    for (const auto& [owner, rows] : links) {
        hlx::CStringMap keys;
        keys.set(SRC_ATTR_NAME(), listName);
        keys.set(SRC_ATTR_REF(), owner);
        prefetch.keep(dbTableOf(session, DOMAIN_MSHIPS_LINKS_TABLE_NAME()), LINK2MANY_SRC_REF_NAME(), keys, rows, true);
    }

    const rows_t domainIDs = select(session, DOMAIN_ID_TABLE_NAME(), kDomainIDs, linkArguments);
    keepByKey(session, prefetch, DOMAIN_ID_TABLE_NAME(), domainIDs);
    // Every record of a domain asks for its name: those answers stay for the whole page.
    std::map<int32_t, rows_t> names;
    for (const CDBResultPtr& row : domainIDs)
        names[columnOf(row, "DOMAIN_ID")];
    for (const CDBResultPtr& row : select(session, DOMAIN_NAME_ID_TABLE_NAME(), kNames, linkArguments))
        names[columnOf(row, "DOMAIN_ID")].push_back(row);
    for (const auto& [domain, rows] : names)
        prefetch.keep(dbTableOf(session, DOMAIN_NAME_ID_TABLE_NAME()), CPrstDomainNameID::byDomainIDStatement(),
                      CPrstDomainNameID::byDomainIDArguments(domain), rows, false);
}

} // namespace

void CPrstMembershipPrefetch::read(CPrstDBSession* session, const std::vector<int32_t>& securedKeys,
                                   CPrstPrefetch& prefetch) {
    std::vector<int32_t> keys;
    std::set<int32_t> seen;
    for (const int32_t key : securedKeys)
        if (key > 0 && seen.insert(key).second)
            keys.push_back(key);
    if (keys.empty() || !available(session))
        return;
    for (size_t first = 0; first < keys.size(); first += kKeysPerSelect) {
        const size_t last = std::min(keys.size(), first + kKeysPerSelect);
        readChunk(session, std::vector<int32_t>(keys.begin() + first, keys.begin() + last), prefetch);
    }
}
