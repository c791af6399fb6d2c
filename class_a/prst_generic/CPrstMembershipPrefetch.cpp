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
#include <memory>
#include <set>
#include <string>

namespace {

using rows_t = std::vector<CDBResultPtr>;

const char* const kSecured = "secured_object.prefetch";
const char* const kView = "domain_memberships.view.prefetch";
const char* const kNames = "domainnameid.by_id_rows.prefetch";

// Rows per fetch of a bulk select.
const int32_t kRowsPerFetch = 500;

// One link of a memberships record as the page read it, with the domain-id row it leads to: the texts
// of the columns that the record's objects would load.
struct CLinkRow {
    std::string number;
    std::string className;
    std::string target;
    bool idRow = false;
    std::string domainID;
    std::string domainType;
};

// A memberships record of the page: its links in the order they were made, and, once asked, the
// domains they give.
struct CMembershipsRows {
    // The secured record whose select brought the links; another one that names the same memberships
    // record brings the same links again.
    int32_t owner = 0;
    std::vector<CLinkRow> links;
    bool decided = false;
    bool usable = false;
    std::vector<std::pair<int32_t, int32_t>> domains;
};

struct CDomainCells;

// Orders the texts' keys, (numeric, domains), and finds one without a copy of the list.
struct CListKeyLess {
    using is_transparent = void;
    using key_t = std::pair<bool, CPrstMembershipPrefetch::domains_t>;
    using view_t = std::pair<bool, const CPrstMembershipPrefetch::domains_t*>;

