/*
 * Writes and reads single rows of one table through four statements built from the schema's column
 * list. The column at index n has the mark n+1 in both the insert and the update, which lets
 * _bindRow serve the two. A write binds its values and goes through _run, which steps the
 * statement to its end, takes the count of changed rows and resets it. read() goes the other way,
 * from the row into the record, and leaves blob bytes to the large objects.
 */
#include "kestrel_sqlite/CSQLiteTableWriter.h"

#include "kestrel_sqlite/CSQLiteSchema.h"
#include "oodb/CDBBlobSegment.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBFieldType.h"
#include "oodb/CDBLargeBlobMap.h"
#include "oodb/CDBResultClone.h"

#include <charconv>
#include <sqlite3.h>

namespace {
// "PK" is the first column of every table, and the first mark of every statement here.
std::string insertText(const CSQLiteTable& table) {
    std::string names;
    std::string marks;
    for (size_t column = 0; column < table.columns().size(); ++column) {
        names += (column == 0 ? "" : ",") + quotedName(table.columns()[column].name);
        marks += (column == 0 ? "?" : ",?") + std::to_string(column + 1);
    }
    return "INSERT INTO " + quotedName(table.name()) + " (" + names + ") VALUES (" + marks + ")";
}

// For the columns PK and NAME this gives SET "NAME"=?2 WHERE "PK"=?1: the key is not assigned, yet
// it keeps mark 1 as in the insert.
std::string updateText(const CSQLiteTable& table) {
    std::string assignments;
    for (size_t column = 1; column < table.columns().size(); ++column)
        assignments += (column == 1 ? "" : ",") + quotedName(table.columns()[column].name) + "=?" +
                       std::to_string(column + 1);
    // A table of the key alone has nothing to update; the statement still tells whether the row is there.
    if (assignments.empty())
        assignments = "\"PK\"=?1";
    return "UPDATE " + quotedName(table.name()) + " SET " + assignments + " WHERE \"PK\"=?1";
}

std::string selectText(const CSQLiteTable& table) {
    std::string names;
    for (size_t column = 0; column < table.columns().size(); ++column)
        names += (column == 0 ? "" : ",") + quotedName(table.columns()[column].name);
    return "SELECT " + names + " FROM " + quotedName(table.name()) + " WHERE \"PK\"=?1";
}

// True only when the whole text is one number that fits 64 bits: "-7" passes, while "", " 5",
// "+5", "12a" and 9223372036854775808 do not.
bool integerOf(const std::string& text, int64_t& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end;
}

// Resets the statement on every way out of a scope, a throw included, so that no row stays open
// and the next call can bind again.
class CReset {
public:
    explicit CReset(CSQLiteStatement& statement) : m_statement(statement) {}
    CReset(const CReset&) = delete;
    CReset& operator=(const CReset&) = delete;
    ~CReset() { m_statement.reset(); }

private:
    CSQLiteStatement& m_statement;
};
} // namespace

// The connection and the table are kept by reference and must outlive the writer.
CSQLiteTableWriter::CSQLiteTableWriter(CSQLiteConnection& connection, const CSQLiteTable& table)
    : m_connection(connection), m_table(table), m_insert(connection.handle(), insertText(table), true),
      m_update(connection.handle(), updateText(table), true),
      m_delete(connection.handle(), "DELETE FROM " + quotedName(table.name()) + " WHERE \"PK\"=?1", true),
      m_select(connection.handle(), selectText(table), true) {
    for (const CSQLiteColumn& column : table.columns())
        m_columnNames.insert(column.name);
}

// insert and update do not call this. _bindRow walks the schema and not the record, so a field
// without a column would be left out without a word; a caller that wants to refuse such a record
// has to ask here first.
const std::string* CSQLiteTableWriter::unknownField(const CDBResultClone& record) const {
    for (const auto& field : record)
        if (m_columnNames.count(field.first) == 0)
            return &field.first;
    return nullptr;
}

void CSQLiteTableWriter::insert(const CDBResultClone& record, int64_t key) {
    _bindRow(m_insert, record, key);
    _run(m_insert);
}

bool CSQLiteTableWriter::update(const CDBResultClone& record, int64_t key) {
    _bindRow(m_update, record, key);
    // SQLite counts the rows that the WHERE clause matched, so writing the values that a row
    // already has still gives true.
    return _run(m_update) != 0;
}

bool CSQLiteTableWriter::remove(int64_t key) {
    m_delete.bind(1, key);
    return _run(m_delete) != 0;
}

bool CSQLiteTableWriter::read(int64_t key, CDBResultClone& record) {
    const CReset reset(m_select);
    m_select.bind(1, key);
    if (!m_select.step())
        return false;
    const std::vector<CSQLiteColumn>& columns = m_table.columns();
    CDBLargeBlobMap* blobs = record.largeObjects();
    for (size_t column = 0; column < columns.size(); ++column) {
        const int at = static_cast<int>(column);
        if (!columns[column].blob) {
            record.set(columns[column].name, m_select.text(at));
            continue;
        }
        // The field keeps the column's default; the bytes live in the large object.
        record.set(columns[column].name, columns[column].defaultValue);
        // Without a large object for the column the bytes are not read at all, and the record
        // holds the default alone.
        if (blobs != nullptr)
            if (CDBLargeBlobPtr blob = blobs->find(columns[column].name); !blob.isNull()) {
                const std::string bytes = m_select.text(at);
                blob->write(bytes.data(), bytes.size());
            }
    }
    record.setHasData(true);
    record.setModified(false);
    return true;
}

void CSQLiteTableWriter::_bindRow(CSQLiteStatement& statement, const CDBResultClone& record, int64_t key) {
    // The key is the caller's argument; a "PK" field in the record is not looked at, as the loop
    // below starts behind it.
    statement.bind(1, key);
    const std::vector<CSQLiteColumn>& columns = m_table.columns();
    const CDBLargeBlobMap* blobs = record.largeObjects();
    // The record's texts and segments stay as they are until the statement is reset.
    for (size_t column = 1; column < columns.size(); ++column) {
        const CSQLiteColumn& declared = columns[column];
        const int mark = static_cast<int>(column) + 1;
        if (declared.blob) {
            CDBLargeBlobPtr blob = blobs != nullptr ? blobs->find(declared.name) : CDBLargeBlobPtr();
            if (blob.isNull()) {
                statement.bindBlobStatic(mark, declared.defaultValue.data(), declared.defaultValue.size());
            } else {
                const CDBBlobSegment& bytes = blob->segment();
                statement.bindBlobStatic(mark, bytes.data(), bytes.length());
            }
            continue;
        }
        const auto field = record.find(declared.name);
        const std::string& value =
            field == record.end() || isTypeToken(field->second) ? declared.defaultValue : field->second;
        int64_t number = 0;
        // An integer column gets a bound number where the text is wholly one. Other text, "12a"
        // for instance, is bound as it stands, and SQLite's column affinity decides how it is
        // stored.
        if (declared.integer && integerOf(value, number))
            statement.bind(mark, number);
        else
            statement.bindStatic(mark, value);
    }
}

int64_t CSQLiteTableWriter::_run(CSQLiteStatement& statement) {
    const CReset reset(statement);
    while (statement.step()) {
    }
    // The count is the connection's, for its last finished insert, update or delete, so it has to
    // be read before anything else runs there. Rows changed by triggers or foreign key actions are
    // not in it.
    return sqlite3_changes64(m_connection.handle());
}
