#pragma once

#include "kestrel_sqlite/CSQLiteConnection.h"

#include <functional>
#include <memory>
#include <string>

// Compiles SQL that comes from outside the plug-in into statements that can only read. While it
// lives, the connection's authorizer allows selects, reading tables and columns, recursive queries
// and the plain functions that only compute on their arguments (text, number, date, aggregate and
// window functions), and refuses everything else: writes, schema changes, ATTACH, PRAGMA,
// transactions, and functions that read or change the connection's state, load code or make large
// values from nothing (fts3_tokenizer, load_extension, sqlite_*, changes, zeroblob, randomblob). A
// column rule may refuse further columns by name. Statements compiled under it keep their text, so a
// later recompilation by SQLite cannot make them do more.
class CSQLiteReadAuthorizer {
public:
    // Whether the statement may read the column of the table.
    using column_rule_t = std::function<bool(const std::string& table, const std::string& column)>;

    explicit CSQLiteReadAuthorizer(CSQLiteConnection& connection, column_rule_t columnRule = nullptr);
    CSQLiteReadAuthorizer(const CSQLiteReadAuthorizer&) = delete;
    CSQLiteReadAuthorizer& operator=(const CSQLiteReadAuthorizer&) = delete;
    ~CSQLiteReadAuthorizer();

    // The text as one statement that reads and returns rows. SQLite's own failures throw CSQLiteError
    // with its code and text; a text that is refused throws CSQLiteError with SQLITE_AUTH and a text
    // that says why (isRefusal).
    std::unique_ptr<CSQLiteStatement> compile(const std::string& sql);

    static bool isRefusal(const CSQLiteError& e);
    // Whether SQL from outside may call the function, by its name in any letter case.
    static bool isPlainFunction(const std::string& name);
    // The function whose call the last compile refused, empty when it refused none.
    const std::string& refusedFunction() const { return m_refusedFunction; }

private:
    static int _authorize(void* self, int action, const char* first, const char* second, const char* database,
                          const char* trigger);
    [[noreturn]] void _refuse(const std::string& why) const;

    CSQLiteConnection& m_connection;
    column_rule_t m_columnRule;
    // What the authorizer refused while compiling, empty when nothing.
    std::string m_refused;
    std::string m_refusedFunction;
};
