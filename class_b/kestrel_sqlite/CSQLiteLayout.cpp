/*
 * Brings a database file to the layout that the schema and the upgrade steps describe, or refuses
 * it. Preparing a file either makes the schema in an empty one or checks the revision, then the
 * schema version, upgrades an older revision, and checks the columns last. The check for an
 * already open file follows the same order but writes nothing. Creating and upgrading both open
 * their transaction first and then read the file's state again, because another connection may
 * have acted since the first look.
 */
#include "kestrel_sqlite/CSQLiteLayout.h"

#include "kestrel_sqlite/CSQLiteConnection.h"
#include "kestrel_sqlite/CSQLiteSchema.h"
#include "oodb/CDBCaseConverter.h"
#include "oodb/CDBException.h"

#include <set>
#include <sqlite3.h>
#include <unistd.h>

namespace {
// A copy that a failed upgrade left is never overwritten.
constexpr int kCopyNames = 100;
} // namespace

// The list is empty, so revision() is 1 and no file can be both at least 1 and below it: with
// these steps prepare never upgrades.
const std::vector<std::string>& CSQLiteLayout::upgradeSteps() {
    static const std::vector<std::string> steps;
    return steps;
}

CSQLiteLayout::CSQLiteLayout(CSQLiteConnection& connection, const std::string& file,
                             const std::vector<std::string>& steps)
    : m_connection(connection), m_file(file), m_steps(steps) {}

void CSQLiteLayout::prepare(int32_t schemaVersion, bool made) {
    // Reads only, until a check has passed: a refused file stays as it was.
    if (m_connection.integer("SELECT count(*) FROM sqlite_schema") == 0) {
        if (!made)
            _refuseEmpty();
        // When another connection made the schema first, its layout goes through the same checks
        // as one that was there before.
        if (_create())
            return;
    }
    std::map<std::string, std::set<std::string>> present;
    const int64_t found = _checkRevision(present);
    _checkVersion(schemaVersion);
    // Revision 0 is no layout of this plug-in's: such a file is only checked.
    if (found >= 1 && found < revision()) {
        _upgrade();
        // The map read before the upgrade no longer describes the file, whichever connection
        // upgraded it.
        present = _presentColumns();
    }
    _checkColumns(present, false);
}

void CSQLiteLayout::check(int32_t schemaVersion) {
    if (m_connection.integer("SELECT count(*) FROM sqlite_schema") == 0)
        _refuseEmpty();
    std::map<std::string, std::set<std::string>> present;
    const int64_t found = _checkRevision(present);
    _checkVersion(schemaVersion);
    // Revision 0 is not taken for an older layout here either: it goes on to the column check.
    if (found >= 1 && found < revision())
        hlx::raise<CDBException<14>>(
            HLX_SITE("CSQLiteLayout::check"),
            HLX_MSG("The database '%1' has layout %2 of an earlier kestrel_sqlite, which only a start upgrades "
                    "(this one writes %3).")
                .push(m_file)
                .push(found)
                .push(revision()),
            HLX_MSG("The layout is older."));
    _checkColumns(present, false);
}

void CSQLiteLayout::_refuseEmpty() {
    throw CSQLiteError(SQLITE_CANTOPEN,
                       "the database file '" + m_file + "' is empty: remove it to start a new one, or restore a copy");
}

int64_t CSQLiteLayout::_checkRevision(std::map<std::string, std::set<std::string>>& present) {
    const int64_t found = m_connection.integer("PRAGMA user_version");
    if (found > revision())
        hlx::raise<CDBException<14>>(
            HLX_SITE("CSQLiteLayout::prepare"),
            HLX_MSG("The database '%1' was written by a newer kestrel_sqlite (layout %2, this one knows %3).")
                .push(m_file)
                .push(found)
                .push(revision()),
            HLX_MSG("The layout is newer."));
    present = _presentColumns();
    // Only the version table is checked yet, since _checkVersion reads from it next and a missing
    // one should give the layout's own refusal, not an SQLite error. The other tables wait until
    // after the upgrade, as an older file may lack columns that a step adds.
    _checkColumns(present, true);
    return found;
}