    static view_t view(const key_t& key) { return {key.first, &key.second}; }
    static view_t view(const view_t& key) { return key; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        const view_t left = view(a);
        const view_t right = view(b);
        return left.first != right.first ? left.first < right.first : *left.second < *right.second;
    }
};

// The memberships of the page's secured records, by the key of the memberships record, and the
// texts made of lists of their domains.
class CMembershipsView : public CPrstPrefetch::CExtension {
public:
    std::map<int32_t, CMembershipsRows> byKey;
    std::map<CListKeyLess::key_t, std::string, CListKeyLess> texts;
    // Made at the first decision.
    std::unique_ptr<CDomainCells> cells;
};

struct Bulk {
    const char* statement;
    const std::string& table;
};

bool available(CPrstDBSession* session) {
    const Bulk all[] = {{kSecured, SECURED_OBJECT_TABLE_NAME()},
                        {kView, SECURED_OBJECT_TABLE_NAME()},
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

// The template's arguments for up to kKeysPerSelect keys, the last repeated, so that each statement
// has one form.
hlx::CStringMap keyArguments(const std::vector<int32_t>& keys) {
    const size_t count = CPrstMembershipPrefetch::kKeysPerSelect;
    // The names in the map's order with their places, made once: each argument goes in at the end.
    static const std::vector<std::pair<std::string, size_t>> names = [count] {
        std::vector<std::pair<std::string, size_t>> made;
        for (size_t n = 0; n < count; ++n)
            made.emplace_back("KEY_" + std::to_string(n + 1), n);
        made.emplace_back("KEY_COUNT", count);
        std::sort(made.begin(), made.end());
        return made;
    }();
    hlx::CStringMap arguments;
    for (const auto& [name, n] : names)
        arguments.emplace_hint(arguments.end(), name,
                               std::to_string(n < count ? keys[std::min(n, keys.size() - 1)] : int32_t(count)));
    return arguments;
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

// The view's columns.
enum EViewColumn {
    kSecuredKey,
    kMemberships,
    kLink,
    kNumber,
    kClass,
    kTarget,
    kIDRow,
    kDomainID,
    kDomainType,
    kColumns
};

const std::vector<std::string>& viewColumns() {
    static const std::vector<std::string> columns{
        "PK",   "M_PK",        "L_PK",         "L_DEST_SEQ_KEY", "L_DEST_ATTR_REF_CL", "L_DEST_ATTR_REF",
        "I_PK", "I_DOMAIN_ID", "I_DOMAIN_TYPE"};
    return columns;
}

int32_t keyOf(const std::string& text) {
    return hlx::CNumberConversion::toLong(text);
}

// The memberships rows of the view's rows; the domains they lead to, each with one of its domain-id
// rows, go into domains.
void readView(std::vector<std::vector<std::string>>& rows, CMembershipsView& view,
              std::map<int32_t, int32_t>& domains) {
    for (std::vector<std::string>& values : rows) {
        if (values[kMemberships].empty())
            continue;
        const int32_t secured = keyOf(values[kSecuredKey]);
        CMembershipsRows& entry = view.byKey[keyOf(values[kMemberships])];
        if (entry.owner == 0)
            entry.owner = secured;
        if (entry.owner != secured || values[kLink].empty())
            continue;
        CLinkRow read;
        read.number = std::move(values[kNumber]);
        read.className = std::move(values[kClass]);
        read.target = std::move(values[kTarget]);
        read.idRow = !values[kIDRow].empty();
        if (read.idRow) {
            domains.emplace(keyOf(values[kDomainID]), keyOf(values[kIDRow]));
            read.domainID = std::move(values[kDomainID]);
            read.domainType = std::move(values[kDomainType]);
        }
        entry.links.push_back(std::move(read));
    }
}

void readChunk(CPrstDBSession* session, const std::vector<int32_t>& keys, CPrstPrefetch& prefetch,
               CMembershipsView& view, std::map<int32_t, int32_t>& domains) {
    hlx::CStringMap arguments = keyArguments(keys);
    keepByKey(session, prefetch, SECURED_OBJECT_TABLE_NAME(),
              select(session, SECURED_OBJECT_TABLE_NAME(), kSecured, arguments));
    arguments.set(SRC_ATTR_NAME(), CPrstDomainMemberships::DOM_LIST_NAME());
    std::vector<std::vector<std::string>> rows;
    (*session)[SECURED_OBJECT_TABLE_NAME()]->fastSelectValues(kView, arguments, viewColumns(), rows, 6, 3);
    readView(rows, view, domains);
}

// Every record of a domain asks for its name: those answers stay for the whole page. A domain
// without a name row gets an empty answer, as its own select would find.
void readNames(CPrstDBSession* session, const std::map<int32_t, int32_t>& domains, CPrstPrefetch& prefetch) {
    std::map<int32_t, rows_t> names;
    std::vector<int32_t> idRows;
    for (const auto& [domain, idRow] : domains) {
        names[domain];
        idRows.push_back(idRow);
    }
    for (size_t first = 0; first < idRows.size(); first += CPrstMembershipPrefetch::kKeysPerSelect) {
        const size_t last = std::min(idRows.size(), first + CPrstMembershipPrefetch::kKeysPerSelect);
        const hlx::CStringMap arguments =
            keyArguments(std::vector<int32_t>(idRows.begin() + first, idRows.begin() + last));
        for (const CDBResultPtr& row : select(session, DOMAIN_NAME_ID_TABLE_NAME(), kNames, arguments))
            names[row->getLong("DOMAIN_ID", -1)].push_back(row);
    }
    for (const auto& [domain, rows] : names)
        prefetch.keep(dbTableOf(session, DOMAIN_NAME_ID_TABLE_NAME()), CPrstDomainNameID::byDomainIDStatement(),
                      CPrstDomainNameID::byDomainIDArgument(), domain, rows, false);
}

// A column's values as the record's attribute of type T loads them: through the column's converter,
// looked up once; without one, convertFrom fails as the attribute's load would.
template <class T>
class CCell {
public:
    CCell(CPrstDBProxy* proxy, const std::string& column)
        : m_proxy(proxy), m_column(column),
          m_converter(proxy->fromConverters().template fromConverter<T, std::string>(column)) {}

    // False for an empty cell.
    bool read(const std::string& text, T& value) const {
        if (text.empty())
            return false;
        return m_converter != nullptr ? m_converter->convert(text, value)
                                      : m_proxy->fromConverters().convertFrom(m_column, text, value);
    }

private:
    CPrstDBProxy* m_proxy;
    std::string m_column;
    CPrstFromConverter<std::string, T>* m_converter;
};

// The cells that the domains of a memberships record are read from.
struct CDomainCells {
    explicit CDomainCells(CPrstDBSession* session)
        : number((*session)[DOMAIN_MSHIPS_LINKS_TABLE_NAME()], DEST_SEQ_KEY()),
          className((*session)[DOMAIN_MSHIPS_LINKS_TABLE_NAME()], DEST_ATTR_REF() + CLASS_FIELD_SUFFIX()),
          id((*session)[DOMAIN_ID_TABLE_NAME()], "DOMAIN_ID"), type((*session)[DOMAIN_ID_TABLE_NAME()], "DOMAIN_TYPE") {
    }

    CCell<uint32_t> number;
    CCell<std::string> className;
    CCell<int32_t> id;
    CCell<int16_t> type;
};

// The domains of the links as the memberships record would load them; false where it would load
// otherwise.
bool decide(const CDomainCells& cells, const std::vector<CLinkRow>& links,
            std::vector<std::pair<int32_t, int32_t>>& domains) {
    static const uint32_t kNoSequenceNumber = 0xFFFFFFFF;
    static const std::string domainClass = DOMAIN_ID_CLASS_NAME() + "[simple]";
    // By number, a later link under a number replacing an earlier one, as the link attribute files them.
    std::vector<std::pair<uint32_t, size_t>> targets;
    targets.reserve(links.size());
    domains.reserve(links.size());
    std::string className;
    for (size_t at = 0; at < links.size(); ++at) {
        const CLinkRow& link = links[at];
        uint32_t number = kNoSequenceNumber;
        if (!cells.number.read(link.number, number) || number == kNoSequenceNumber ||
            !cells.className.read(link.className, className) || className != domainClass)
            return false;
        const hlx::CNumberConversion target(link.target, 10);
        if (!target.isValid() || target.value() == 0 || target.value() > static_cast<uint64_t>(INT32_MAX))
            return false;
        targets.emplace_back(number, at);
    }
    std::sort(targets.begin(), targets.end());
    for (size_t at = 0; at < targets.size(); ++at) {
        if (at + 1 < targets.size() && targets[at + 1].first == targets[at].first)
            continue;
        const CLinkRow& link = links[targets[at].second];
        int32_t id = 0;
        int16_t type = 0;
        if (!link.idRow || !cells.id.read(link.domainID, id) || !cells.type.read(link.domainType, type))
            return false;
        domains.emplace_back(id, type);
    }
    return true;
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
    auto view = std::make_unique<CMembershipsView>();
    std::map<int32_t, int32_t> domains;
    for (size_t first = 0; first < keys.size(); first += kKeysPerSelect) {
        const size_t last = std::min(keys.size(), first + kKeysPerSelect);
        readChunk(session, std::vector<int32_t>(keys.begin() + first, keys.begin() + last), prefetch, *view, domains);
    }
    readNames(session, domains, prefetch);
    prefetch.addExtension(std::move(view));
}

const CPrstMembershipPrefetch::domains_t*
CPrstMembershipPrefetch::domains(CPrstDBSession* session, const CPrstPrefetch& prefetch, int32_t membershipsKey) {
    if (membershipsKey <= 0 || !session->hasProxy(DOMAIN_MSHIPS_TABLE_NAME()) ||
        !session->hasProxy(DOMAIN_MSHIPS_LINKS_TABLE_NAME()) || !session->hasProxy(DOMAIN_ID_TABLE_NAME()))
        return nullptr;
    CMembershipsView* view = prefetch.extension<CMembershipsView>();
    if (view == nullptr)
        return nullptr;
    const auto found = view->byKey.find(membershipsKey);
    if (found == view->byKey.end())
        return nullptr;
    CMembershipsRows& entry = found->second;
    if (!entry.decided) {
        if (!view->cells)
            view->cells = std::make_unique<CDomainCells>(session);
        entry.usable = decide(*view->cells, entry.links, entry.domains);
        entry.decided = true;
    }
    return entry.usable ? &entry.domains : nullptr;
}

std::string CPrstMembershipPrefetch::text(const CPrstPrefetch& prefetch, bool numeric, const domains_t& domains,
                                          const std::function<std::string()>& make) {
    CMembershipsView* view = prefetch.extension<CMembershipsView>();
    if (view == nullptr)
        return make();
    const auto found = view->texts.find(CListKeyLess::view_t{numeric, &domains});
    if (found != view->texts.end())
        return found->second;
    // A list whose text fails is not kept: the next one fails the same way.
    std::string made = make();
    view->texts.emplace(CListKeyLess::key_t{numeric, domains}, made);
    return made;
}
