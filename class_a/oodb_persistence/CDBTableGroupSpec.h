#pragma once

#include <set>
#include <string>

// One group of the table-group spec file: a name and the table names or wildcard patterns of its
// tables.
class CDBTableGroupSpec {
public:
    using tables_t = std::set<std::string>;

    CDBTableGroupSpec() = default;
    CDBTableGroupSpec(const CDBTableGroupSpec& other) = default;
    CDBTableGroupSpec& operator=(const CDBTableGroupSpec& other) = default;
    virtual ~CDBTableGroupSpec();

    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& description() const { return m_description; }
    void setDescription(const std::string& description) { m_description = description; }
    const tables_t& tables() const { return m_tables; }
    void setTables(const tables_t& tables) { m_tables = tables; }

    // Whether an entry is the table's name or a wildcard pattern that matches all of it ("*", "?",
    // "[a-z]", "[^a-z]", "\" quoting the next character; case-sensitive).
    bool contains(const std::string& tableName) const;

private:
    std::string m_name;
    std::string m_description;
    tables_t m_tables;
};
