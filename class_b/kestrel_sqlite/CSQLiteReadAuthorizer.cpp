/*
 * Compiles foreign SQL under an SQLite authorizer that lives exactly as long as this object.
 * SQLite calls _authorize for each action while it parses; the first denial leaves its reason in
 * m_refused, and compile() turns the failed compile into an error with that reason. What the
 * callback cannot judge, such as a second statement or one without rows, compile() checks
 * afterwards on the compiled statement.
 */
#include "kestrel_sqlite/CSQLiteReadAuthorizer.h"

#include "oodb/CDBCaseConverter.h"

#include <algorithm>
#include <iterator>
#include <sqlite3.h>
#include <utility>

namespace {
// SQLite passes null for names that an action does not have, and a std::string must not be built
// from null.
std::string text(const char* value) {
    return value != nullptr ? value : "";
}

// SQLite's core functions that compute a value from their arguments alone, sorted. Functions of a
// later SQLite stand here too: an older one does not know them and fails to compile the call.
const char* const kPlainFunctions[] = {
    "abs", "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "avg", "ceil", "ceiling", "char",
    "coalesce", "concat", "concat_ws", "cos", "cosh", "count", "cume_dist", "current_date", "current_time",
    "current_timestamp", "date", "datetime", "degrees", "dense_rank", "exp", "first_value", "floor", "format",
    "glob", "group_concat", "hex", "ifnull", "iif", "instr", "julianday", "lag", "last_value", "lead", "length",
    "like", "likelihood", "likely", "ln", "log", "log10", "log2", "lower", "ltrim", "max", "min", "mod",
    "nth_value", "ntile", "nullif", "octet_length", "percent_rank", "pi", "pow", "power", "printf", "quote",
    "radians", "random", "rank", "replace", "round", "row_number", "rtrim", "sign", "sin", "sinh", "soundex",
    "sqrt", "strftime", "string_agg", "substr", "substring", "sum", "tan", "tanh", "time", "timediff", "total",
    "trim", "trunc", "typeof", "unhex", "unicode", "unixepoch", "unlikely", "upper"};

// Why the action is refused, as the reason a caller shows.
std::string refusalOf(int action, const char* first) {
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // Statements that change the schema write to SQLite's own table first.
        if (text(first).rfind("sqlite_", 0) == 0)
            return "It changes the schema.";
        return "It writes to the table '" + text(first) + "'.";
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return "It attaches or detaches a database.";
    case SQLITE_PRAGMA:
        return "It runs the pragma '" + text(first) + "'.";
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return "It begins or ends a transaction.";
    default:
        return "It does more than read.";
    }
}
} // namespace

CSQLiteReadAuthorizer::CSQLiteReadAuthorizer(CSQLiteConnection& connection, column_rule_t columnRule)
    : m_connection(connection), m_columnRule(std::move(columnRule)) {
    // SQLite keeps one authorizer per connection and now holds this object's address, so a second
    // authorizer on the same connection would replace this one.
    sqlite3_set_authorizer(m_connection.handle(), &CSQLiteReadAuthorizer::_authorize, this);
}

CSQLiteReadAuthorizer::~CSQLiteReadAuthorizer() {
    // Without this, the connection's next compile would call back into a destroyed object; the
    // connection must therefore outlive the authorizer.
    sqlite3_set_authorizer(m_connection.handle(), nullptr, nullptr);
}

