/*
 * Keeps a record's domain memberships in two views, a stored link list and the inherited in-memory
 * set, and changes both together. A new membership becomes either a link object built by _link or,
 * under a CBoundRows scope, a plain entry in m_pending. Methods that need link objects call
 * _materialize first, while ids, roles and _linked look in both places and convert nothing. At
 * commit the plain entries go straight through the table proxies, and _dropKept or _restoreKept
 * later settles the copy kept for the open write access.
 */
#include "prst_generic/CPrstDomainMemberships.h"

#include "oodb/CDBConstants.h"
#include "oodb/CDBResultClone.h"
#include "oodb_persistence/CPrstConstants.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstDBProxy.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstSimpleID.h"
#include "prst_generic/CPrstDomainNameID.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstMembershipsText.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "standard/CType2Type.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

CPrstID membershipsLinkClassID() {
    return CPrstID(LINK2ORDEREDMANY_TYPE_NAME(), false, CPrstSimpleID(DOMAIN_MSHIPS_LINKS_TABLE_NAME(), -1));
}

// A count rather than a flag, so scopes can nest: with two open, ending the inner one leaves 1 and
// rows are still bound. Being thread-local, it does not affect memberships built on other threads.
thread_local int g_boundRowScopes = 0;

// A column's stored form as the record's attribute of that type writes it.
template <class T>
void setColumn(CPrstDBProxy& proxy, CDBResultClone& record, const std::string& column, const T& value) {
    std::string stored;
    proxy.toConverters().convertTo(column, value, stored);
    record.set(column, stored);
}

} // namespace

CPrstDomainMemberships::CBoundRows::CBoundRows() {
    ++g_boundRowScopes;
}

CPrstDomainMemberships::CBoundRows::~CBoundRows() {
    --g_boundRowScopes;
}

std::string CPrstDomainMemberships::classNameConstant() {
    return DOMAIN_MEMBERSHIPS_CLASS_NAME();
}

CPrstDomainMemberships::CPrstDomainMemberships(CPrstContext* context, bool persistent)
    : CPrstDomainMemberships(context, 1, persistent) {}

// m_mode keeps its default of 1 here, so _postConstruction fills the in-memory set from the stored
// links.
CPrstDomainMemberships::CPrstDomainMemberships(CPrstContext* context, const CPrstID& id, bool persistent)
    : CIPersistentObject(context, id, DOMAIN_MSHIPS_TABLE_NAME(), persistent), m_domainIDFactory(contextSession()),
      m_domList(DOM_LIST_NAME(), DOMAIN_MSHIPS_TABLE_NAME(), membershipsLinkClassID(), this,
                DOMAIN_MSHIPS_LINKS_TABLE_NAME(), std::string()) {
    _init();
}

CPrstDomainMemberships::CPrstDomainMemberships(CPrstContext* context, int32_t mode, bool persistent)
    : CIPersistentObject(context, classNameConstant(), false, DOMAIN_MSHIPS_TABLE_NAME(), DOMAIN_MSHIPS_TABLE_NAME(),
                         persistent),
      m_domainIDFactory(contextSession()),
      m_domList(DOM_LIST_NAME(), DOMAIN_MSHIPS_TABLE_NAME(), membershipsLinkClassID(), this,
                DOMAIN_MSHIPS_LINKS_TABLE_NAME(), std::string()),
      m_mode(mode) {
    _init();
}

// The link attribute is rebuilt with this record as its owner instead of being copied as it
// stands, since it refers back to the record that holds it.
CPrstDomainMemberships::CPrstDomainMemberships(const CPrstDomainMemberships& other)
    : CDomainMemberships(other), CIPersistentObject(other), m_domainIDFactory(other.m_domainIDFactory),
      m_domList(other.m_domList, this), m_srcPK(other.m_srcPK), m_srcTable(other.m_srcTable), m_mode(other.m_mode) {
    _init();
}

// Only memberships are taken over: this record keeps its own id, source and mode, and rows it
// gains are written with its own source.
CPrstDomainMemberships& CPrstDomainMemberships::operator=(const CPrstDomainMemberships& other) {
    if (this != &other)
        _assign(other);
    return *this;
}

