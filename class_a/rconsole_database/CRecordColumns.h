#pragma once

#include <set>
#include <string>
#include <vector>

class CPrstUserBase;

// The columns that a console user who is no administrator may name in the query arguments of one
// record type: PK and the columns that the table of the type's top-level record registers, plus the
// domain id of the membership rows (DI.DOMAIN_ID) for the secured types.
class CRecordColumns {
public:
    CRecordColumns(const std::string& objectName, const std::vector<std::string>& columns, bool secured);
    // Those of the class whose prototype this is, as its session registers its table.
    static CRecordColumns of(const CPrstUserBase& prototype, const std::string& objectName);

    // The console object name ("policy", "domain" ...), which the refusals name.
    const std::string& objectName() const { return m_objectName; }
    bool secured() const { return m_secured; }
    // The column of the table, in upper case, for its name in any letter case; empty when it is none.
    std::string column(const std::string& name) const;
    // Every column of the table, in upper case and sorted; DI.DOMAIN_ID is not one of them.
    std::vector<std::string> columns() const;

private:
    std::string m_objectName;
    std::set<std::string> m_columns;
    bool m_secured;
};
