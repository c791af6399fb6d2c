/*
 * Turns a statement name into a compiled statement and pages through the rows of a select. The
 * constructor takes text and arguments from the default set or, for other names, from the tag
 * spec, fills the placeholders, compiles and checks the marks and result columns. A caller then
 * converts a query's arguments with values() and passes them to run() or runValues(), which bind
 * them by position and read rows through one shared record reader. CSQLiteFastCursor keeps those
 * values between pages and, after each page, either moves the key argument on or counts the rows
 * to pass over.
 */
#include "kestrel_sqlite/CSQLiteNamedStatement.h"

#include "kestrel_sqlite/CSQLiteDefaultStatements.h"
#include "kestrel_sqlite/CSQLiteReadAuthorizer.h"
#include "kestrel_sqlite/CSQLiteRecordReader.h"
#include "kestrel_sqlite/CSQLiteSchema.h"
#include "oodb/CDBCaseConverter.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBException.h"
#include "oodb/CDBFieldType.h"
#include "oodb/CDBQuerySpec.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBTagSpec.h"
#include "standard/CNumberConversion.h"
#include "standard/hlx_text.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <set>

namespace {
const char* kOpen = "CSQLiteNamedStatement::CSQLiteNamedStatement";

// A comma-separated list with the blanks around its entries removed; "NO_KEY_DEFINED" is none.
std::vector<std::string> listOf(const std::string& text) {
    std::vector<std::string> entries;
    hlx::split(text, entries, ',');
    for (std::string& entry : entries) {
        hlx::rtrimSet(entry, " \t");
        hlx::ltrimSet(entry, " \t");
    }
    // Only a lone entry can mean "none", so a statement without arguments is compared with zero
    // marks. The marker among several names stays a name.
    if (entries.size() == 1 && (entries.front() == NO_KEY_DEFINED() || entries.front().empty()))
        entries.clear();
    return entries;
}

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    // The search goes on behind the inserted value, so a value that contains the placeholder is
    // not replaced again and the loop ends.
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// The table's written columns, every one but the key, in the table's order.
std::vector<std::string> writtenColumns(const CSQLiteTable& table) {
    std::vector<std::string> columns;
    for (const CSQLiteColumn& column : table.columns())
        if (column.name != PRIMARY_KEY_NAME())
            columns.push_back(column.name);
    return columns;
}

// Columns a and b with the suffix "=?" give "a=?,b=?"; no columns give an empty text.
std::string joined(const std::vector<std::string>& columns, const std::string& suffix) {
    std::string text;
    for (const std::string& column : columns)
        text += (text.empty() ? "" : ",") + column + suffix;
    return text;
}

// The first "<<WORD>>" of the text, empty when there is none.
std::string placeholderIn(const std::string& text) {
    // A "<<" without a word and a closing ">>" is passed over, so the shift in "1<<2" is no
    // placeholder. In "<<A>>" the end stops at 3 and five characters are returned.
    for (size_t at = text.find("<<"); at != std::string::npos; at = text.find("<<", at + 2)) {
        size_t end = at + 2;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        if (end > at + 2 && text.compare(end, 2, ">>") == 0)
            return text.substr(at, end + 2 - at);
    }
    return std::string();
}

// The field-type tokens of the columns that the schema stores as integers.
const std::set<std::string>& integerTokens() {
    // Built once, at the first call. A token counts as an integer type as soon as one column of
    // one record table stores it so.
    static const std::set<std::string> tokens = [] {
        std::set<std::string> found;
        for (const CSQLiteTable* table : CSQLiteSchema::instance().recordTables())
            for (const CSQLiteColumn& column : table->columns())
                if (column.integer)
                    found.insert(column.token);
        return found;
    }();
    return tokens;
}
} // namespace

