#pragma once

#include "oodb_persistence/CIPersistentObject.h"
#include "oodb_persistence/CPrstAttr.h"
#include "security/CDomainID.h"

#include <cstdint>
#include <string>
#include <vector>

class CPrstController;
class CPrstDomainID;

// The persistent side of a domain-id row. hlx::CObject's fromString answers a bool and CDomainID's
// nothing, so no one member of the row can override both: this side hands the persistent text
// operations to the row's CDomainID forms.
class CPrstDomainIDBase : public CIPersistentObject<CPrstDomainID> {
public:
    using CIPersistentObject<CPrstDomainID>::CIPersistentObject;
    ~CPrstDomainIDBase() override;

    // "id" and "type" lines, as CDomainID reads and writes them.
    bool fromString(const std::string& text) override;
    std::string string() const override;

protected:
    virtual void _readDomainText(const std::string& text) = 0;
    virtual std::string _domainText() const = 0;
};

// One row of hlx_domain_id: a source row (a secured record of some table) is a member of one
// domain. Its CDomainID accessors read and write the columns DOMAIN_ID and DOMAIN_TYPE, and the
// number and type that CDomainID itself compares and copies are kept equal to them after every set
// and load. The source text SRC_TABLE ("5_hlx_domains") ties the row to the domain and the table.
//
// id() is the domain number: the identity of the row is CPrstUserBase::id().
class CPrstDomainID : public CDomainID, public CPrstDomainIDBase {
public:
    using list_t = CIPersistentObject<CPrstDomainID>::list_t;

    static std::string classNameConstant();
    // The domain number (unsigned), "_" and the table: what SRC_TABLE holds.
    static std::string sourceText(int32_t domain, const std::string& table);

    // An existing row; the source text as stored.
    CPrstDomainID(CPrstController* controller, const CPrstID& id, int32_t domain, int32_t srcPK,
                  const std::string& srcText, bool persistent);
    // A new row of the source key and table.
    CPrstDomainID(CPrstController* controller, int32_t domain, int32_t srcPK, const std::string& srcName,
                  bool persistent);
    // A new row without a source key (0).
    CPrstDomainID(CPrstController* controller, int32_t domain, const std::string& srcName, bool persistent);
    CPrstDomainID(const CPrstDomainID& other);
    // The domain, the source key and the source text; the type stays.
    CPrstDomainID& operator=(const CPrstDomainID& other);
    CPrstDomainID& operator=(int32_t domain);
    ~CPrstDomainID() override;

    void setId(int32_t domain) override;
    int32_t id() const override;
    int32_t type() const override;
    void setType(int32_t type) override;
    // A new row of the domain, with this row's source name, on a new record of the table.
    virtual CPrstDomainID* createRow(int32_t domain);

    int32_t srcPK() const { return m_srcPK.value(); }
    void setSrcPK(int32_t pk) { m_srcPK = pk; }
    std::string srcTable() const { return m_srcTable.value(); }
    const std::string& sourceName() const { return m_sourceName; }
    // Keeps the table as the source name and writes the source text of the current domain.
    void setSource(const std::string& table);
    // The row names this key and the table for its current domain (a domain changed after setSource
    // does not match until setSource runs again).
    bool matchesSource(int32_t srcPK, const std::string& table) const;
    static bool lessByID(const CPrstDomainID& a, const CPrstDomainID& b) { return a.id() < b.id(); }
    // The rows of the domain ("domainid.id"); the caller owns the list and its rows.
    list_t* selectByID(const CDomainID& domain, int32_t mode, int32_t count);
    // One CDomainID of the type per id, the list cleared first.
    template <class IT>
    static void fillIDs(std::vector<CDomainID>& list, IT first, IT last, int32_t type) {
        list.clear();
        for (; first != last; ++first)
            list.emplace_back(static_cast<int32_t>(*first), type);
    }

    // The given object on a new record of the table; none is made when none is given.
    CPrstDomainID* createNew(CPrstDomainID* instance) override;
    CPrstDomainID* newInstance(const CPrstID& id, bool persistent) override;
    CPrstDomainID* newInstance(bool persistent) override;
    std::string metaClassName() const override { return classNameConstant(); }

    // A load or a reload sets the columns: the domain part follows them.
    void _postConstruction() override;
    void refresh(int32_t mode, int32_t dbMode) override;
    void rollback(int32_t mode, int32_t dbMode) override;
    void refresh(const std::string& prototype) override;
    void rollback(const std::string& prototype) override;
    using CPrstUserBase::commit;

protected:
    void _readDomainText(const std::string& text) override { CDomainID::fromString(text); }
    std::string _domainText() const override { return CDomainID::toString(); }

private:
    void _syncDomain();

    CPrstAttr<int32_t> m_domain;
    CPrstAttr<int32_t> m_srcPK;
    CPrstAttr<std::string> m_srcTable;
    CPrstAttr<int16_t> m_domainType;
    std::string m_sourceName;
};