std::unique_ptr<CSQLiteStatement> CSQLiteReadAuthorizer::compile(const std::string& sql) {
    // Both describe one compile only. A reason left from an earlier text would otherwise be given
    // for an unrelated syntax error.
    m_refused.clear();
    m_refusedFunction.clear();
    size_t used = 0;
    std::unique_ptr<CSQLiteStatement> statement;
    try {
        statement = std::make_unique<CSQLiteStatement>(m_connection.handle(), sql, true, &used);
    } catch (const CSQLiteError&) {
        // SQLite's own text for a denial does not say what was denied, so a recorded reason takes
        // its place. With none recorded, the failure is SQLite's own and passes on unchanged.
        if (!m_refused.empty())
            _refuse(m_refused);
        throw;
    }

    // What follows the statement may be blanks, comments and semicolons, nothing that compiles.
    const std::string rest = sql.substr(used);
    // After "SELECT 1; " only blanks are left and nothing is compiled. After "SELECT 1; -- end"
    // the compile succeeds with a null statement, which is accepted; after "SELECT 1; SELECT 2" it
    // yields a statement, which is refused.
    if (rest.find_first_not_of(" \t\r\n;") != std::string::npos) {
        sqlite3_stmt* next = nullptr;
        const int rc = sqlite3_prepare_v2(m_connection.handle(), rest.data(), static_cast<int>(rest.size()), &next,
                                          nullptr);
        // Finalized before the check, since the refusal throws; finalizing null does nothing.
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || next != nullptr)
            _refuse("The text holds more than one statement.");
    }
    if (!statement->readOnly())
        _refuse("It writes to the database.");
    if (statement->columns() == 0)
        _refuse("It returns no rows.");
    // Reached only by a statement that passed every check, so refused and failed texts are not
    // counted.
    m_connection.countOutsideCompile();
    return statement;
}

bool CSQLiteReadAuthorizer::isRefusal(const CSQLiteError& e) {
    // The low byte of an extended SQLite code is its primary code: 279 (SQLITE_AUTH_USER) & 0xff
    // is 23, SQLITE_AUTH.
    return (e.code() & 0xff) == SQLITE_AUTH;
}

bool CSQLiteReadAuthorizer::isPlainFunction(const std::string& name) {
    // The binary search relies on the table being in byte order and lower case. A name added out
    // of order may not be found, and its calls would then be refused.
    return std::binary_search(std::begin(kPlainFunctions), std::end(kPlainFunctions), CDBCaseConverter().toLower(name),
                              [](const std::string& a, const std::string& b) { return a < b; });
}

// The meaning of the two names depends on the action: a function's name comes in second, while a
// read has the table in first and the column in second.
int CSQLiteReadAuthorizer::_authorize(void* self, int action, const char* first, const char* second, const char*,
                                      const char*) {
    auto* authorizer = static_cast<CSQLiteReadAuthorizer*>(self);
    // Nothing may leave this function into SQLite; whatever fails refuses.
    try {
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            if (isPlainFunction(text(second)))
                return SQLITE_OK;
            // Only the first refusal is kept, and the function's name is set along with it, so
            // refusedFunction() stays empty when something else was refused first.
            if (authorizer->m_refused.empty()) {
                authorizer->m_refused = "It calls the function '" + text(second) + "'.";
                authorizer->m_refusedFunction = text(second);
            }
            return SQLITE_DENY;
        case SQLITE_READ:
            // Without a rule every column may be read. For a query that takes no column value,
            // such as SELECT count(*) FROM t, SQLite passes an empty column name, so a rule must
            // expect one.
            if (!authorizer->m_columnRule || authorizer->m_columnRule(text(first), text(second)))
                return SQLITE_OK;
            if (authorizer->m_refused.empty())
                authorizer->m_refused = "It reads the column '" + text(first) + "." + text(second) + "'.";
            return SQLITE_DENY;
        default:
            // Actions are allowed by list, so one that a later SQLite adds ends here and is
            // refused.
            if (authorizer->m_refused.empty())
                authorizer->m_refused = refusalOf(action, first);
            return SQLITE_DENY;
        }
    } catch (...) {
        // The reason may be missing here, when storing it is what failed; compile() then passes on
        // SQLite's own authorization error.
        return SQLITE_DENY;
    }
}

void CSQLiteReadAuthorizer::_refuse(const std::string& why) const {
    throw CSQLiteError(SQLITE_AUTH, why);
}