void CSQLiteLayout::_checkVersion(int32_t schemaVersion) {
    const int64_t stored = m_connection.integer("SELECT \"NUMBER\" FROM " + quotedName(CSQLiteSchema::versionTable()));
    if (stored != schemaVersion)
        hlx::raise<CDBException<14>>(
            HLX_SITE("CSQLiteLayout::prepare"),
            HLX_MSG("The database '%1' has schema version %2, but version %3 was asked for.")
                .push(m_file)
                .push(stored)
                .push(schemaVersion),
            HLX_MSG("The schema versions differ."));
}

bool CSQLiteLayout::_create() {
    CSQLiteTransaction transaction(m_connection);
    // Counted again inside the transaction, as the caller's count was made before it held the
    // lock.
    if (m_connection.integer("SELECT count(*) FROM sqlite_schema") != 0)
        return false;
    // schema.sql is the layout of the newest revision.
    m_connection.execute(schemaText());
    // Set in the schema's own transaction, so no file is left with the tables but without their
    // revision.
    m_connection.execute("PRAGMA user_version = " + std::to_string(revision()));
    transaction.commit();
    return true;
}

std::map<std::string, std::set<std::string>> CSQLiteLayout::_presentColumns() {
    std::map<std::string, std::set<std::string>> present;
    CSQLiteStatement columns(m_connection.handle(), "SELECT m.name, c.name FROM sqlite_schema m, "
                                                    "pragma_table_info(m.name) c WHERE m.type = 'table'");
    // SQLite finds a table by its name in any letter case.
    while (columns.step())
        present[CDBCaseConverter().toLower(columns.text(0))].insert(columns.text(1));
    return present;
}

// A missing table counts as one with no columns, so the refusal names its first column. Table
// names are compared in lower case, column names exactly as spelled. Tables and columns that the
// schema does not know are ignored.
void CSQLiteLayout::_checkColumns(const std::map<std::string, std::set<std::string>>& present, bool versionOnly) {
    static const std::set<std::string> none;
    for (const CSQLiteTable& table : CSQLiteSchema::instance().tables()) {
        if (versionOnly && table.name() != CSQLiteSchema::versionTable())
            continue;
        const auto found = present.find(CDBCaseConverter().toLower(table.name()));
        const std::set<std::string>& columns = found != present.end() ? found->second : none;
        for (const CSQLiteColumn& column : table.columns())
            if (columns.count(column.name) == 0)
                hlx::raise<CDBException<14>>(HLX_SITE("CSQLiteLayout::prepare"),
                                             HLX_MSG("The database '%1' lacks column '%2' of table '%3'.")
                                                 .push(m_file)
                                                 .push(column.name)
                                                 .push(table.name()),
                                             HLX_MSG("The layout is incomplete."));
    }
}

void CSQLiteLayout::_upgrade() {
    CSQLiteTransaction transaction(m_connection);
    // Another connection may have upgraded the file meanwhile.
    const int64_t found = m_connection.integer("PRAGMA user_version");
    if (found < 1 || found >= revision())
        return;
    // Saved before the first step and under the write lock, so the copy holds just what the steps
    // start from.
    _saveCopy(static_cast<int32_t>(found));
    // Step 0 takes revision 1 to 2, so the index is the revision less one: with three steps, a
    // file of revision 2 runs steps 1 and 2 and ends at revision 4.
    for (size_t step = static_cast<size_t>(found) - 1; step < m_steps.size(); ++step)
        m_connection.execute(m_steps[step]);
    m_connection.execute("PRAGMA user_version = " + std::to_string(revision()));
    transaction.commit();
}

void CSQLiteLayout::_saveCopy(int32_t revision) {
    const std::string base = m_file + ".rev" + std::to_string(revision) + ".bak";
    std::string name = base;
    // For revision 2 the names end in .rev2.bak, then .rev2.bak.1 and so on to .rev2.bak.99: 100
    // names are tried before the throw.
    for (int n = 1; !createPrivateFile(name); ++n) {
        if (n == kCopyNames)
            throw CSQLiteError(SQLITE_CANTOPEN, "no free name for a copy beside the database");
        name = base + "." + std::to_string(n);
    }
    try {
        // VACUUM INTO runs in no transaction, so a second connection reads the file, which nobody can
        // change while this one holds the write lock; it writes the empty private file made above.
        CSQLiteConnection(m_file).execute("VACUUM INTO " + quotedText(name));
    } catch (...) {
        ::unlink(name.c_str());
        // Passed on through _upgrade before a step has run, so a file that cannot be copied is not
        // upgraded.
        throw;
    }
    // Set only once the copy is complete, and kept even if a later step throws.
    m_savedCopy = name;
}
