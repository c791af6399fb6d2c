/*
 * Opens database files that are good, altered, damaged or contested, and pins down what open
 * returns, what it reports and what it leaves on disk. A typical test makes a file with the
 * plug-in, alters it over a plain CSQLiteConnection that bypasses the facade, opens it again and
 * takes the failure text from host. Facades are closed or destroyed before files are compared,
 * since SQLite may write its log back and remove it when the last connection closes. A refused
 * open returns false, whereas reads and writes on a facade already open throw.
 */
#include "sqlite_test_host.h"

#include "extended/CExceptionFacade.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultPtr.h"

#include <filesystem>
#include <sqlite3.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using sqlite_test::CHost;
using sqlite_test::SQLitePlugin;
using sqlite_test::exists;
using sqlite_test::modeOf;

namespace {
class Open : public SQLitePlugin {
protected:
    // A database made by the plug-in, then changed behind its back, and left as one file without a
    // write-ahead log, so that its bytes are all there is to compare: in WAL mode, as the plug-in
    // leaves it, or in rollback mode.
    void makeDatabase(const std::string& change, const std::string& mode = "DELETE") {
        // Closing the facade first leaves raw as the only connection. SQLite can't leave WAL mode
        // while another connection is open, and only the last one to close removes the log.
        opened()->close();
        CSQLiteConnection raw(database());
        // The text may hold several statements separated by semicolons, as
        // GeneratorsBelowTheirTablesLargestKeyAreRaised passes.
        if (!change.empty())
            raw.execute(change);
        // WAL mode is recorded in the file itself, so the next open meets it. Switching to DELETE
        // folds the log back into the file at once; with WAL that happens when raw closes at the
        // end of this method.
        raw.execute("PRAGMA journal_mode = " + mode);
    }
    // The logged exception chains, one line each, for a failure's message.
    std::string chainsText() {
        std::string text;
        for (const std::vector<std::string>& chain : host.log.chains())
            for (const std::string& line : chain)
                text += line + "\n";
        return text;
    }
    std::vector<std::string> folderEntries() const {
        // The iterator gives names in no fixed order and they aren't sorted here, so the result
        // suits comparison with a list of at most one name, as the callers do.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

// Returns the contents of the file at this path, not a name, for comparing files byte for byte.
std::string fileNamed(const std::string& path) {
    return hlx::test::readFile(path);
}

// Every row of the file's generators and schema version, as another program reads them.
std::string bookkeepingRows(const std::string& path) {
    CSQLiteConnection raw(path);
    // One text column serves both tables: a generator comes out as tftp_policy=1, the schema
    // version as 22. There's no ORDER BY, so the result is for comparing two reads of the same
    // database, not for relying on a certain order.
    CSQLiteStatement rows(raw.handle(), "SELECT TABLE_NAME || '=' || LAST_KEY FROM SCHEMA_GENERATORS UNION ALL "
                                        "SELECT NUMBER FROM SCHEMA_VERSION");
    std::string text;
    while (rows.step())
        text += rows.text(0) + "\n";
    return text;
}
} // namespace

TEST_F(Open, ANewFileIsPrivateWithItsJournalsAndHoldsTheSchema) {
    sqlite_test::facade_t db = facade();
    ASSERT_TRUE(db->open("", temp.path(), 23, true)) << host.takeFailure();
    // 0600 lets the owner alone read and write. The log and shared-memory files exist while the
    // facade is open, and the modes are read before raw opens, so these are the files the facade
    // made.
    EXPECT_EQ(modeOf(database()), 0600);
    EXPECT_EQ(modeOf(database() + "-wal"), 0600);
    EXPECT_EQ(modeOf(database() + "-shm"), 0600);

    CSQLiteConnection raw(database());
    EXPECT_EQ(raw.integer("SELECT \"NUMBER\" FROM \"SCHEMA_VERSION\""), 23);
    EXPECT_EQ(raw.integer("SELECT count(*) FROM \"SCHEMA_VERSION\""), 1);
    // user_version holds the layout number, which the newer layout case of
    // RefusalsLeaveTheFileAsItWas raises to 2.
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 1);
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.integer("SELECT count(*) FROM \"SCHEMA_GENERATORS\""), 29);
    // The 31 tables are the 29 that have a generator plus SCHEMA_GENERATORS and SCHEMA_VERSION.
    EXPECT_EQ(raw.integer("SELECT count(*) FROM sqlite_schema WHERE type = 'table'"), 31);
    EXPECT_TRUE(host.log.chains().empty());
}

