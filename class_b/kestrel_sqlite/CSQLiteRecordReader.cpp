/*
 * Turns the current row of a statement into a record. The constructor compares the result's
 * columns with the table's prototype once and picks one of three ways to fill records, which
 * record() then uses for each row: in place over a full clone, appended in key order to a bare
 * one, or by name lookup. The statement passed later must have the same columns in the same order
 * as the one given to the constructor.
 */
#include "kestrel_sqlite/CSQLiteRecordReader.h"

#include "kestrel_sqlite/CSQLiteConnection.h"
#include "kestrel_sqlite/CSQLiteRecord.h"
#include "kestrel_sqlite/CSQLiteSchema.h"
#include "oodb/CDBLargeBlobMap.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultPrototype.h"
#include "standard/CStringMap.h"

#include <algorithm>
#include <set>
#include <string>

CSQLiteRecordReader::CSQLiteRecordReader(const CSQLiteTable& table, const CSQLiteStatement& statement)
    : m_table(table) {
    for (int column = 0; column < statement.columns(); ++column) {
        std::string name = statement.columnName(column);
        // Only blob columns keep their schema entry, a pointer into the table, which must outlive
        // the reader. Other columns, computed ones included, hold null and are read as text.
        const CSQLiteColumn* known = m_table.column(name);
        m_columns.push_back({std::move(name), known != nullptr && known->blob ? known : nullptr});
    }
    const CDBResultPrototype* prototype = m_table.prototype();
    if (prototype == nullptr)
        return;
    // Equal counts, with each column found in the prototype and none twice, mean that columns and
    // fields pair up one to one.
    if (prototype->size() != m_columns.size() || !_takesColumnsInPlace()) {
        _sortColumns();
        return;
    }
    for (const auto& [name, value] : *prototype) {
        size_t column = 0;
        // Two names are the same field when neither sorts before the other. The loop needs no
        // bound, since the check above proved a match. For fields A, B, C and result columns C, A,
        // B, m_order becomes 1, 2, 0.
        while (prototype->key_comp()(m_columns[column].name, name) ||
               prototype->key_comp()(name, m_columns[column].name))
            ++column;
        m_order.push_back(column);
    }
    m_inPlace = true;
}

void CSQLiteRecordReader::_fill(CDBResultClone& record, std::string& field, size_t column,
                                const CSQLiteStatement& statement) const {
    const int at = static_cast<int>(column);
    const CResultColumn& result = m_columns[column];
    if (result.blob == nullptr) {
        statement.text(at, field);
        return;
    }
    // A blob's field holds only the column's default value; the bytes go to the record's large
    // object of that name, and are not read when it has none.
    field = result.blob->defaultValue;
    if (CDBLargeBlobMap* blobs = record.largeObjects())
        if (CDBLargeBlobPtr blob = blobs->find(result.name); !blob.isNull()) {
            const std::string bytes = statement.text(at);
            blob->write(bytes.data(), bytes.size());
        }
}

bool CSQLiteRecordReader::_takesColumnsInPlace() const {
    const CDBResultPrototype* prototype = m_table.prototype();
    std::set<std::string, hlx::less_string> seen(prototype->key_comp());
    for (const CResultColumn& column : m_columns)
        if (prototype->count(column.name) != 1 || !seen.insert(column.name).second)
            return false;
    return true;
}

void CSQLiteRecordReader::_sortColumns() {
    // The order of a record's own map, which compares with letter case.
    const hlx::less_string order(true);
    for (size_t column = 0; column < m_columns.size(); ++column)
        m_order.push_back(column);
    std::sort(m_order.begin(), m_order.end(),
              [&](size_t a, size_t b) { return order(m_columns[a].name, m_columns[b].name); });
    // After sorting, a neighbour that is not strictly greater is a duplicate name. Appending would
    // then fail to give one field per column, so the order is dropped and record() looks fields up
    // by name.
    for (size_t at = 1; at < m_order.size(); ++at)
        if (!order(m_columns[m_order[at - 1]].name, m_columns[m_order[at]].name)) {
            m_order.clear();
            return;
        }
    m_sorted = true;
}

// Compares with letter case and returns the first match, or -1 when the result has no such column.
int CSQLiteRecordReader::columnIndex(const std::string& name) const {
    for (size_t column = 0; column < m_columns.size(); ++column)
        if (m_columns[column].name == name)
            return static_cast<int>(column);
    return -1;
}

// Gives a blob column's default value rather than its bytes, as the field of a record would hold.
void CSQLiteRecordReader::value(const CSQLiteStatement& statement, size_t column, std::string& out) const {
    const CResultColumn& result = m_columns[column];
    if (result.blob == nullptr)
        statement.text(static_cast<int>(column), out);
    else
        out = result.blob->defaultValue;
}

CDBResultPtr CSQLiteRecordReader::record(const CSQLiteStatement& statement) const {
    // The cast needs the table's prototype to be a CSQLitePrototype.
    if (m_sorted) {
        CDBResultPtr record(static_cast<CSQLitePrototype*>(m_table.prototype())->newBareClone());
        for (const size_t column : m_order) {
            // The columns come in ascending key order, so the end is the right hint each time and
            // no insertion has to search the map.
            std::string& field = record->emplace_hint(record->end(), m_columns[column].name, std::string())->second;
            _fill(*record, field, column, statement);
        }
        record->setHasData(true);
        record->setModified(false);
        return record;
    }
    CDBResultPtr record(m_table.prototype()->newClone(0));
    // A clone holds the prototype's fields in the prototype's order, unless making it added one.
    if (m_inPlace && record->size() == m_order.size()) {
        // Walks the fields and m_order in step: the n-th field takes its value from column
        // m_order[n].
        size_t field = 0;
        for (auto& [name, value] : *record)
            _fill(*record, value, m_order[field++], statement);
    } else {
        // Drops the prototype's fields, so that the record holds just the result's columns. A
        // clone that only gained fields keeps them.
        if (!m_inPlace)
            record->clear();
        // With a column name that occurs twice, the later column overwrites the field.
        for (size_t column = 0; column < m_columns.size(); ++column)
            _fill(*record, (*record)[m_columns[column].name], column, statement);
    }
    // Set after the fields, so that the record ends as loaded and unmodified whatever filling it
    // did to the flags.
    record->setHasData(true);
    record->setModified(false);
    return record;
}
