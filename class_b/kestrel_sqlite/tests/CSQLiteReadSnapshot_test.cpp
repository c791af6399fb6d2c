// Read snapshots of a facade, and a database file that is moved away under an open facade.
#include "kestrel_sqlite/CSQLiteConnection.h"
#include "sqlite_write_test.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using sqlite_test::change;
using sqlite_test::record_t;
using sqlite_test::thrownText;
using sqlite_test::Writes;

namespace {

class ReadSnapshots : public Writes {
protected:
    // Whether the facade reads the stored row of the key now.
    bool reads(const std::string& key) {
        record_t view = stored(*db, "tftp_policy", key);
        const bool found = db->refreshRecord(*view, 5);
        host.takeFailure();
        return found;
    }
    // A checkpoint of another connection that must fold the whole write-ahead log back: no reader
    // may hold an older state of the file.
    bool checkpointsWhole() {
        CSQLiteConnection other(database());
        CSQLiteStatement checkpoint(other.handle(), "PRAGMA wal_checkpoint(TRUNCATE)");
        return checkpoint.step() && checkpoint.integer(0) == 0;
    }
    // The texts of the failures logged, one chain each.
    std::vector<std::string> loggedFailures() {
        std::vector<std::string> texts;
        for (const auto& chain : host.log.chains())
            for (const std::string& text : chain)
                texts.push_back(text);
        return texts;
    }
};

} // namespace

TEST_F(ReadSnapshots, ReadsOfOneSnapshotSeeOneMomentAndItsEndHoldsNothing) {
    const std::string kept = (*inserted(*db, {{"NAME", "kept"}}))->get("PK");
    const std::string gone = (*inserted(*db, {{"NAME", "gone"}}))->get("PK");
    db->beginRead();
    EXPECT_TRUE(reads(gone));
    CSQLiteConnection(database()).execute("DELETE FROM tftp_policy WHERE PK = " + gone);
    // A nested snapshot reads in the outer one, and its end ends nothing.
    db->beginRead();
    EXPECT_TRUE(reads(gone));
    db->endRead();
    EXPECT_TRUE(reads(gone));
    EXPECT_TRUE(reads(kept));
    db->endRead();
    EXPECT_FALSE(reads(gone));
    EXPECT_TRUE(reads(kept));
    EXPECT_TRUE(checkpointsWhole());
    // An end without a begin does nothing.
    db->endRead();
    EXPECT_TRUE(reads(kept));
}

TEST_F(ReadSnapshots, NothingIsWrittenInsideASnapshot) {
    inserted(*db, {{"NAME", "first"}});
    db->beginRead();
    const std::string refused = thrownText([&] { record_t record(db->newRecord(false, "tftp_policy", 0)); });
    EXPECT_NE(refused.find("attempt to write a readonly database"), std::string::npos) << refused;
    db->endRead();
    EXPECT_EQ(count(), 1);
    // The facade writes again once the snapshot has ended.
    inserted(*db, {{"NAME", "second"}});
    EXPECT_EQ(count(), 2);
}

// A connection's snapshot refuses its kept writes and its scripts, and leaves its kept statements
// compiled: a page begins and ends one, and compiling every statement again per page made listings slow.
TEST_F(ReadSnapshots, ASnapshotRefusesWritesAndKeepsTheStatementsCompiled) {
    inserted(*db, {{"NAME", "first"}});
    CSQLiteConnection connection(database());
    CSQLiteStatement& read = connection.statement("SELECT count(*) FROM tftp_policy");
    CSQLiteStatement& write = connection.statement("UPDATE tftp_policy SET DESCRIPTION = 'changed'");
    for (int page = 0; page < 3; ++page) {
        connection.beginRead();
        EXPECT_TRUE(read.step());
        EXPECT_EQ(read.integer(0), 1);
        read.reset();
        EXPECT_THROW(write.step(), CSQLiteError);
        EXPECT_THROW(connection.execute("DELETE FROM tftp_policy"), CSQLiteError);
        connection.endRead();
    }
    EXPECT_EQ(read.recompiled(), 0);
    EXPECT_EQ(write.recompiled(), 0);
    EXPECT_FALSE(write.step());
    write.reset();
    EXPECT_EQ(connection.text("SELECT DESCRIPTION FROM tftp_policy"), "changed");
}

// Inside the write transaction a snapshot reads what the transaction wrote, and its end leaves the
// transaction open; the write transaction begun inside a snapshot goes on past it.
TEST_F(ReadSnapshots, TheWriteTransactionIsTheSnapshotOfTheReadsInsideIt) {
    db->setAccess("tftp_policy", 0, false);
    const std::string inside = (*inserted(*db, {{"NAME", "inside"}}))->get("PK");
    db->beginRead();
    EXPECT_TRUE(reads(inside));
    db->endRead();
    EXPECT_EQ(count(), 0);
    db->setAccessMode("tftp_policy", 2);
    EXPECT_EQ(count(), 1);

    db->beginRead();
    db->setAccess("tftp_policy", 0, false);
    inserted(*db, {{"NAME", "begun inside"}});
    db->endRead();
    EXPECT_EQ(count(), 1);
    db->setAccessMode("tftp_policy", 2);
    EXPECT_EQ(count(), 2);
}

// A database folder removed, or replaced by another (a restored copy), while a facade has its file
// open: its next write transaction and its next snapshot are refused, logged, and nothing reaches
// either file.
TEST_F(ReadSnapshots, AFileMovedAwayFromItsPathIsNeitherWrittenNorRead) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // Moves the folder away; what is at its path then, if anything, is a copy of it.
        std::function<void(const std::string& folder)> move;
    };
    const std::vector<Case> cases{
        {"removed", [](const std::string& folder) { fs::rename(folder, folder + ".old"); }},
        {"replaced",
         [](const std::string& folder) {
             fs::create_directory(folder + ".copy");
             CSQLiteConnection(folder + "/kestrel.db").execute("VACUUM INTO '" + folder + ".copy/kestrel.db'");
             fs::rename(folder, folder + ".old");
             fs::rename(folder + ".copy", folder);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = temp.mkdir(c.name);
        const std::string file = folder + "/kestrel.db";
        const std::string moved =
            "Cannot use the database '" + file + "'. (The database file was moved or removed while the service ran.)";
        db = facade();
        ASSERT_TRUE(db->open("", folder, 23, true)) << host.takeFailure();
        inserted(*db, {{"NAME", "before"}});
        EXPECT_FALSE(db->fileMoved());
        host.log.clear();
        c.move(folder);

        EXPECT_EQ(thrownText([&] { db->setAccess("tftp_policy", 0, false); }), moved);
        EXPECT_TRUE(db->fileMoved());
        EXPECT_EQ(thrownText([&] { db->beginRead(); }), moved);
        // A key for a record outside the write transaction is a write of its own.
        EXPECT_EQ(thrownText([&] { record_t record(db->newRecord(false, "tftp_policy", 0)); }), moved);
        EXPECT_EQ(loggedFailures(), (std::vector<std::string>{moved, moved, moved}));
        db->close();
        const auto rows = [](const std::string& path) {
            return CSQLiteConnection(path).integer("SELECT count(*) FROM tftp_policy");
        };
        EXPECT_EQ(rows(folder + ".old/kestrel.db"), 1);
        if (fs::exists(file)) {
            EXPECT_EQ(rows(file), 1);
        }
    }
}
