#pragma once

#include "oodb_persistence/CIPersistentObject.h"
#include "oodb_persistence/CPrstLinkByIndexAttr.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "prst_generic/CPrstDomainID.h"
#include "security/CDomainMemberships.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CPrstContext;

// The stored domain memberships of one secured record (hlx_domain_mships): one CPrstDomainID row per
// domain, reached through an ordered link of DOM_LIST (hlx_domain_mships_links) whose sequence key is
// the domain id. It is also the in-memory CDomainMemberships that the rights checks read: adding and
// erasing change both views, the queries and the text read the links. The row that owns the secured
// record (its key and table) is the source written into every domain-id row.
class CPrstDomainMemberships : public CDomainMemberships, public CIPersistentObject<CPrstDomainMemberships> {
public:
    using dom_list_t = CPrstLinkByIndexAttr<CPrstDomainMemberships, CPrstDomainID>;
    using link_t = dom_list_t::ordered_link_t;
    using domain_ptr_t = dom_list_t::dest_ptr_t;
    using iterator = dom_list_t::iterator;

    // While one lives on this thread, the memberships that a new persistent record gains are kept as
    // plain rows and written as such at its commit, without an object per row; anything that reads
    // the links first turns them into link objects as before.
    class CBoundRows {
    public:
        CBoundRows();
        CBoundRows(const CBoundRows&) = delete;
        CBoundRows& operator=(const CBoundRows&) = delete;
        ~CBoundRows();
    };

    static std::string classNameConstant();
    // The link attribute's name, "DOM_LIST".
    static const std::string& DOM_LIST_NAME();

    // A new record; its links fill the in-memory set when it is read (mode 1).
    CPrstDomainMemberships(CPrstContext* context, bool persistent);
    // The record of an existing id (mode 1).
    CPrstDomainMemberships(CPrstContext* context, const CPrstID& id, bool persistent);
    // A new record of the mode: only mode 1 fills the in-memory set from the links.
    CPrstDomainMemberships(CPrstContext* context, int32_t mode, bool persistent);
    // The other's memberships but the Administrators one in memory, and its links' description.
    CPrstDomainMemberships(const CPrstDomainMemberships& other);
    // Adds the other's stored memberships that are missing and erases those it lacks (never the
    // Administrators one); each record keeps its own rows.
    CPrstDomainMemberships& operator=(const CPrstDomainMemberships& other);
    ~CPrstDomainMemberships() override;

    std::string className() const override { return CPrstUserBase::className(); }
    // "id=type" lines, each a membership added after the others but the Administrators one went.
    bool fromString(const std::string& text) override;
    // One "key=type" line per link, in byte order of the keys: the domain id in a numeric session,
    // else the name of the domain's name row, or its id when it has none.
    std::string string() const override;
    bool assign(const std::string& text) override { return fromString(text); }
    std::string toString() const override { return string(); }

    // A membership of a domain that has a link keeps its type; a new one gets a row of its own.
    void add(int32_t id, int32_t type) override;
    void add(const domains_t& domains) override;
    void add(const CDomainID& domain, int32_t type) override;
    void addIfMissing(const CDomainID& domain, int32_t type) override;
    // Unless not forced for the Administrators domain: the link goes with its row at the next commit.
    // Throws CPrstException<11> for a domain without a link.
    void erase(int32_t id, bool force) override;
    void erase(const CDomainID& domain, bool force) override;
    void clear(bool force) override;
    std::set<int32_t> ids() const override;
    domains_t roles() const override;
    // The other's in-memory memberships replace this record's, but the Administrators one.
    void assign(const CDomainMemberships& other) override;

    // The owning row; every linked row that names another source takes it.
    void setSource(int32_t srcPK, const std::string& srcTable);
    // A new row of the domain with the type, linked under its id, or the row linked there already.
    domain_ptr_t newDomainID(uint32_t id, int32_t type, bool persistent);

    iterator begin() {
        _materialize();
        return m_domList.begin();
    }
    iterator end() {
        _materialize();
        return m_domList.end();
    }
    dom_list_t& domList() {
        _materialize();
        return m_domList;
    }
    // The memberships kept as plain rows, not yet written.
    size_t boundRows() const { return m_pending.size(); }

    void commit(int32_t mode, int32_t dbMode) override;
    void rollback(int32_t mode, int32_t dbMode) override;
    void remove() override;
    int32_t srcPK() const { return m_srcPK; }
    const std::string& srcTable() const { return m_srcTable; }
    int32_t mode() const { return m_mode; }

    CPrstDomainMemberships* newInstance(const CPrstID& id, bool persistent) override;
    CPrstDomainMemberships* newInstance(bool persistent) override;
    std::string metaClassName() const override { return classNameConstant(); }
    void _postConstruction() override;

    void _eraseMember(const domain_ptr_t& member, bool deleteFlag, bool force);
    void _ensurePrototypes();
    void _setSourceOf(CPrstDomainID& row) const;

protected:
    // The plain rows that a cancelled write access did not store are kept as plain rows again.
    void _dropKept() override;
    void _restoreKept() override;

private:
    // The shared steps of the constructors, once the members are built.
    void _init();
    // A membership kept as a plain row: the record is new and persistent, and a scope asks for it.
    bool _bindsRows() const;
    // The plain rows become link objects, their keys issued now in the order they were added.
    void _materialize();
    // The plain rows' keys, the list's value the last link's, the record's own commit, then the rows.
    void _commitBoundRows(int32_t mode, int32_t dbMode);
    void _assign(const CPrstDomainMemberships& other);
    bool _linked(int32_t id) const;
    // A new row of the domain, linked under its id and in memory.
    domain_ptr_t _link(int32_t id, int32_t type, bool persistent);

    CPrstUserClassFactory<CPrstDomainID> m_domainIDFactory;
    mutable dom_list_t m_domList;
    int32_t m_srcPK = -1;
    std::string m_srcTable;
    int32_t m_mode = 1;
    struct CBoundRow {
        int32_t id;
        int32_t type;
    };
    std::vector<CBoundRow> m_pending;
    // The plain rows that the open write access wrote.
    std::vector<CBoundRow> m_keptPending;
};
