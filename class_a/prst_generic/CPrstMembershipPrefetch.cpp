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
#include "standard/CNumberConversion.h"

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
    // A short page is the last: asking for the next would run the statement again to find nothing.
    bool more = page.size() >= kRowsPerFetch;
    while (more) {
        page.clear();
        proxy->_fastSelectNext(kRowsPerFetch, page);
        rows.insert(rows.end(), page.begin(), page.end());
        more = page.size() >= kRowsPerFetch;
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
    for (const CDBResultPtr& row : rows)
        prefetch.keep(dbTable, SELECT_WITH_PRIMARY_KEY(), PRIMARY_KEY_NAME(), CPrstSimpleID::pkOf(*row), rows_t{row},
                      true);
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
                      CPrstDomainNameID::byDomainIDArgument(), domain, rows, false);
}

// The one row of the answer by primary key, or null.
const CDBResultClone* rowByKey(const CPrstPrefetch& prefetch, const std::string& dbTable, int32_t key) {
    const rows_t* rows = prefetch.find(dbTable, SELECT_WITH_PRIMARY_KEY(), PRIMARY_KEY_NAME(), key);
    if (rows == nullptr || rows->size() != 1 || rows->front().isNull() || !rows->front()->hasData())
        return nullptr;
    return rows->front().get();
}

// A column's value as the record's attribute of type T loads it; false for a missing or empty cell.
template <class T>
bool cell(CPrstDBProxy* proxy, const CDBResultClone& row, const std::string& column, T& value) {
    if (!row.exists(column))
        return false;
    const std::string& text = row.get(column);
    return !text.empty() && proxy->fromConverters().convertFrom(column, text, value);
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

bool CPrstMembershipPrefetch::domains(CPrstDBSession* session, const CPrstPrefetch& prefetch, int32_t membershipsKey,
                                      std::vector<std::pair<int32_t, int32_t>>& domains) {
    static const uint32_t kNoSequenceNumber = 0xFFFFFFFF;
    static const std::string destClass = DEST_ATTR_REF() + CLASS_FIELD_SUFFIX();
    static const std::string domainClass = DOMAIN_ID_CLASS_NAME() + "[simple]";
    if (membershipsKey <= 0 || !session->hasProxy(DOMAIN_MSHIPS_TABLE_NAME()) ||
        !session->hasProxy(DOMAIN_MSHIPS_LINKS_TABLE_NAME()) || !session->hasProxy(DOMAIN_ID_TABLE_NAME()))
        return false;
    if (rowByKey(prefetch, dbTableOf(session, DOMAIN_MSHIPS_TABLE_NAME()), membershipsKey) == nullptr)
        return false;
    CPrstDBProxy* linkProxy = (*session)[DOMAIN_MSHIPS_LINKS_TABLE_NAME()];
    hlx::CStringMap keys;
    keys.set(SRC_ATTR_NAME(), CPrstDomainMemberships::DOM_LIST_NAME());
    keys.set(SRC_ATTR_REF(), membershipsKey);
    const rows_t* links = prefetch.find(linkProxy->dbTable(), LINK2MANY_SRC_REF_NAME(), keys);
    if (links == nullptr)
        return false;
    // By number, a later link under a number replacing an earlier one, as the link attribute files them.
    std::map<uint32_t, int32_t> targets;
    for (const CDBResultPtr& link : *links) {
        uint32_t number = kNoSequenceNumber;
        std::string className;
        if (link.isNull() || !link->hasData() || !cell(linkProxy, *link, DEST_SEQ_KEY(), number) ||
            number == kNoSequenceNumber || !cell(linkProxy, *link, destClass, className) || className != domainClass ||
            !link->exists(DEST_ATTR_REF()))
            return false;
        const hlx::CNumberConversion target(link->get(DEST_ATTR_REF()), 10);
        if (!target.isValid() || target.value() == 0 || target.value() > static_cast<uint64_t>(INT32_MAX))
            return false;
        targets[number] = static_cast<int32_t>(target.value());
    }
    CPrstDBProxy* idProxy = (*session)[DOMAIN_ID_TABLE_NAME()];
    static const std::string idColumn("DOMAIN_ID");
    static const std::string typeColumn("DOMAIN_TYPE");
    for (const auto& [number, target] : targets) {
        const CDBResultClone* row = rowByKey(prefetch, idProxy->dbTable(), target);
        int32_t id = 0;
        int16_t type = 0;
        if (row == nullptr || !cell(idProxy, *row, idColumn, id) || !cell(idProxy, *row, typeColumn, type))
            return false;
        domains.emplace_back(id, type);
    }
    return true;
}
