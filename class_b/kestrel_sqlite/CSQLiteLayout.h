#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CSQLiteConnection;

// How a database file comes to hold this plug-in's layout. A file that its open made gets the
// compiled-in schema in one BEGIN IMMEDIATE, so that two connections opening it at once make one
// schema; a file that was there already and holds no table (of 0 bytes, say) is refused, since it is
// what a failed copy leaves, never a database to start anew. A file with a layout is checked before
// anything is written to it: its layout revision (PRAGMA user_version), its schema version, and every
// table and column of the compiled-in schema. A file of an older revision is upgraded in one
// transaction, step by step, after a copy of it has been saved beside it. Refusals throw
// CDBException<14> and leave the file as it was, but for the empty file's, which is a CSQLiteError as
// a file that cannot be opened gives; SQLite's failures throw CSQLiteError.
class CSQLiteLayout {
public:
    // The upgrade steps: the first takes a file of revision 1 to revision 2, and so on. Every change of
    // schema.sql adds one, and the revision this plug-in writes is one more than their number.
    static const std::vector<std::string>& upgradeSteps();

    // The file is the database's path, which names the copies saved before upgrades.
    CSQLiteLayout(CSQLiteConnection& connection, const std::string& file,
                  const std::vector<std::string>& steps = upgradeSteps());

    // Made: the file was made by this open, empty, for the layout.
    void prepare(int32_t schemaVersion, bool made);
    // The checks of prepare alone, in the connection's open transaction, for a file whose layout
    // changed while it was open (a copy restored into it by another program): nothing is made or
    // upgraded, and a file of an older revision is refused too.
    void check(int32_t schemaVersion);

    int32_t revision() const { return static_cast<int32_t>(m_steps.size()) + 1; }
    // The copy saved by the last upgrade; empty when none was needed.
    const std::string& savedCopy() const { return m_savedCopy; }

private:
    // False when another connection made the layout first.
    bool _create();
    [[noreturn]] void _refuseEmpty();
    // The checks before the schema version's: the layout is not newer, the version table is whole.
    // The revision found.
    int64_t _checkRevision(std::map<std::string, std::set<std::string>>& present);
    void _checkVersion(int32_t schemaVersion);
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