CPrstDomainMemberships::~CPrstDomainMemberships() = default;

const std::string& CPrstDomainMemberships::DOM_LIST_NAME() {
    static const std::string name("DOM_LIST");
    return name;
}

void CPrstDomainMemberships::_init() {
    _setAttrsState(true);
    _ensurePrototypes();
    // A membership row does not outlive its link.
    m_domList.setRemoveDestinations(true);
}

// Both classes must be registered before _link runs, because it creates the row by class name
// through m_domainIDFactory.
void CPrstDomainMemberships::_ensurePrototypes() {
    CPrstUserClassFactory<link_t>(contextSession())
        .registerPrototype(link_t::classNameConstant(), hlx::CType2Type<link_t>());
    m_domainIDFactory.registerPrototype(CPrstDomainID::classNameConstant(), hlx::CType2Type<CPrstDomainID>());
}

bool CPrstDomainMemberships::fromString(const std::string& text) {
    return CDomainMemberships::fromString(text);
}

std::string CPrstDomainMemberships::string() const {
    // Plain entries have no link yet and would be missing from the text. The conversion changes
    // how memberships are held, not which ones there are, hence the cast in a const method.
    const_cast<CPrstDomainMemberships*>(this)->_materialize();
    CPrstMembershipsText text(contextSession(), context() != nullptr && context()->numeric());
    for (auto it = m_domList.begin(); it != m_domList.end(); ++it) {
        const domain_ptr_t row = it.dest();
        text.add(row->id(), row->type());
    }
    return text.string();
}

// The first type wins: after add(7, a), a call of add(7, b) returns at once and domain 7 keeps
// type a, whether it is linked or still pending.
void CPrstDomainMemberships::add(int32_t id, int32_t type) {
    if (_linked(id))
        return;
    if (_bindsRows()) {
        // The in-memory set is filled right away, so rights checks see the membership before
        // anything is written.
        m_pending.push_back({id, type});
        CDomainMemberships::add(id, type);
        return;
    }
    // Keys are issued in the order the memberships came.
    _materialize();
    _link(id, type, true);
}

void CPrstDomainMemberships::add(const domains_t& domains) {
    for (const CDomainID& domain : domains)
        add(domain.id(), domain.type());
}

// A row handed in stays its owner's: the membership gets a row of its own.
void CPrstDomainMemberships::add(const CDomainID& domain, int32_t type) {
    add(domain.id(), type);
}

// The same as add, which already leaves a present membership alone.
void CPrstDomainMemberships::addIfMissing(const CDomainID& domain, int32_t type) {
    add(domain.id(), type);
}

void CPrstDomainMemberships::erase(int32_t id, bool force) {
    if (!force && id == CDomainID::administrators().id())
        return;
    // The list can only remove link objects, so a pending entry has to become one first.
    _materialize();
    m_domList.remove(static_cast<uint32_t>(id), true);
    // Forced, because the Administrators rule was already applied at the top and the two views
    // must lose the id together.
    CDomainMemberships::erase(id, true);
}

void CPrstDomainMemberships::erase(const CDomainID& domain, bool force) {
    erase(domain.id(), force);
}

void CPrstDomainMemberships::clear(bool force) {
    // Entries are converted only if at least one of them is going to be erased. When the sole
    // pending entry is the Administrators one and force is false, it stays a plain row.
    for (const CBoundRow& row : m_pending)
        if (force || row.id != CDomainID::administrators().id()) {
            _materialize();
            break;
        }
    // A new record has no stored rows, so its members are unlinked without asking for a deletion.
    const bool deleteRows = !isNew();
    // Members are collected before any is erased, since erasing changes the list that the iterator
    // walks.
    std::vector<domain_ptr_t> members;
    for (auto it = m_domList.begin(); it != m_domList.end(); ++it) {
        domain_ptr_t row = it.dest();
        if (force || row->id() != CDomainID::administrators().id())
            members.push_back(row);
    }
    for (auto member = members.rbegin(); member != members.rend(); ++member)
        _eraseMember(*member, deleteRows, force);
    // Memberships held in memory only (the Administrators one of a new set) follow the same rule.
    for (const int32_t id : CDomainMemberships::ids())
        CDomainMemberships::erase(id, force);
}

