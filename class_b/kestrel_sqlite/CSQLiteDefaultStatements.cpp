/*
 * Builds the default statements once, by joining the declared templates with the selects parsed
 * out of statements.sql, and answers lookups by name from the result. The first lookup triggers
 * the build, which parses the text, gives each template its select, rejects leftover selects and
 * last sets how key selects continue. Malformed text or an unknown name makes that lookup throw
 * CSQLiteError.
 */
#include "kestrel_sqlite/CSQLiteDefaultStatements.h"

#include "kestrel_sqlite/CSQLiteConnection.h"
#include "oodb/CDBConstants.h"

#include <sqlite3.h>
#include <sstream>

namespace {
bool isStatementName(const std::string& text) {
    return !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string::npos;
}

// The entries of statements.sql: a line "-- NAME", then the statement up to the line that ends with ";".
std::map<std::string, std::string> selectsOf(const std::string& text) {
    std::map<std::string, std::string> selects;
    std::istringstream lines(text);
    std::string line;
    std::string name;
    std::string statement;
    while (std::getline(lines, line)) {
        if (name.empty()) {
            // Outside an entry other lines are skipped, so "-- Note" or a name with a digit starts
            // none.
            if (line.rfind("-- ", 0) == 0 && isStatementName(line.substr(3)))
                name = line.substr(3);
            continue;
        }
        // The lines become one, so a "--" comment inside a statement would swallow the rest of it.
        statement += (statement.empty() ? "" : " ") + line;
        if (!statement.empty() && statement.back() == ';') {
            statement.pop_back();
            if (!selects.emplace(name, statement).second)
                throw CSQLiteError(SQLITE_INTERNAL, "statements.sql holds " + name + " twice");
            name.clear();
            statement.clear();
        }
    }
    if (!name.empty())
        throw CSQLiteError(SQLITE_INTERNAL, "the statement " + name + " of statements.sql has no end");
    return selects;
}
} // namespace

const CSQLiteDefaultStatement* CSQLiteDefaultStatements::find(const std::string& name) {
    const auto& statements = _instance().m_statements;
    const auto it = statements.find(name);
    return it == statements.end() ? nullptr : &it->second;
}

const CSQLiteDefaultStatements& CSQLiteDefaultStatements::_instance() {
    // If the constructor throws, the next call builds again; once built, the map stays unchanged,
    // so pointers from find remain valid.
    static const CSQLiteDefaultStatements statements;
    return statements;
}

CSQLiteDefaultStatements::CSQLiteDefaultStatements() {
    std::map<std::string, std::string> selects = selectsOf(statementsText());
    for (const CDBStatementTemplate& known : DEFAULT_STATEMENT_TEMPLATES()) {
        CSQLiteDefaultStatement statement;
        statement.name = known.name;
        statement.argNames = known.keys;
        statement.argTypes = known.types;
        // A template without a select keeps an empty text. Erasing the matched ones leaves only
        // unknown names for the check below.
        if (const auto it = selects.find(known.name); it != selects.end()) {
            statement.text = it->second;
            selects.erase(it);
        }
        m_statements.emplace(known.name, statement);
    }
    if (!selects.empty())
        throw CSQLiteError(SQLITE_INTERNAL, "statements.sql holds " + selects.begin()->first +
                                                ", which is not a default statement");

    // Where the next page of a key statement starts, by its condition in statements.sql.
    const auto continuesByKey = [this](const std::string& name, int argument, int step) {
        // at() throws std::out_of_range for a name the templates lack.
        CSQLiteDefaultStatement& statement = m_statements.at(name);
        statement.keyArgument = argument;
        statement.keyStep = step;
    };
    // After key 41, PK > ? takes 41, an ascending range restarts at 42 and a descending one ends
    // at 40.
    continuesByKey(FAST_SELECT_PK_GT(), 0, 0);         // PK > ?
    continuesByKey(FAST_SELECT_PK_LT(), 0, 0);         // PK < ?
    continuesByKey(FAST_SELECT_FWD_PK_RANGE(), 0, 1);  // PK >= ? AND PK <= ? ascending
    continuesByKey(SELECT_PK_RANGE(), 0, 1);           // the same
    continuesByKey(SELECT_FOR_CURSOR(), 0, 1);         // the same
    continuesByKey(FAST_SELECT_BWD_PK_RANGE(), 1, -1); // PK >= ? AND PK <= ? descending
}
