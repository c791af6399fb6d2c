/*
 * Drives a database file from one layout revision to the next and checks what is left on disk when
 * that works, fails or is refused. The fixture writes a file of revision 1 with one row, and a
 * test opens it again through a layout given extra upgrade steps. Calling prepare upgrades the
 * file and saves a copy of it first, while check compares revisions and throws. Results are read
 * back through user_version, the column list and the saved copy, so they come from the files as
 * well as from the layout object.
 */
#include "kestrel_sqlite/CSQLiteConnection.h"
#include "kestrel_sqlite/CSQLiteLayout.h"
#include "kestrel_sqlite/CSQLiteSchema.h"
#include "sqlite_test_host.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using sqlite_test::modeOf;
using sqlite_test::thrownText;

// Upgrades, driven with steps of a layout that this plug-in does not know yet.
namespace {
// One step takes a file from revision 1 to 2, so a layout given this list has revision 2 as its
// target. The default lets the NOT NULL column be added to a table that already holds a row.
const std::vector<std::string> kNextRevision = {
    "ALTER TABLE \"tftp_policy\" ADD COLUMN \"EXTRA\" TEXT STRING NOT NULL DEFAULT ''"};

bool hasColumn(CSQLiteConnection& connection, const std::string& table, const std::string& column) {
    CSQLiteStatement names(connection.handle(), "SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2");
    names.bind(1, table);
    names.bind(2, column);
    return names.step() && names.integer(0) == 1;
}

class Layout : public ::testing::Test {
protected:
    // A file of revision 1, with one policy.
    Layout() : file(temp.file("kestrel.db")) {
        createPrivateFile(file);
        CSQLiteConnection connection(file);
        // The true says that this open made the file, so the tables are created. With false a file
        // without tables is refused, as the last test shows.
        CSQLiteLayout(connection, file).prepare(CSQLiteSchema::kVersion, true);
        connection.execute("INSERT INTO \"tftp_policy\" (\"PK\", \"NAME\") VALUES (1, 'kept')");
    }

    // Must stay declared before file: members are initialised in this order, and the path is built
    // from the folder.
    hlx::test::CTempDir temp;
    std::string file;
};
} // namespace

TEST_F(Layout, ThisPluginWritesRevisionOne) {
    CSQLiteConnection connection(file);
    EXPECT_EQ(CSQLiteLayout(connection, file).revision(), 1);
    EXPECT_EQ(connection.integer("PRAGMA user_version"), 1);
    EXPECT_EQ(CSQLiteSchema::instance().recordTables().size(), 29u);
}

TEST_F(Layout, AnOlderFileIsUpgradedAfterAPrivateCopyIsSaved) {
    CSQLiteConnection connection(file);
    CSQLiteLayout layout(connection, file, kNextRevision);
    // This is the revision that the steps lead to, not that of the file, which is still at 1 here.
    ASSERT_EQ(layout.revision(), 2);
    layout.prepare(CSQLiteSchema::kVersion, false);
    EXPECT_EQ(connection.integer("PRAGMA user_version"), 2);
    EXPECT_TRUE(hasColumn(connection, "tftp_policy", "EXTRA"));
    EXPECT_EQ(connection.text("SELECT \"NAME\" FROM \"tftp_policy\""), "kept");

    ASSERT_EQ(layout.savedCopy(), file + ".rev1.bak");
    EXPECT_EQ(modeOf(layout.savedCopy()), 0600);
    CSQLiteConnection copy(layout.savedCopy());
    EXPECT_EQ(copy.integer("PRAGMA user_version"), 1);
    EXPECT_FALSE(hasColumn(copy, "tftp_policy", "EXTRA"));
    EXPECT_EQ(copy.text("SELECT \"NAME\" FROM \"tftp_policy\""), "kept");

    // Upgraded once: a second open saves nothing.
    CSQLiteLayout again(connection, file, kNextRevision);
    // The file is now at 2, the target of this layout, so no step is left to run and no copy is
    // needed.
    again.prepare(CSQLiteSchema::kVersion, false);
    EXPECT_EQ(again.savedCopy(), "");
}

TEST_F(Layout, AFailedStepLeavesTheFileAtItsRevisionAndTheCopyInPlace) {
    // Takes the name that the copy would get, so the copy has to go to the next one, ending in
    // .bak.1.
    temp.write("kestrel.db.rev1.bak", "an earlier copy");
    CSQLiteConnection connection(file);
    // The first step works by itself and the second names a table that does not exist. That EXTRA
    // is absent afterwards therefore shows that the steps are undone together, not just the one
    // that failed.
    const std::vector<std::string> broken = {kNextRevision[0], "ALTER TABLE \"nosuch\" ADD COLUMN \"X\" TEXT"};
    CSQLiteLayout layout(connection, file, broken);
    EXPECT_THROW(layout.prepare(CSQLiteSchema::kVersion, false), CSQLiteError);
    EXPECT_EQ(connection.integer("PRAGMA user_version"), 1);
    EXPECT_FALSE(hasColumn(connection, "tftp_policy", "EXTRA"));
    EXPECT_FALSE(connection.inTransaction());
    // An earlier copy is never overwritten.
    EXPECT_EQ(hlx::test::readFile(file + ".rev1.bak"), "an earlier copy");
    CSQLiteConnection copy(file + ".rev1.bak.1");
    EXPECT_EQ(copy.integer("PRAGMA user_version"), 1);
}

// The check of a file whose layout changed while it was open makes and upgrades nothing: a file of an
// older revision is refused as it is, and so is a file without tables, which prepare too makes only
// when its open made the file.
TEST_F(Layout, TheCheckOfAChangedFileRefusesAnOlderOrEmptyOneAndWritesNothing) {
    {
        CSQLiteConnection connection(file);
        CSQLiteLayout layout(connection, file, kNextRevision);
        EXPECT_EQ(thrownText<CDBException<14>>([&] { layout.check(CSQLiteSchema::kVersion); }),
                  "The database '" + file +
                      "' has layout 1 of an earlier kestrel_sqlite, which only a start upgrades (this one writes 2). "
                      "(The layout is older.)");
        EXPECT_EQ(connection.integer("PRAGMA user_version"), 1);
        EXPECT_FALSE(hasColumn(connection, "tftp_policy", "EXTRA"));
        EXPECT_EQ(layout.savedCopy(), "");
        // The same file passes when the layout has no further steps, since both are then at
        // revision 1.
        CSQLiteLayout(connection, file).check(CSQLiteSchema::kVersion);
    }
    const std::string empty = temp.write("empty.db", "");
    CSQLiteConnection connection(empty);
    const std::string refusal = "the database file '" + empty + "' is empty: remove it to start a new one, or restore a copy";
    for (const bool checked : {false, true}) {
        try {
            if (checked)
                CSQLiteLayout(connection, empty).check(CSQLiteSchema::kVersion);
            else
                CSQLiteLayout(connection, empty).prepare(CSQLiteSchema::kVersion, false);
            // Records the failure without throwing, so the handler below does not swallow it.
            ADD_FAILURE() << "an empty file passed";
        } catch (const CSQLiteError& e) {
            EXPECT_EQ(e.what(), refusal);
        }
    }
    EXPECT_EQ(connection.integer("SELECT count(*) FROM sqlite_schema"), 0);
    // Still zero bytes: not even a database header was written.
    EXPECT_EQ(hlx::test::readFile(empty), "");
}