CSQLiteNamedStatement::CSQLiteNamedStatement(CSQLiteConnection& connection, const CSQLiteTable& table,
                                             const std::string& name, const CDBTagSpec& spec)
    : m_name(name), m_table(&table) {
    // A known name wins: the spec is not read at all, so a differing text or argument list in it
    // has no effect.
    if (const CSQLiteDefaultStatement* known = CSQLiteDefaultStatements::find(name)) {
        m_argNames = listOf(known->argNames);
        m_argTypes = listOf(known->argTypes);
        _classifyArguments();
        // Without a text there is nothing to compile; m_statement stays null and isSelect()
        // answers false.
        if (known->text.empty())
            return;
        _compile(connection, known->text, true);
        m_keyArgument = known->keyArgument;
        m_keyStep = known->keyStep;
        // The key column can be looked up only now, since the result columns are known after
        // compiling.
        for (int column = 0; m_keyArgument >= 0 && column < m_statement->columns(); ++column)
            if (m_statement->columnName(column) == PRIMARY_KEY_NAME())
                m_keyColumn = column;
        // A select that does not return the key gives no last key to continue from, so its pages
        // fall back to passing over the rows delivered.
        if (m_keyColumn < 0)
            m_keyArgument = -1;
        return;
    }
    m_argNames = listOf(spec.argNames());
    m_argTypes = listOf(spec.argTypes());
    _classifyArguments();
    _compile(connection, spec.statement(), false);
}

// Gives each argument name exactly one kind, since values() reads both lists with the same index.
// A name without a type of its own is bound as text.
void CSQLiteNamedStatement::_classifyArguments() {
    m_argKinds.clear();
    for (size_t index = 0; index < m_argNames.size(); ++index) {
        const std::string type = index < m_argTypes.size() ? m_argTypes[index] : std::string();
        if (integerTokens().count(type) != 0)
            m_argKinds.push_back(EArgKind::integer);
        else if (type == DB_TYPE_DOUBLE() || type == DB_TYPE_FLOAT())
            m_argKinds.push_back(EArgKind::real);
        else
            m_argKinds.push_back(EArgKind::text);
    }
}

CSQLiteNamedStatement::~CSQLiteNamedStatement() = default;

void CSQLiteNamedStatement::_compile(CSQLiteConnection& connection, const std::string& text, bool own) {
    std::string sql = text;
    const std::vector<std::string> written = writtenColumns(*m_table);
    replaceAll(sql, TABLE_PLACEHOLDER(), m_table->name());
    replaceAll(sql, UPPER_TABLE_PLACEHOLDER(), CDBCaseConverter().toUpper(m_table->name()));
    // For written columns a and b, the three field placeholders become "a=?,b=?", "a,b" and "?,?".
    // The marks they bring in count in the check against the argument names below.
    replaceAll(sql, FIELDS_PLACEHOLDER(), joined(written, "=?"));
    replaceAll(sql, FIELD_NAMES_PLACEHOLDER(), joined(written, ""));
    replaceAll(sql, FIELD_VALUES_PLACEHOLDER(), joined(std::vector<std::string>(written.size(), "?"), ""));
    // Looked for before compiling, so that the error names the placeholder instead of a syntax
    // error. The whole text is searched, so such a word inside a quoted literal is refused too.
    if (const std::string left = placeholderIn(sql); !left.empty())
        hlx::raise<CDBException<14>>(
            HLX_SITE(kOpen), HLX_MSG("Statement '%1' uses the unknown placeholder '%2'.").push(m_name).push(left),
            HLX_MSG("No such placeholder."));

    if (own) {
        // Borrowed from the connection, which must outlive this object. Other named statements may
        // use the same compiled statement, so no bindings or position may be relied on between
        // runs.
        m_statement = &connection.statement(sql);
    } else {
        try {
            m_compiled = CSQLiteReadAuthorizer(connection).compile(sql);
            m_statement = m_compiled.get();
        } catch (const CSQLiteError& e) {
            // Only the authorizer's own refusal is translated; any other SQLite error goes on to
            // the caller unchanged.
            if (!CSQLiteReadAuthorizer::isRefusal(e))
                throw;
            hlx::raise<CDBException<14>>(HLX_SITE(kOpen),
                                         HLX_MSG("Statement '%1' is not one statement that only reads.").push(m_name),
                                         hlx::CMessage(e.what()));
        }
    }

    // Values are bound purely by position, so the counts must agree: two names for three marks
    // would leave the last mark unbound. The texts of the default set are checked as well.
    const int marks = m_statement->parameters();
    if (static_cast<size_t>(marks) != m_argNames.size())
        hlx::raise<CDBException<14>>(HLX_SITE(kOpen),
                                     HLX_MSG("Statement '%1' has %2 arguments but %3 marks.")
                                         .push(m_name)
                                         .push(static_cast<int32_t>(m_argNames.size()))
                                         .push(marks),
                                     HLX_MSG("Each argument name takes one mark."));
    // A record holds one value per column: a second column of the name would take the place of the first.
    std::set<std::string> columns;
    for (int column = 0; column < m_statement->columns(); ++column)
        if (!columns.insert(m_statement->columnName(column)).second)
            hlx::raise<CDBException<14>>(HLX_SITE(kOpen),
                                         HLX_MSG("Statement '%1' returns the column '%2' twice.")
                                             .push(m_name)
                                             .push(m_statement->columnName(column)),
                                         HLX_MSG("A record holds each column once."));
}

