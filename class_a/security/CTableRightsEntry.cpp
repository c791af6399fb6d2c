/*
 * Keeps one line of rights per table name, with "*" as the line for all tables. allows and
 * hasRights try the "*" line and the table's own, and one that suffices is enough; rightsOn and
 * operator[] take a single line, the table's own before "*". Changes touch just the line named, so
 * revoking from a table takes nothing from "*".
 */
#include "security/CTableRightsEntry.h"

#include "standard/CException.h"

namespace {
// Adding rights that are all there changes nothing. With plain bit masks, a line of 6 holds 2, as
// 6 | 2 is 6, but not 3, as 6 | 3 is 7.
bool holdsAll(const CAccessRights& line, const CAccessRights& rights) {
    return (line | rights).mask() == line.mask();
}
} // namespace

CTableRightsEntry::~CTableRightsEntry() = default;

const std::string& CTableRightsEntry::allTables() {
    static const std::string name = "*";
    return name;
}

// The pointer leads into the map and is good until that line is erased.
const CAccessRights* CTableRightsEntry::_line(const std::string& table) const {
    const auto it = m_lines.find(table);
    return it == m_lines.end() ? nullptr : &it->second;
}

bool CTableRightsEntry::hasTable(const std::string& table) const {
    return _line(allTables()) != nullptr || _line(table) != nullptr;
}

bool CTableRightsEntry::allows(const std::string& table, int32_t mask) const {
    for (const CAccessRights* line : {_line(allTables()), _line(table)})
        if (line != nullptr && line->has(mask))
            return true;
    return false;
}

// The two lines are not added together: with 1 on "*" and 2 on the table, a request for 3 is
// refused.
bool CTableRightsEntry::hasRights(const std::string& table, const CAccessRights& rights) const {
    for (const CAccessRights* line : {_line(allTables()), _line(table)})
        if (line != nullptr && holdsAll(*line, rights))
            return true;
    return false;
}

// The table's own line hides "*" even when it holds less, so allows can say yes to a right that
// rightsOn does not show.
const CAccessRights* CTableRightsEntry::_ruling(const std::string& table) const {
    if (const CAccessRights* own = _line(table))
        return own;
    return _line(allTables());
}

CAccessRights CTableRightsEntry::rightsOn(const std::string& table) const {
    const CAccessRights* line = _ruling(table);
    return line != nullptr ? *line : CAccessRights();
}

const CAccessRights& CTableRightsEntry::operator[](const std::string& table) const {
    if (const CAccessRights* line = _ruling(table))
        return *line;
    HLX_THROW("CTableRightsEntry::operator[]", HLX_MSG("Unable to find any rights for table %1").push(table),
              HLX_MSG("Table entry doesn't exist"));
}

void CTableRightsEntry::grant(const std::string& table, int32_t mask) {
    grant(table, CAccessRights(mask));
}

void CTableRightsEntry::grant(const std::string& table, const CAccessRights& rights) {
    m_lines.try_emplace(table).first->second |= rights;
}

void CTableRightsEntry::merge(const CTableRightsEntry& other) {
    for (const auto& [table, rights] : other.m_lines)
        grant(table, rights);
}

void CTableRightsEntry::set(const std::string& table, const CAccessRights& rights) {
    // A line without rights would still count in hasTable and would hide "*" as the ruling line,
    // so it is removed.
    if (rights.mask() == CAccessRights::none)
        m_lines.erase(table);
    else
        m_lines.insert_or_assign(table, rights);
}

bool CTableRightsEntry::revoke(const std::string& table) {
    return m_lines.erase(table) > 0;
}

bool CTableRightsEntry::revoke(const std::string& table, int32_t mask) {
    const CAccessRights* line = _line(table);
    if (line == nullptr || !line->has(mask))
        return false;
    // The change is made on a copy, because set may erase the line that the pointer refers to.
    CAccessRights left(*line);
    left.remove(mask);
    set(table, left);
    return true;
}

// Stricter than the mask form: unless the line holds all of the rights, nothing is taken away.
bool CTableRightsEntry::revoke(const std::string& table, const CAccessRights& rights) {
    const CAccessRights* line = _line(table);
    if (line == nullptr || !holdsAll(*line, rights))
        return false;
    CAccessRights left(*line);
    left.remove(rights);
    set(table, left);
    return true;
}

std::string CTableRightsEntry::string() const {
    std::string text;
    for (const auto& [table, rights] : m_lines) {
        // Each line adds at least its ':', so the text is empty before the first line alone, even
        // with an empty table name.
        if (!text.empty())
            text += '/';
        text += table + ':' + rights.string();
    }
    return text;
}
