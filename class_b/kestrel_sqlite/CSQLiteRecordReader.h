#pragma once

#include "oodb/CDBResultPtr.h"

#include <string>
#include <vector>

class CSQLiteStatement;
class CSQLiteTable;
struct CSQLiteColumn;

// Makes records of a table from the rows of one statement: one field per result column, the values of
// blob columns in the record's large objects (their fields keep the column's default). The records
// are the table's clones with their foreign keys, loaded and unmodified.
class CSQLiteRecordReader {
public:
    CSQLiteRecordReader(const CSQLiteTable& table, const CSQLiteStatement& statement);

    // The record of the statement's current row.
    CDBResultPtr record(const CSQLiteStatement& statement) const;
    // The result column of the name, compared with letter case as a record's names are; -1 for none.
    int columnIndex(const std::string& name) const;
    // The text that a record of the current row holds for the result column: its value, or for a
    // blob of the table the column's default, which its field keeps.
    void value(const CSQLiteStatement& statement, size_t column, std::string& out) const;

private:
    struct CResultColumn {
        std::string name;
        // Null for a column that is not a blob of the table.
        const CSQLiteColumn* blob;
    };

    bool _takesColumnsInPlace() const;
    void _sortColumns();
    // The column's value into the record's field of its name.
    void _fill(CDBResultClone& record, std::string& field, size_t column, const CSQLiteStatement& statement) const;

    const CSQLiteTable& m_table;
    std::vector<CResultColumn> m_columns;
    // The result columns are the prototype's, each once: a clone's fields take the row's values in
    // place, rather than being dropped and made again.
    bool m_inPlace = false;
    // Then the result column of each of the prototype's fields, in the order of the fields, so that a
    // clone's fields are filled in one walk without looking a name up. Otherwise, when no two result
    // columns share a name, the result columns in the order of their names: a record without columns
    // takes them each at its end.
    std::vector<size_t> m_order;
    bool m_sorted = false;
};
