#pragma once

#include "kestrel_sqlite/CSQLiteConnection.h"

#include <cstdint>
#include <string>
#include <unordered_set>

class CDBResultClone;
class CSQLiteTable;

// The record statements of one table on one connection, prepared once: insert, update and delete by
// "PK", and the read of one row. Inserts and updates write every column of the schema: a field
// missing from the record, or holding a field-type token, writes the column's default; a blob column
// takes its bytes from the record's large object. Values are bound, names come from the schema. No
// statement stays open past the call that ran it. Failures throw CSQLiteError.
class CSQLiteTableWriter {
public:
    CSQLiteTableWriter(CSQLiteConnection& connection, const CSQLiteTable& table);
    CSQLiteTableWriter(const CSQLiteTableWriter&) = delete;
    CSQLiteTableWriter& operator=(const CSQLiteTableWriter&) = delete;

    // The first field of the record that the table has no column for; null when every field has one.
    const std::string* unknownField(const CDBResultClone& record) const;
    void insert(const CDBResultClone& record, int64_t key);
    // False when the table has no row of the key.
    bool update(const CDBResultClone& record, int64_t key);
    bool remove(int64_t key);
    // The row of the key into the record's fields and large objects, which then counts as loaded and
    // unmodified; false, and the record unchanged, when there is no such row.
    bool read(int64_t key, CDBResultClone& record);

private:
    void _bindRow(CSQLiteStatement& statement, const CDBResultClone& record, int64_t key);
    // Runs a statement that returns no rows; the number of rows it changed.
    int64_t _run(CSQLiteStatement& statement);

    CSQLiteConnection& m_connection;
    const CSQLiteTable& m_table;
    std::unordered_set<std::string> m_columnNames;
    CSQLiteStatement m_insert;
    CSQLiteStatement m_update;
    CSQLiteStatement m_delete;
    CSQLiteStatement m_select;
};
