#pragma once

#include "extended/CSpecFileReader.h"
#include "oodb_persistence/CDBStatementSpec.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

// Reads the statement spec file and the "*.inc" files it includes: one record per statement, with the
// keys "name", "group", "arg_names", "arg_types" and "statement", and optionally "function_name",
// "cursor_num", "generic_args", "description" and "precompile". Cursor numbers are unique over all
// statements read; a later statement of the same name replaces the earlier one, whose cursor number
// stays taken.
class CDBStatementFileReader : public CSpecFileReader {
public:
    using statements_t = std::map<std::string, CDBStatementSpec>;
    using const_iterator = statements_t::const_iterator;

    explicit CDBStatementFileReader(CMasterController* masterController);
    ~CDBStatementFileReader() override;

    // Throws "Cannot locate sql spec file '%1'." for a name that was not read.
    const CDBStatementSpec& find(const std::string& name) const;

    // All statements in the byte-wise order of their names.
    const_iterator begin() const { return m_statements.begin(); }
    const_iterator end() const { return m_statements.end(); }
    size_t size() const { return m_statements.size(); }

protected:
    void _processRecord(const std::string& record, unsigned line) override;

private:
    statements_t m_statements;
    std::set<int32_t> m_cursorNumbers;
};