std::vector<CSQLiteValue> CSQLiteNamedStatement::values(const CDBQuerySpec& query) const {
    const char* where = "CSQLiteNamedStatement::values";
    std::vector<CSQLiteValue> values;
    values.reserve(m_argNames.size());
    const hlx::CStringMap& arguments = query.arguments();
    for (size_t index = 0; index < m_argNames.size(); ++index) {
        const std::string& name = m_argNames[index];
        // The first value of the name, as a string map reads it.
        const auto found = arguments.lower_bound(name);
        // lower_bound stops at the first key not below the name, which may be a different one:
        // asked for "b", a map of "a" and "c" gives "c". The comparison tells this from a match.
        if (found == arguments.end() || arguments.key_comp()(name, found->first))
            hlx::raise<CDBException<14>>(HLX_SITE(where),
                                         HLX_MSG("Argument '%1' of statement '%2' is missing.").push(name).push(m_name),
                                         HLX_MSG("No such argument."));
        const std::string& text = found->second;
        const bool integer = m_argKinds[index] == EArgKind::integer;
        const bool real = m_argKinds[index] == EArgKind::real;
        // A text is taken as it is, even when empty; only numbers can be refused below.
        if (!integer && !real) {
            values.emplace_back(text);
            continue;
        }
        try {
            // Thrown into the handler below, so that an empty text, a malformed number and a
            // non-finite one all end in the same refusal.
            if (text.empty())
                throw hlx::CNumberConversionException();
            if (integer) {
                values.emplace_back(hlx::CNumberConversion::toInt64(text));
            } else {
                const double number = hlx::CNumberConversion::toDouble(text);
                // An infinity or NaN is no usable number here; SQLite would turn a bound NaN into
                // NULL.
                if (!std::isfinite(number))
                    throw hlx::CNumberConversionException();
                values.emplace_back(number);
            }
        } catch (const hlx::CNumberConversionException&) {
            hlx::raise<CDBException<14>>(
                HLX_SITE(where), HLX_MSG("Argument '%1' of statement '%2' is not a number.").push(name).push(m_name),
                HLX_MSG("Its type is a number."));
        }
    }
    return values;
}

