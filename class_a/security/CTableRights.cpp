/*
 * Maps domains to their table rights entries, and looks up, adds and takes away rights through
 * them. The two allows queries ask the all-rights flag before the entries. Grants by table go
 * through the non-const operator[], which makes a missing entry, while the revokes by table share
 * _revokeLine, which drops an entry that has become empty. On a non-const object even a mere
 * lookup with [] picks the creating form, so use find to look without changing anything.
 */
#include "security/CTableRights.h"

#include "standard/CException.h"

CTableRights::~CTableRights() = default;

bool CTableRights::hasDomain(const CDomainID& domain) const {
    return m_entries.count(domain) > 0;
}

bool CTableRights::hasTable(const CDomainID& domain, const std::string& table) const {
    const auto it = m_entries.find(domain);
    return it != m_entries.end() && it->second.hasTable(table);
}

bool CTableRights::allowsDomain(const CDomainID& domain) const {
    return m_allRights || hasDomain(domain);
}

bool CTableRights::allowsTable(const CDomainID& domain, const std::string& table) const {
    return m_allRights || hasTable(domain, table) || hasTable(domain, CTableRightsEntry::allTables());
}

bool CTableRights::grants(const CDomainID& domain, const std::string& table, int32_t mask) const {
    const auto it = m_entries.find(domain);
    return it != m_entries.end() && it->second.grants(table, mask);
}

const CTableRightsEntry& CTableRights::operator[](const CDomainID& domain) const {
    const auto it = m_entries.find(domain);
    if (it == m_entries.end())
        HLX_THROW("CTableRights::operator[]",
                  HLX_MSG("Unable to find any table rights for domain ID %1").push(domain.id()),
                  HLX_MSG("Table rights don't exist"));
    return it->second;
}

// Asking is enough to add the domain: from then on hasDomain and allowsDomain answer true for it,
// even if no line is ever granted.
CTableRightsEntry& CTableRights::operator[](const CDomainID& domain) {
    return m_entries.try_emplace(domain).first->second;
}

void CTableRights::grant(const CDomainID& domain, const std::string& table, const CAccessRights& rights) {
    (*this)[domain].grant(table, rights);
}

void CTableRights::grant(const CDomainID& domain, const std::string& table, int32_t mask) {
    (*this)[domain].grant(table, mask);
}

void CTableRights::grant(const CDomainID& domain, const CTableRightsEntry& entry) {
    // try_emplace leaves an existing entry as it is, so its lines are kept and merged with the new
    // ones; setEntry replaces them instead.
    const auto [it, added] = m_entries.try_emplace(domain, entry);
    if (!added)
        it->second.merge(entry);
}

void CTableRights::setEntry(const CDomainID& domain, const CTableRightsEntry& entry) {
    (*this)[domain] = entry;
}

bool CTableRights::revoke(const CDomainID& domain) {
    return m_entries.erase(domain) > 0;
}

template <class Revoke>
bool CTableRights::_revokeLine(const CDomainID& domain, const std::string& table, Revoke revoke) {
    // A true answer proves that the domain has an entry, so the find below cannot return end. With
    // just a "*" line, table T passes this test too, and the result is true although there is no T
    // line to change.
    if (!hasTable(domain, table))
        return false;
    const auto it = m_entries.find(domain);
    revoke(it->second);
    // An entry left empty would keep hasDomain answering true.
    if (it->second.isEmpty())
        m_entries.erase(it);
    return true;
}

bool CTableRights::revoke(const CDomainID& domain, const std::string& table) {
    return _revokeLine(domain, table, [&](CTableRightsEntry& entry) { entry.revoke(table); });
}

bool CTableRights::revoke(const CDomainID& domain, const std::string& table, int32_t mask) {
    return _revokeLine(domain, table, [&](CTableRightsEntry& entry) { entry.revoke(table, mask); });
}

bool CTableRights::revoke(const CDomainID& domain, const std::string& table, const CAccessRights& rights) {
    return _revokeLine(domain, table, [&](CTableRightsEntry& entry) { entry.revoke(table, rights); });
}

std::string CTableRights::string() const {
    std::string text;
    // The all-rights flag is not written, so an object with the flag set and no entries gives the
    // empty text.
    for (const auto& [domain, entry] : m_entries)
        text += domain.text() + "::" + entry.string() + "//";
    return text;
}
