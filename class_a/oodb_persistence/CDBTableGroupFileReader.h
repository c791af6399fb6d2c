#pragma once

#include "extended/CSpecFileReader.h"
#include "oodb_persistence/CDBTableGroupSpec.h"

#include <map>
#include <string>

// Reads the table-group spec file and the "*.inc" files it includes: one record per group, with the
// keys "group" and "tables" (a comma-separated list of table names and patterns) and optionally
// "description". A later group of the same name replaces the earlier one.
class CDBTableGroupFileReader : public CSpecFileReader {
public:
    using groups_t = std::map<std::string, CDBTableGroupSpec>;

    explicit CDBTableGroupFileReader(CMasterController* masterController);
    ~CDBTableGroupFileReader() override;

    bool hasGroup(const std::string& name) const { return m_groups.count(name) != 0; }
    // Throws "Cannot locate table group '%1'." for a group that was not read.
    const CDBTableGroupSpec& find(const std::string& name) const;

protected:
    void _processRecord(const std::string& record, unsigned line) override;

private:
    groups_t m_groups;
};