TEST_F(Open, AnExistingDatabaseReopensWithAndWithoutTheFlag) {
    makeDatabase("");
    for (bool flag : {true, false}) {
        sqlite_test::facade_t db = facade();
        // The name gets .db added and a slash at the folder's end is accepted, so this finds the
        // file that makeDatabase left. Without the flag it succeeds only because that file exists.
        EXPECT_TRUE(db->open("kestrel", temp.path() + "/", 23, flag)) << host.takeFailure();
        EXPECT_EQ(db->generatorValue("tftp_policy"), 0);
        db->close();
        // A second close does nothing.
        db->close();
    }
}

TEST_F(Open, AnEmptyNameOpensKestrelDb) {
    sqlite_test::facade_t db = facade();
    ASSERT_TRUE(db->open("", temp.path(), 23, true));
    EXPECT_TRUE(exists(temp.file("kestrel.db")));
    db->close();
    // A facade that has been closed can be opened again under another name.
    ASSERT_TRUE(db->open("policies", temp.path(), 23, true));
    EXPECT_TRUE(exists(temp.file("policies.db")));
}

// Each refusal: false, the text on the thread's exception stack and in the log, the file untouched,
// and no log file made beside one in WAL mode.
TEST_F(Open, RefusalsLeaveTheFileAsItWas) {
    // The change is run on a good database and version is what open is then asked for. The text is
    // just the beginning of the expected failure, without the reason in parentheses that follows;
    // it's a std::string because the path goes into it at run time.
    struct CCase {
        const char* what;
        const char* change;
        int32_t version;
        std::string text;
    };
    const std::string file = database();
    const std::vector<CCase> cases = {
        {"stored version 22", "UPDATE \"SCHEMA_VERSION\" SET \"NUMBER\" = 22", 23,
         "The database '" + file + "' has schema version 22, but version 23 was asked for."},
        {"asked version 24", "", 24, "This database plug-in has no schema version 24."},
        {"newer layout", "PRAGMA user_version = 2", 23,
         "The database '" + file + "' was written by a newer kestrel_sqlite (layout 2, this one knows 1)."},
        {"missing column", "ALTER TABLE \"tftp_policy\" DROP COLUMN \"DATA\"", 23,
         "The database '" + file + "' lacks column 'DATA' of table 'tftp_policy'."},
        {"missing table", "DROP TABLE \"hlx_role_links\"", 23,
         "The database '" + file + "' lacks column 'PK' of table 'hlx_role_links'."},
        {"missing version table", "DROP TABLE \"SCHEMA_VERSION\"", 23,
         "The database '" + file + "' lacks column 'NUMBER' of table 'SCHEMA_VERSION'."},
    };
    for (const CCase& c : cases) {
        for (const char* mode : {"DELETE", "WAL"}) {
            SCOPED_TRACE(std::string(c.what) + ", journal mode " + mode);
            // Each round starts from an empty folder. Otherwise makeDatabase would first have to
            // open the file that the round before had altered, and be refused.
            std::filesystem::remove_all(temp.path());
            std::filesystem::create_directory(temp.path());
            makeDatabase(c.change, mode);
            ASSERT_EQ(folderEntries(), std::vector<std::string>{"kestrel.db"});
            const std::string before = fileNamed(file);
            // Emptied so that the size check below counts the chain of this one open and none from
            // earlier rounds.
            host.log.clear();

            sqlite_test::facade_t db = facade();
            EXPECT_FALSE(db->open("", temp.path(), c.version, true));
            // The exception is examined in place before takeFailure removes it from the stack, and
            // the size is asserted first so that outer() has something to refer to.
            ASSERT_EQ(host.exceptionFacade()->size(), 1u);
            EXPECT_NE(dynamic_cast<CDBException<14>*>(&host.exceptionFacade()->outer()), nullptr);
            EXPECT_EQ(host.exceptionFacade()->outer().module(), "kestrel_sqlite");
            const std::string failure = host.takeFailure();
            // rfind with position 0 can match only at the very start, which makes this a prefix
            // test.
            EXPECT_EQ(failure.rfind(c.text, 0), 0u) << failure;
            ASSERT_EQ(host.log.chains().size(), 1u);
            EXPECT_EQ(host.log.chains()[0][0], failure);
            // Destroying the facade first makes anything its closing would write or remove part of
            // the comparison.
            db.reset();
            // Comparing inside EXPECT_TRUE keeps a failure readable; EXPECT_EQ would print both
            // files in full.
            EXPECT_TRUE(fileNamed(file) == before) << "the file changed";
            EXPECT_EQ(folderEntries(), std::vector<std::string>{"kestrel.db"});
        }
    }
}