// Pending entries and links are merged without converting the former, so asking for the ids does
// not cost the benefit of bound rows. A membership held in the in-memory set alone is not
// reported.
std::set<int32_t> CPrstDomainMemberships::ids() const {
    std::set<int32_t> result;
    for (const CBoundRow& row : m_pending)
        result.insert(row.id);
    for (auto it = m_domList.begin(); it != m_domList.end(); ++it)
        result.insert(it.dest()->id());
    return result;
}

CDomainMemberships::domains_t CPrstDomainMemberships::roles() const {
    domains_t result;
    for (const CBoundRow& row : m_pending)
        if (row.type == CDomainID::user_role)
            result.insert(CDomainID(row.id, CDomainID::user_role));
    for (auto it = m_domList.begin(); it != m_domList.end(); ++it) {
        const domain_ptr_t row = it.dest();
        if (row->type() == CDomainID::user_role)
            result.insert(CDomainID(row->id(), CDomainID::user_role));
    }
    return result;
}

void CPrstDomainMemberships::assign(const CDomainMemberships& other) {
    if (&other == static_cast<const CDomainMemberships*>(this))
        return;
    CDomainMemberships::assign(other);
}

void CPrstDomainMemberships::setSource(int32_t srcPK, const std::string& srcTable) {
    m_srcPK = srcPK;
    m_srcTable = srcTable;
    // Pending entries need no update: they carry no source, and _commitBoundRows reads m_srcPK and
    // m_srcTable when it writes them.
    for (auto it = m_domList.begin(); it != m_domList.end(); ++it) {
        domain_ptr_t row = it.dest();
        if (!row->matchesSource(m_srcPK, m_srcTable))
            _setSourceOf(**row);
    }
}

CPrstDomainMemberships::domain_ptr_t CPrstDomainMemberships::newDomainID(uint32_t id, int32_t type, bool persistent) {
    const int32_t domain = static_cast<int32_t>(id);
    // The caller gets a pointer to a row object, which a pending entry does not have. After this
    // call, a true _linked means that m_domList holds the id.
    _materialize();
    if (_linked(domain))
        return m_domList[id];
    return _link(domain, type, persistent);
}

