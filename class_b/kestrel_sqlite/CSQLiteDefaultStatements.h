#pragma once

#include <map>
#include <string>

// The text of statements.sql, compiled in.
const char* statementsText();

// One statement of every table's default set, as this plug-in runs it.
struct CSQLiteDefaultStatement {
    std::string name;
    // The SQLite text of a select, <<TABLE>> standing for the table; empty for a write or generator
    // statement, whose work the facade does itself.
    std::string text;
    // The argument names and their types, as the default set declares them.
    std::string argNames;
    std::string argTypes;
    // A select whose next pages continue after the last key delivered: the argument that then takes
    // that key, and what is added to it. -1 for a select whose next pages pass over the rows delivered.
    int keyArgument = -1;
    int keyStep = 0;
};

// The 22 names of the default statement set, recognised whatever text arrives with them; the selects
// run as statements.sql writes them. Built on first use, read-only afterwards.
class CSQLiteDefaultStatements {
public:
    // Null for a name outside the default set.
    static const CSQLiteDefaultStatement* find(const std::string& name);

private:
    CSQLiteDefaultStatements();
    static const CSQLiteDefaultStatements& _instance();

    std::map<std::string, CSQLiteDefaultStatement> m_statements;
};