// Needs a statement for which isSelect() is true, as the pointer is used without a test, and
// values in the order that values() returns them.
int32_t CSQLiteNamedStatement::run(const std::vector<CSQLiteValue>& values, int64_t skip, int32_t count,
                                   CDBResultList& records, int64_t& lastKey) {
    if (count < 1)
        return 0;
    CSQLiteStatement& statement = *m_statement;
    // Set up before binding, so that it covers the early return and a throw as well as the normal
    // end.
    const CSQLiteStatementReset reset(statement);
    _bind(values);
    // The rows passed over are still stepped through, so later pages cost more. With five rows, a
    // skip of 3 and a count of 4, two records are delivered; a skip of 6 returns 0.
    for (; skip > 0; --skip)
        if (!statement.step())
            return 0;

    CSQLiteRecordReader& reader = _reader();
    int32_t delivered = 0;
    // The count is tested first, so no row is fetched beyond the last one wanted.
    while (delivered < count && statement.step()) {
        CDBResultPtr record = reader.record(statement);
        records.push_back(record);
        // Overwritten for each record, so it ends as the key of the last one. It is left untouched
        // when no row comes or no key column is known.
        if (m_keyColumn >= 0)
            lastKey = statement.integer(m_keyColumn);
        ++delivered;
    }
    return delivered;
}

void CSQLiteNamedStatement::runValues(const std::vector<CSQLiteValue>& values, const std::vector<std::string>& columns,
                                      std::vector<std::vector<std::string>>& rows) {
    CSQLiteStatement& statement = *m_statement;
    const CSQLiteStatementReset reset(statement);
    _bind(values);
    const CSQLiteRecordReader& reader = _reader();
    std::vector<int> picked;
    // The names are resolved once, before the rows. A negative index marks a column that the
    // select does not return.
    for (const std::string& column : columns)
        picked.push_back(reader.columnIndex(column));
    while (statement.step()) {
        // Each row starts with one empty text per requested name, so a column not found keeps its
        // place and the others stay aligned with the names.
        std::vector<std::string>& row = rows.emplace_back(columns.size());
        for (size_t at = 0; at < picked.size(); ++at)
            if (picked[at] >= 0)
                reader.value(statement, static_cast<size_t>(picked[at]), row[at]);
    }
}

void CSQLiteNamedStatement::_bind(const std::vector<CSQLiteValue>& values) {
    CSQLiteStatement& statement = *m_statement;
    for (size_t index = 0; index < values.size(); ++index) {
        // SQLite numbers its marks from 1, so the value at index 0 goes to mark 1.
        const int mark = static_cast<int>(index) + 1;
        if (const auto* integer = std::get_if<int64_t>(&values[index]))
            statement.bind(mark, *integer);
        else if (const auto* real = std::get_if<double>(&values[index]))
            statement.bindReal(mark, *real);
        else
            statement.bind(mark, std::get<std::string>(values[index]));
    }
}

CSQLiteRecordReader& CSQLiteNamedStatement::_reader() {
    if (!m_reader)
        m_reader = std::make_unique<CSQLiteRecordReader>(*m_table, *m_statement);
    return *m_reader;
}

void CSQLiteFastCursor::page(int32_t count, CDBResultList& records) {
    if (count < 1 || m_ended)
        return;
    int64_t lastKey = 0;
    const int32_t delivered = m_statement->run(m_values, m_delivered, count, records, lastKey);
    // An empty page changes nothing, so a later call runs the same query again and can deliver
    // rows added since.
    if (delivered == 0)
        return;
    const int argument = m_statement->keyArgument();
    if (argument < 0) {
        // Grows only for selects that do not continue by key: after two pages of 10 the next run
        // passes over 20 rows. For the others it stays 0 and the changed argument does the work.
        m_delivered += delivered;
        return;
    }
    const int step = m_statement->keyStep();
    // Tested before the addition below, which would overflow a signed integer at the limit. No key
    // can lie beyond it, so the cursor is finished.
    if ((step > 0 && lastKey == std::numeric_limits<int64_t>::max()) ||
        (step < 0 && lastKey == std::numeric_limits<int64_t>::min())) {
        m_ended = true;
        return;
    }
    // With a step of 1, a page that ends at key 40 makes the next one start at 41. This is reached
    // only after a run that succeeded, so a throw leaves the old start in place.
    m_values[static_cast<size_t>(argument)] = lastKey + step;
}
