#pragma once

#include "kestrel_sqlite/CSQLiteConnection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class CDBQuerySpec;
class CDBResultList;
class CDBTagSpec;
class CSQLiteRecordReader;
class CSQLiteTable;

// A value for one mark of a statement.
using CSQLiteValue = std::variant<int64_t, double, std::string>;

// One statement opened by name for a table on one facade. A name of the default set is known by its
// name whatever text arrives: its selects run as statements.sql writes them, its writes and generator
// statements are only accepted, since the facade does their work itself. Any other name is a select
// from outside the plug-in: its text, with the placeholders filled, must compile under the read-only
// authorizer as one statement with one mark per argument name.
class CSQLiteNamedStatement {
public:
    // A refusal throws CDBException<14>; a text that SQLite does not compile throws CSQLiteError.
    CSQLiteNamedStatement(CSQLiteConnection& connection, const CSQLiteTable& table, const std::string& name,
                          const CDBTagSpec& spec);
    CSQLiteNamedStatement(const CSQLiteNamedStatement&) = delete;
    CSQLiteNamedStatement& operator=(const CSQLiteNamedStatement&) = delete;
    ~CSQLiteNamedStatement();

    const std::string& name() const { return m_name; }
    bool isSelect() const { return m_statement != nullptr; }
    // For a select whose next pages continue after the last key delivered: the value that takes that
    // key, and what is added to it; -1 for a select whose next pages pass over the rows delivered.
    int keyArgument() const { return m_keyArgument; }
    int keyStep() const { return m_keyStep; }

    // The query's arguments in the order of the argument names, typed by their types: integers for the
    // types that the schema stores as integers, reals for doubles and floats, texts for the rest. A
    // missing argument, or one that is not a number where a number is declared, throws
    // CDBException<14>; "NO_VALUE_FOUND" is never taken for a value.
    std::vector<CSQLiteValue> values(const CDBQuerySpec& query) const;
    // Runs the select with the values, passes over its first rows and appends up to count records of
    // the table, loaded and unmodified, one field per result column; returns how many. The key is that
    // of the last record appended, when the statement continues by key.
    int32_t run(const std::vector<CSQLiteValue>& values, int64_t skip, int32_t count, CDBResultList& records,
                int64_t& lastKey);
    // Runs the select with the values and appends to rows, for each of its rows, the texts of the named
    // result columns as its records would hold them (empty for a name it does not return).
    void runValues(const std::vector<CSQLiteValue>& values, const std::vector<std::string>& columns,
                   std::vector<std::vector<std::string>>& rows);

private:
    void _classifyArguments();
    void _bind(const std::vector<CSQLiteValue>& values);
    CSQLiteRecordReader& _reader();
    // The plug-in's own texts of the default set compile once per connection, however many names
    // and tables share them; a text from outside compiles under the read-only authorizer.
    void _compile(CSQLiteConnection& connection, const std::string& text, bool own);

    std::string m_name;
    const CSQLiteTable* m_table;
    // Null for a statement that is not run as a select; the connection's own for a text of the
    // default set, else m_compiled.
    CSQLiteStatement* m_statement = nullptr;
    std::unique_ptr<CSQLiteStatement> m_compiled;
    std::vector<std::string> m_argNames;
    std::vector<std::string> m_argTypes;
    // How each argument is bound, from its type.
    enum class EArgKind { text, integer, real };
    std::vector<EArgKind> m_argKinds;
    int m_keyArgument = -1;
    int m_keyStep = 0;
    // The result column that holds the key.
    int m_keyColumn = -1;
    // Made at the first run: the statement's columns and the table's prototype never change.
    std::unique_ptr<CSQLiteRecordReader> m_reader;
};

// The last fast select of a table on a facade, which its next pages continue: a select that continues
// by key runs again from the key after the last one delivered, so a table pages at the cost of one
// pass; any other runs again with the same values and passes over the rows delivered.
class CSQLiteFastCursor {
public:
    CSQLiteFastCursor(CSQLiteNamedStatement& statement, std::vector<CSQLiteValue> values)
        : m_statement(&statement), m_values(std::move(values)) {}

    // Appends the next rows, at most count, none for a count below 1. On failure the cursor stays where
    // it was.
    void page(int32_t count, CDBResultList& records);

private:
    CSQLiteNamedStatement* m_statement;
    std::vector<CSQLiteValue> m_values;
    int64_t m_delivered = 0;
    // The last key delivered was the largest (or smallest) there is.
    bool m_ended = false;
};