TEST_F(Open, ARefusedFileKeepsItsWriteAheadLog) {
    opened()->close();
    {
        CSQLiteConnection raw(database());
        // Normally the last connection to close copies the log into the database and deletes it.
        // With this setting version 22 stays in the -wal file alone while the main file still says
        // 23, so the refusal below shows that the facade takes the log into account.
        sqlite3_db_config(raw.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        raw.execute("UPDATE \"SCHEMA_VERSION\" SET \"NUMBER\" = 22");
    }
    const std::string file = fileNamed(database());
    const std::string log = fileNamed(database() + "-wal");
    // With an empty log the last comparison would pass without showing that anything was kept.
    ASSERT_FALSE(log.empty());
    sqlite_test::facade_t db = facade();
    EXPECT_FALSE(db->open("", temp.path(), 23, true));
    EXPECT_NE(host.takeFailure().find("has schema version 22"), std::string::npos);
    db.reset();
    EXPECT_EQ(fileNamed(database()), file);
    EXPECT_EQ(fileNamed(database() + "-wal"), log);
}

// A copy of another schema version restored into the file while a facade has it open: the facade's
// next read and write are refused with the reason, and write nothing into the file; once a copy of
// this version is restored, both work again.
TEST_F(Open, AFileRestoredToAnotherSchemaVersionWhileOpenIsRefusedUntilAGoodCopyComesBack) {
    sqlite_test::facade_t db = opened();
    // Moves the generator to 1 before the copies are made, so both carry that value.
    std::unique_ptr<CDBResultPtr> first(db->newRecord(false, "tftp_policy", 0));
    const std::string good = temp.file("good.db");
    const std::string other = temp.file("other.db");
    {
        CSQLiteConnection raw(database());
        raw.execute("VACUUM INTO " + quotedText(good) + "; VACUUM INTO " + quotedText(other));
        // The temporary connection closes at the end of this statement, so other.db is complete
        // with version 22 before it's restored.
        CSQLiteConnection(other).execute("UPDATE \"SCHEMA_VERSION\" SET \"NUMBER\" = 22");
    }
    // SQLITE_DONE is SQLite's result for a backup that has copied every page.
    ASSERT_EQ(sqlite_test::restoreCopy(database(), other), SQLITE_DONE);
    const std::string rows = bookkeepingRows(database());
    const std::string refusal = "The database '" + database() +
                                "' has schema version 22, but version 23 was asked for. (The schema versions differ.)";
    // The second turn shows that the refusal neither wears off nor changes. No endRead is called,
    // since beginRead throws.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(sqlite_test::thrownText([&] { db->beginRead(); }), refusal);
        EXPECT_EQ(sqlite_test::thrownText([&] { db->newRecord(false, "tftp_policy", 0); }), refusal);
        EXPECT_EQ(sqlite_test::thrownText([&] { db->setAccess("tftp_policy", 0, false); }), refusal);
    }
    EXPECT_EQ(bookkeepingRows(database()), rows);

    ASSERT_EQ(sqlite_test::restoreCopy(database(), good), SQLITE_DONE);
    db->beginRead();
    db->endRead();
    std::unique_ptr<CDBResultPtr> second(db->newRecord(false, "tftp_policy", 0));
    // Key 2 follows the 1 stored in the good copy, so the refused newRecord calls used up no key.
    EXPECT_EQ((*second)->get("PK"), "2");
}

TEST_F(Open, AFileThatIsNoDatabaseIsRefusedAndKept) {
    const std::string garbage(8192, 'x');
    temp.write("kestrel.db", garbage);
    sqlite_test::facade_t db = facade();
    EXPECT_FALSE(db->open("", temp.path(), 23, true));
    // SQLite's text appears twice: once inside the facade's message and again in parentheses as
    // the reason behind it.
    EXPECT_EQ(host.takeFailure(), "Cannot open the database '" + database() +
                                      "': file is not a database (file is not a database)");
    db.reset();
    EXPECT_EQ(fileNamed(database()), garbage);
}

// A file of 0 bytes, what a failed copy leaves, is refused with the flag too, never taken for a new
// database; so is a file cut short, by SQLite. Each is left as it is, with nothing beside it.
TEST_F(Open, AnEmptyOrCutShortFileIsRefusedAndKept) {
    makeDatabase("");
    const std::string whole = fileNamed(database());
    const std::string empty = "the database file '" + database() +
                              "' is empty: remove it to start a new one, or restore a copy";
    const std::string malformed = "database disk image is malformed";
    // 50 bytes is less than SQLite's 100-byte file header, while half the file keeps the header
    // and lacks later pages. The empty file needs a refusal of the facade's own, because SQLite by
    // itself takes 0 bytes for a new database.
    const std::vector<std::pair<size_t, std::string>> cases = {
        {0, empty}, {50, malformed}, {whole.size() / 2, malformed}};
    for (const auto& [size, reason] : cases) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        temp.write("kestrel.db", whole.substr(0, size));
        sqlite_test::facade_t db = facade();
        EXPECT_FALSE(db->open("", temp.path(), 23, true));
        EXPECT_EQ(host.takeFailure(), "Cannot open the database '" + database() + "': " + reason + " (" + reason + ")");
        db.reset();
        EXPECT_TRUE(fileNamed(database()) == whole.substr(0, size)) << "the file changed";
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"kestrel.db"});
    }
}

