#pragma once

#include "security/CDomainID.h"
#include "security/CTableRightsEntry.h"

#include <cstdint>
#include <map>
#include <string>

// The table rights of every domain, keyed by domain number (the type is not compared), and the
// all-rights flag: while it is set, allowsDomain and allowsTable answer true for everything. Only
// setAllRights, copying and assignment change the flag; no other query looks at it.
class CTableRights {
public:
    using entries_t = std::map<CDomainID, CTableRightsEntry>;
    using const_iterator = entries_t::const_iterator;

    CTableRights() = default;
    CTableRights(const CTableRights& other) = default;
    CTableRights& operator=(const CTableRights& other) = default;
    virtual ~CTableRights();

    const_iterator find(const CDomainID& domain) const { return m_entries.find(domain); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    bool hasDomain(const CDomainID& domain) const;
    bool hasTable(const CDomainID& domain, const std::string& table) const;
    bool allowsDomain(const CDomainID& domain) const;
    bool allowsTable(const CDomainID& domain, const std::string& table) const;
    // The domain has an entry that grants one of the bits on the table (CTableRightsEntry::grants);
    // the flag does not count.
    bool grants(const CDomainID& domain, const std::string& table, int32_t mask) const;
    // Throws when the domain has no entry, whatever the flag says.
    const CTableRightsEntry& operator[](const CDomainID& domain) const;
    // Creates an empty entry for a domain without one.
    CTableRightsEntry& operator[](const CDomainID& domain);

    void grant(const CDomainID& domain, const std::string& table, const CAccessRights& rights);
    void grant(const CDomainID& domain, const std::string& table, int32_t mask);
    // Merged into the domain's entry, or copied as its entry.
    void grant(const CDomainID& domain, const CTableRightsEntry& entry);
    void setEntry(const CDomainID& domain, const CTableRightsEntry& entry);
    bool revoke(const CDomainID& domain);
    // These act on the line of exactly the table named, and answer whether the domain has the table
    // at all (its own line or "*"); an entry left without lines goes.
    bool revoke(const CDomainID& domain, const std::string& table);
    bool revoke(const CDomainID& domain, const std::string& table, int32_t mask);
    bool revoke(const CDomainID& domain, const std::string& table, const CAccessRights& rights);
    // Every entry goes; the flag stays.
    void clear() { m_entries.clear(); }

    bool allRights() const { return m_allRights; }
    void setAllRights(bool on = true) { m_allRights = on; }

    // "id::entry//" for every domain.
    std::string string() const;

private:
    template <class Revoke>
    bool _revokeLine(const CDomainID& domain, const std::string& table, Revoke revoke);

    entries_t m_entries;
    bool m_allRights = false;
};
