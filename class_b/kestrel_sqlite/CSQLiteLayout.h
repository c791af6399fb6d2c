#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CSQLiteConnection;

// How a database file comes to hold this plug-in's layout. A new or empty file gets the compiled-in
// schema in one BEGIN IMMEDIATE, so that two connections opening it at once make one schema. A file
// with a layout is checked before anything is written to it: its layout revision (PRAGMA
// user_version), its schema version, and every table and column of the compiled-in schema. A file
// of an older revision is upgraded in one transaction, step by step, after a copy of it has been
// saved beside it. Refusals throw CDBException<14> and leave the file as it was; SQLite's failures
// throw CSQLiteError.
class CSQLiteLayout {
public:
    // The upgrade steps: the first takes a file of revision 1 to revision 2, and so on. Every change of
    // schema.sql adds one, and the revision this plug-in writes is one more than their number.
    static const std::vector<std::string>& upgradeSteps();

    // The file is the database's path, which names the copies saved before upgrades.
    CSQLiteLayout(CSQLiteConnection& connection, const std::string& file,
                  const std::vector<std::string>& steps = upgradeSteps());

    void prepare(int32_t schemaVersion);

    int32_t revision() const { return static_cast<int32_t>(m_steps.size()) + 1; }
    // The copy saved by the last upgrade; empty when none was needed.
    const std::string& savedCopy() const { return m_savedCopy; }

private:
    // False when another connection made the layout first.
    bool _create();
    // The columns of every table of the file, read by one statement over the schema.
    std::map<std::string, std::set<std::string>> _presentColumns();
    void _checkColumns(const std::map<std::string, std::set<std::string>>& present, bool versionOnly);
    void _upgrade();
    void _saveCopy(int32_t revision);

    CSQLiteConnection& m_connection;
    std::string m_file;
    std::vector<std::string> m_steps;
    std::string m_savedCopy;
};