TEST_F(Open, WithoutTheFlagAMissingFileIsNotMade) {
    sqlite_test::facade_t db = facade();
    EXPECT_FALSE(db->open("", temp.path(), 23, false));
    EXPECT_EQ(host.takeFailure(), "Cannot open the database '" + database() +
                                      "': unable to open database file (unable to open database file)");
    EXPECT_TRUE(folderEntries().empty());
    // The facade stays usable: a later open with the flag succeeds.
    EXPECT_TRUE(db->open("", temp.path(), 23, true));
}

TEST_F(Open, ANameMustBeAFileName) {
    // Covers names with a separator and the two directory entries that are no files; nothing may
    // be created in the folder for them.
    for (const char* name : {"../x", "a/b", ".", ".."}) {
        SCOPED_TRACE(name);
        sqlite_test::facade_t db = facade();
        EXPECT_FALSE(db->open(name, temp.path(), 23, true));
        EXPECT_EQ(host.takeFailure(),
                  std::string("The database name '") + name + "' is not a file name. (The name is not a file name.)");
    }
    EXPECT_TRUE(folderEntries().empty());
}

TEST_F(Open, TwoFacadesOpeningOneNewFileMakeOneSchema) {
    for (int round = 0; round < 10; ++round) {
        // A fresh folder makes both threads race to create a missing file in each round, not just
        // in the first.
        const std::string folder = temp.mkdir("round" + std::to_string(round));
        sqlite_test::facade_t first = facade();
        sqlite_test::facade_t second = facade();
        // Each thread writes an element of its own and both are read after the joins, so no lock
        // is needed. The array hides the fixture's opened() inside this loop.
        bool opened[2] = {false, false};
        std::thread a([&] { opened[0] = first->open("", folder, 23, true); });
        std::thread b([&] { opened[1] = second->open("", folder, 23, true); });
        a.join();
        b.join();
        // The opens ran on other threads, and the exception stack belongs to a thread, so the
        // reasons come from the shared log.
        EXPECT_TRUE(opened[0]) << chainsText();
        EXPECT_TRUE(opened[1]) << chainsText();
        first.reset();
        second.reset();
        CSQLiteConnection raw(folder + "/kestrel.db");
        // A second row here would mean that both facades had filled in the schema.
        EXPECT_EQ(raw.integer("SELECT count(*) FROM \"SCHEMA_VERSION\""), 1);
        EXPECT_EQ(raw.integer("SELECT count(*) FROM \"SCHEMA_GENERATORS\""), 29);
        EXPECT_EQ(raw.integer("SELECT count(*) FROM sqlite_schema WHERE type = 'table'"), 31);
    }
    EXPECT_TRUE(host.log.chains().empty());
}

TEST_F(Open, GeneratorsBelowTheirTablesLargestKeyAreRaised) {
    // Sets up three states: tftp_policy has key 40 but a generator at 3, hlx_sample has key 7 and
    // no generator row, and hlx_roles has a generator at 90 and is given no rows.
    makeDatabase("INSERT INTO \"tftp_policy\" (\"PK\") VALUES (40);"
                 "UPDATE \"SCHEMA_GENERATORS\" SET \"LAST_KEY\" = 3 WHERE \"TABLE_NAME\" = 'tftp_policy';"
                 "INSERT INTO \"hlx_sample\" (\"PK\") VALUES (7);"
                 "DELETE FROM \"SCHEMA_GENERATORS\" WHERE \"TABLE_NAME\" = 'hlx_sample';"
                 "UPDATE \"SCHEMA_GENERATORS\" SET \"LAST_KEY\" = 90 WHERE \"TABLE_NAME\" = 'hlx_roles';");
    sqlite_test::facade_t db = opened();
    EXPECT_EQ(db->generatorValue("tftp_policy"), 40);
    EXPECT_EQ(db->generatorValue("hlx_sample"), 7);
    // A generator above its table's keys stays where it is.
    EXPECT_EQ(db->generatorValue("hlx_roles"), 90);
    std::unique_ptr<CDBResultPtr> policy(db->newRecord(false, "tftp_policy", 0));
    EXPECT_EQ((*policy)->get("PK"), "41");
    std::unique_ptr<CDBResultPtr> sample(db->newRecord(false, "hlx_sample", 0));
    EXPECT_EQ((*sample)->get("PK"), "8");
    CSQLiteConnection raw(database());
    // Read over a second connection, the row deleted above is back and holds the key just issued.
    EXPECT_EQ(raw.integer("SELECT \"LAST_KEY\" FROM \"SCHEMA_GENERATORS\" WHERE \"TABLE_NAME\" = 'hlx_sample'"), 8);
}