CPrstDomainMemberships* CPrstDomainMemberships::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstDomainMemberships(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstDomainMemberships* CPrstDomainMemberships::newInstance(bool persistent) {
    return new CPrstDomainMemberships(context(), persistent);
}

void CPrstDomainMemberships::_postConstruction() {
    CIPersistentObject::_postConstruction();
    // A new record has no stored links to read.
    if (isNew())
        m_domList.markNothingStored();
    if (m_mode != 1 || isNew())
        return;
    // The base class's add is called directly. This class's own add would find each id linked
    // already and return before the in-memory set got it.
    for (auto it = m_domList.begin(); it != m_domList.end(); ++it) {
        const domain_ptr_t row = it.dest();
        CDomainMemberships::add(row->id(), row->type());
    }
}

// Unlike erase, this leaves it to the caller whether the stored row is deleted too, which clear
// needs for new records.
void CPrstDomainMemberships::_eraseMember(const domain_ptr_t& member, bool deleteFlag, bool force) {
    const int32_t id = member->id();
    if (!force && id == CDomainID::administrators().id())
        return;
    CDomainMemberships::erase(id, true);
    m_domList.remove(static_cast<uint32_t>(id), deleteFlag);
}

void CPrstDomainMemberships::_setSourceOf(CPrstDomainID& row) const {
    row.setSrcPK(m_srcPK);
    row.setSource(m_srcTable);
}

void CPrstDomainMemberships::_assign(const CPrstDomainMemberships& other) {
    // Starts as all own ids, and each id the other record has is struck off, so what remains must
    // go. Own {3, 5} against other {5, 8}: 5 is kept with its present type, 8 is added, and 3 is
    // left over and erased.
    std::set<int32_t> left = ids();
    for (auto it = other.m_domList.begin(); it != other.m_domList.end(); ++it) {
        const domain_ptr_t row = it.dest();
        const int32_t id = row->id();
        add(id, row->type());
        left.erase(id);
    }
    for (const int32_t id : left)
        erase(id, false);
}

// For links, the sequence key is compared rather than the destination row's id, so the row itself
// is not needed. The cast must match the one in _link: an id of -1 is held as 4294967295.
bool CPrstDomainMemberships::_linked(int32_t id) const {
    for (const CBoundRow& row : m_pending)
        if (row.id == id)
            return true;
    for (auto it = m_domList.begin(); it != m_domList.end(); ++it)
        if ((*it)->seqNr() == static_cast<uint32_t>(id))
            return true;
    return false;
}

CPrstDomainMemberships::domain_ptr_t CPrstDomainMemberships::_link(int32_t id, int32_t type, bool persistent) {
    std::unique_ptr<CPrstDomainID> row(new CPrstDomainID(controller(), id, m_srcPK, m_srcTable, persistent));
    CPrstDomainID* made =
        m_domainIDFactory.createNew(CPrstDomainID::classNameConstant(), DOMAIN_ID_TABLE_NAME(), false, row.get());
    // The factory may hand back the very row it was given or another object. In the first case the
    // pointer must let go, or the row would be deleted twice; in the second the sample is no
    // longer needed and is destroyed here.
    if (made == row.get())
        row.release();
    else
        row.reset();
    made->setType(type);
    // The link owns the row from here on.
    m_domList.insert(static_cast<uint32_t>(id), made);
    CDomainMemberships::add(id, type);
    return m_domList[static_cast<uint32_t>(id)];
}

bool CPrstDomainMemberships::_bindsRows() const {
    // Only a new, persistent record inside a scope qualifies. Both proxies are checked as well,
    // because _commitBoundRows looks them up and dereferences them without a further test; if one
    // is absent, add builds link objects instead.
    if (g_boundRowScopes == 0 || !isNew() || !isPersistent())
        return false;
    CPrstDBSession* session = contextSession();
    return session != nullptr && session->hasProxy(DOMAIN_ID_TABLE_NAME()) &&
           session->hasProxy(DOMAIN_MSHIPS_LINKS_TABLE_NAME());
}

void CPrstDomainMemberships::_materialize() {
    if (m_pending.empty())
        return;
    std::vector<CBoundRow> rows;
    // The entries are moved out first, so m_pending is already empty while links are built and a
    // nested call finds nothing to convert a second time.
    rows.swap(m_pending);
    for (const CBoundRow& row : rows)
        _link(row.id, row.type, true);
}

void CPrstDomainMemberships::commit(int32_t mode, int32_t dbMode) {
    if (m_pending.empty()) {
        CPrstUserBase::commit(mode, dbMode);
        return;
    }
    // The record, its rows and its links are written inside one write access, so that cancelling
    // it can bring the entries back through _restoreKept.
    _inWriteAccess([&] { _commitBoundRows(mode, dbMode); });
}

void CPrstDomainMemberships::rollback(int32_t mode, int32_t dbMode) {
    // As the links that were never stored, which the reload after a roll-back drops.
    m_pending.clear();
    CPrstUserBase::rollback(mode, dbMode);
}

void CPrstDomainMemberships::remove() {
    m_pending.clear();
    CPrstUserBase::remove();
}

void CPrstDomainMemberships::_dropKept() {
    CPrstUserBase::_dropKept();
    m_keptPending.clear();
}

void CPrstDomainMemberships::_restoreKept() {
    CPrstUserBase::_restoreKept();
    // The kept entries go in front, so that they precede those added after the commit and keys are
    // again issued in the order of arrival.
    m_pending.insert(m_pending.begin(), m_keptPending.begin(), m_keptPending.end());
    m_keptPending.clear();
}

void CPrstDomainMemberships::_commitBoundRows(int32_t mode, int32_t dbMode) {
    static const char* const kLocation = "CPrstDomainMemberships::commit";
    CPrstDBSession* session = contextSession();
    CPrstDBProxy& rowProxy = *(*session)[DOMAIN_ID_TABLE_NAME()];
    CPrstDBProxy& linkProxy = *(*session)[DOMAIN_MSHIPS_LINKS_TABLE_NAME()];
    struct CWrite {
        CBoundRow member;
        std::unique_ptr<CDBResultPtr> row;
        std::unique_ptr<CDBResultPtr> link;
    };
    // Stops with an exception when a proxy yields no usable record. All records are obtained
    // before the first commit, so such a failure comes before anything is written here.
    const auto newRecord = [&](CPrstDBProxy& proxy) {
        std::unique_ptr<CDBResultPtr> record(proxy._newRecord(false));
        if (record == nullptr || !record->valid())
            hlx::raise<CPrstException<18>>(HLX_SITE(kLocation), HLX_MSG("Cannot create domain membership."),
                                           HLX_MSG("No new record of table '%1'.").push(proxy.dbTable()));
        return record;
    };
    // Each row's key, then its link's, as the link objects take them.
    std::vector<CWrite> writes;
    writes.reserve(m_pending.size());
    for (const CBoundRow& member : m_pending) {
        CWrite write{member, newRecord(rowProxy), nullptr};
        write.link = newRecord(linkProxy);
        writes.push_back(std::move(write));
    }
    // Must precede the record's own commit, which stores this value. back() is valid because
    // commit comes here only with pending entries.
    m_domList.setValue(CPrstSimpleID::pkOf(**writes.back().link));
    // The qualified call runs the base commit. Calling this class's commit would come straight
    // back here, as m_pending is not yet empty.
    CPrstUserBase::commit(mode, dbMode);

    const int32_t owner = id().topLevel().pk();
    const std::string ownerClass = id().className() + (id().isComplex() ? "[complex]" : "[simple]");
    const std::string rowClass = CPrstDomainID::classNameConstant() + "[simple]";
    static const std::string oneWay("NO BILINK");
    // The row is committed before the link that points to it, and the link takes its destination
    // key from that row's record.
    for (CWrite& write : writes) {
        CDBResultClone& row = **write.row;
        setColumn(rowProxy, row, "DOMAIN_ID", write.member.id);
        setColumn(rowProxy, row, "SRC_PK", m_srcPK);
        setColumn(rowProxy, row, "SRC_TABLE", CPrstDomainID::sourceText(write.member.id, m_srcTable));
        setColumn(rowProxy, row, "DOMAIN_TYPE", static_cast<int16_t>(write.member.type));
        // The columns were set by hand rather than through attribute objects, so the record is
        // marked as changed and filled before it goes to the proxy.
        row.setModified(true);
        row.setHasData(true);
        rowProxy.commit(*write.row, dbMode);

        CDBResultClone& link = **write.link;
        setColumn(linkProxy, link, SRC_ATTR_REF(), owner);
        setColumn(linkProxy, link, SRC_ATTR_REF() + CLASS_FIELD_SUFFIX(), ownerClass);
        setColumn(linkProxy, link, DEST_ATTR_REF(), CPrstSimpleID::pkOf(**write.row));
        setColumn(linkProxy, link, DEST_ATTR_REF() + CLASS_FIELD_SUFFIX(), rowClass);
        setColumn(linkProxy, link, SRC_ATTR_NAME(), DOM_LIST_NAME());
        setColumn(linkProxy, link, DEST_ATTR_NAME(), oneWay);
        // The same key that _link uses, so a link read back later is found under its domain id.
        setColumn(linkProxy, link, DEST_SEQ_KEY(), static_cast<uint32_t>(write.member.id));
        setColumn(linkProxy, link, DEST_NAME_KEY(), UNDEFINED_NAME());
        link.setModified(true);
        link.setHasData(true);
        linkProxy.commit(*write.link, dbMode);
    }
    // Copied before the clear below, since _restoreKept has no other source for these entries if
    // the access is cancelled.
    if (_inAccess())
        m_keptPending.insert(m_keptPending.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
    // Readers of the links from now on find the stored rows.
    m_domList.afterReload(3, mode);
}
