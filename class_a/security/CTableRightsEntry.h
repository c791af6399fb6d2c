#pragma once

#include "security/CAccessRights.h"

#include <cstdint>
#include <map>
#include <string>

// The rights of one domain, as lines from a table name (case-sensitive) to rights. The line of "*"
// applies to every table: every query consults it besides the named table's line, while every change
// works on the line of exactly the name given.
class CTableRightsEntry {
public:
    using lines_t = std::map<std::string, CAccessRights>;
    using const_iterator = lines_t::const_iterator;

    CTableRightsEntry() = default;
    CTableRightsEntry(const CTableRightsEntry& other) = default;
    CTableRightsEntry& operator=(const CTableRightsEntry& other) = default;
    virtual ~CTableRightsEntry();

    // The all-tables name "*".
    static const std::string& allTables();

    bool hasTable(const std::string& table) const;
    // CAccessRights::has on the "*" line or the table's line.
    bool allows(const std::string& table, int32_t mask) const;
    // What the entry gives on the table as every rights check of a user reads it: the table's own
    // line when it has one, else the "*" line, else none. A line of its own narrows "*".
    CAccessRights rightsOn(const std::string& table) const;
    // rightsOn holds one of the bits of the mask.
    bool grants(const std::string& table, int32_t mask) const { return rightsOn(table).has(mask); }
    // One of the two lines holds all of the rights.
    bool hasRights(const std::string& table, const CAccessRights& rights) const;
    // The table's own line, else the "*" line; throws when there is neither.
    const CAccessRights& operator[](const std::string& table) const;
    bool isEmpty() const { return m_lines.empty(); }
    const_iterator begin() const { return m_lines.begin(); }
    const_iterator end() const { return m_lines.end(); }

    // Or the rights into the line, which a grant of none creates empty.
    void grant(const std::string& table, int32_t mask);
    void grant(const std::string& table, const CAccessRights& rights);
    void merge(const CTableRightsEntry& other);
    // The line becomes the rights; rights of none remove it.
    void set(const std::string& table, const CAccessRights& rights);
    bool revoke(const std::string& table);
    // Acts when the line holds any bit of the mask (an empty line for a mask of 0); a line left
    // without rights goes.
    bool revoke(const std::string& table, int32_t mask);
    // Acts when the line holds all of the rights; a line left without rights goes.
    bool revoke(const std::string& table, const CAccessRights& rights);

    // "table:rights" lines joined by "/".
    std::string string() const;

private:
    const CAccessRights* _line(const std::string& table) const;
    // The table's own line, else the "*" line, else null.
    const CAccessRights* _ruling(const std::string& table) const;

    lines_t m_lines;
};
