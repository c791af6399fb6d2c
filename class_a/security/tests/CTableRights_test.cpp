/*
 * Checks table rights on two levels: an entry that maps table names to rights, and a collection
 * that maps domain ids to such entries. A line named "*" answers for tables that have no line of
 * their own. The query methods differ in whether they combine both lines or read just one, and in
 * whether a missing line means false or an exception. Changes are checked largely through
 * string(), so its order and separators matter to these tests as well.
 */
#include "access_rights_test_support.h"
#include "security/CTableRights.h"
#include "security/CTableRightsEntry.h"
#include "test_support/hlx_test.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using hlx::CException;
using hlx::test::caught;

namespace {
// Grants add up, so naming a table twice joins both masks, and a mask of 0 still makes a line.
CTableRightsEntry entryOf(const std::vector<std::pair<std::string, int32_t>>& lines) {
    CTableRightsEntry entry;
    for (const auto& [table, mask] : lines)
        entry.grant(table, mask);
    return entry;
}
} // namespace

TEST(CTableRightsEntry, AllTablesLineAnswersForEveryTable) {
    const CTableRightsEntry entry = entryOf({{"*", kRead}});
    // The "*" line stands in for any name, the empty one included.
    for (const std::string table : {"x", "hlx_domains", "", "*"}) {
        EXPECT_TRUE(entry.hasTable(table)) << table;
        EXPECT_TRUE(entry.allows(table, kRead)) << table;
        EXPECT_FALSE(entry.allows(table, kWrite)) << table;
        EXPECT_EQ(entry[table].mask(), kRead) << table;
    }
}

TEST(CTableRightsEntry, QueriesConsultBothLinesButTheExactLineWins) {
    const CTableRightsEntry entry = entryOf({{"*", kRead}, {"x", kWrite}});
    // allows() accepts a right found on either line, so x may be read through "*" although its own
    // line holds write alone.
    EXPECT_TRUE(entry.allows("x", kRead));
    EXPECT_TRUE(entry.allows("x", kWrite));
    EXPECT_FALSE(entry.allows("y", kWrite));
    // The lookup returns one line and doesn't join them: the own line if there is one, else "*".
    EXPECT_EQ(entry["x"].mask(), kWrite);
    EXPECT_EQ(entry["y"].mask(), kRead);
    // hasRights() wants the full set on the one line that applies. Read and write are split over
    // two lines here, so it fails although allows() accepts each of them.
    EXPECT_FALSE(entry.hasRights("x", CAccessRights(kRead | kWrite)));
    EXPECT_TRUE(entry.hasRights("x", CAccessRights(kWrite)));
    EXPECT_TRUE(entry.hasRights("y", CAccessRights(kRead)));
    EXPECT_FALSE(entry.hasRights("y", CAccessRights(kWrite)));
}

// Every rights check of a user reads one line: the table's own, else "*". A line of the table's own,
// even an empty one, narrows what "*" grants.
TEST(CTableRightsEntry, TheRightsOnATableAreItsOwnLineElseTheAllTablesLine) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> lines;
        const char* table;
        int32_t rights;
    };
    const std::vector<Case> cases{
        {"all tables only", {{"*", kRead | kWrite}}, "x", kRead | kWrite},
        {"the table's own line only", {{"x", kWrite}}, "x", kWrite},
        {"the own line narrows all tables", {{"*", kRead | kWrite | 8}, {"x", kRead}}, "x", kRead},
        {"the own line widens all tables", {{"*", kRead}, {"x", kWrite}}, "x", kWrite},
        {"an empty own line", {{"*", kRead}, {"x", 0}}, "x", 0},
        {"another table's line", {{"*", kRead}, {"y", kWrite}}, "x", kRead},
        {"no line that counts", {{"y", kWrite}}, "x", 0},
        {"no line at all", {}, "x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CTableRightsEntry entry = entryOf(c.lines);
        // For example, "*" with read and x with write gives just write on x, and an empty line for
        // x gives 0 in spite of "*".
        EXPECT_EQ(entry.rightsOn(c.table).mask(), c.rights);
        // Checks each right by itself, so that a wrong bit can't hide behind a correct one. The
        // value 8 is create.
        for (const int32_t right : {kRead, kWrite, 8})
            EXPECT_EQ(entry.grants(c.table, right), (c.rights & right) != 0) << right;
        CTableRights rights;
        // The collection must give the same answers as the bare entry, and nothing for domain 4,
        // which has no entry.
        rights.grant(CDomainID(3), entry);
        for (const int32_t right : {kRead, kWrite, 8}) {
            EXPECT_EQ(rights.grants(CDomainID(3), c.table, right), (c.rights & right) != 0) << right;
            EXPECT_FALSE(rights.grants(CDomainID(4), c.table, right)) << right;
        }
    }
}

TEST(CTableRightsEntry, NamesAreCaseSensitive) {
    const CTableRightsEntry entry = entryOf({{"x", kRead}, {"X", kWrite}, {"a", 8}});
    EXPECT_FALSE(entry.hasTable("y"));
    EXPECT_EQ(entry["X"].mask(), kWrite);
    // Lines sort by character code, which puts "X" before "a" and "a" before "x".
    EXPECT_EQ(entry.string(), "X:write/a:create/x:read");
}

TEST(CTableRightsEntry, GrantOfNoRightsMakesAnEmptyLine) {
    CTableRightsEntry entry;
    EXPECT_TRUE(entry.isEmpty());
    EXPECT_EQ(entry.string(), "");
    // A line without rights is still a line: the entry is no longer empty and prints "none". Such
    // a line matters because it shuts out "*" for its table.
    entry.grant("x", 0);
    EXPECT_FALSE(entry.isEmpty());
    // Asking for no rights succeeds on an empty line, as there is nothing left to be missing.
    EXPECT_TRUE(entry.allows("x", 0));
    EXPECT_FALSE(entry.allows("x", kRead));
    EXPECT_EQ(entry.string(), "x:none");
    entry.grant("x", CAccessRights(kRead));
    // A further grant joins the earlier one; set() is what replaces a line.
    entry.grant("x", kWrite);
    EXPECT_EQ(entry.string(), "x:read,write");
}

TEST(CTableRightsEntry, SetReplacesOrRemovesTheLine) {
    CTableRightsEntry entry = entryOf({{"x", kRead}, {"y", kRead}});
    entry.set("x", CAccessRights(kWrite));
    entry.set("z", CAccessRights(8));
    EXPECT_EQ(entry.string(), "x:write/y:read/z:create");
    // Setting empty rights removes the line, unlike granting 0, which creates one. For a table
    // without a line it does nothing.
    entry.set("x", CAccessRights());
    entry.set("missing", CAccessRights());
    EXPECT_EQ(entry.string(), "y:read/z:create");
}

TEST(CTableRightsEntry, MergeGrantsEveryLine) {
    CTableRightsEntry entry = entryOf({{"x", kRead}});
    // Joins the masks of x and also takes over the empty line of y.
    entry.merge(entryOf({{"x", kWrite}, {"y", 0}}));
    EXPECT_EQ(entry.string(), "x:read,write/y:none");
}

TEST(CTableRightsEntry, Revokes) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, int32_t>> lines;
        std::function<bool(CTableRightsEntry&)> revoke;
        bool acted;
        std::string after;
    };
    // The argument decides the rule. A number needs one bit in common: 7 without 6 leaves 1, read.
    // A CAccessRights object needs all its rights on the line, or nothing changes. A name alone
    // removes the whole line. Whenever no rights remain the line goes too, and "*" is never
    // consulted in place of a missing line.
    const std::vector<Case> cases = {
        {"mask bits of a write line", {{"x", kWrite}}, [](auto& e) { return e.revoke("x", 6); }, true, ""},
        {"mask bits missing from a read line",
         {{"x", kRead}},
         [](auto& e) { return e.revoke("x", 6); },
         false,
         "x:read"},
        {"mask leaves the rest", {{"x", 7}}, [](auto& e) { return e.revoke("x", 6); }, true, "x:read"},
        {"mask 0 on a line with rights", {{"x", kRead}}, [](auto& e) { return e.revoke("x", 0); }, false, "x:read"},
        {"mask 0 on an empty line", {{"x", 0}}, [](auto& e) { return e.revoke("x", 0); }, true, ""},
        {"rights not all held",
         {{"x", kRead}},
         [](auto& e) { return e.revoke("x", CAccessRights(kRead | kWrite)); },
         false,
         "x:read"},
        {"rights all held",
         {{"x", 7}},
         [](auto& e) { return e.revoke("x", CAccessRights(kRead | kWrite)); },
         true,
         "x:execute"},
        {"only the exact line", {{"*", kRead}}, [](auto& e) { return e.revoke("x", kRead); }, false, "*:read"},
        {"whole line", {{"x", kRead}, {"y", kRead}}, [](auto& e) { return e.revoke("x"); }, true, "y:read"},
        {"whole missing line", {{"y", kRead}}, [](auto& e) { return e.revoke("x"); }, false, "y:read"},
    };
    for (const Case& c : cases) {
        CTableRightsEntry entry = entryOf(c.lines);
        // Each callback must report whether it acted, and the text afterwards confirms it. Mask 0
        // acts only on a line that is already empty, which it removes.
        EXPECT_EQ(c.revoke(entry), c.acted) << c.name;
        EXPECT_EQ(entry.string(), c.after) << c.name;
    }
}

TEST(CTableRightsEntry, LookupWithoutALineThrows) {
    const CTableRightsEntry entry = entryOf({{"x", kRead}});
    // With neither an own line nor "*", the lookup throws. hasTable() lets a caller ask first.
    const CException e = caught([&] { entry["y"]; });
    EXPECT_EQ(e.text(), "Unable to find any rights for table y (Table entry doesn't exist)");
    EXPECT_EQ(e.className(), "class CTableRightsEntry const *");
    EXPECT_EQ(e.file(), "class_a/security/CTableRightsEntry.cpp");
    EXPECT_EQ(e.where(), "CTableRightsEntry::operator[]");
    EXPECT_EQ(e.module(), "security");
    EXPECT_EQ(e.severity(), CException::error);
    EXPECT_EQ(e.errorCode(), 0u);
    // The exception records the address of the entry that was asked, not of a copy.
    EXPECT_EQ(e.object(), &entry);
}

TEST(CTableRights, QueriesAndText) {
    CTableRights rights;
    rights.grant(CDomainID(5), "x", CAccessRights(kWrite));
    rights.grant(CDomainID(1), "*", kRead);
    rights.grant(CDomainID(10), CTableRightsEntry());
    // The text puts "::" after a domain number, "/" between tables and "//" after each domain, so
    // an entry without lines prints "10:://". Domains sort by number here, 5 before 10.
    EXPECT_EQ(rights.string(), "1::*:read//5::x:write//10:://");
    EXPECT_TRUE(rights.hasDomain(CDomainID(10)));
    EXPECT_FALSE(rights.hasDomain(CDomainID(2)));
    EXPECT_TRUE(rights.hasTable(CDomainID(5), "x"));
    EXPECT_FALSE(rights.hasTable(CDomainID(5), "y"));
    // True by way of the "*" line, as y has no line in domain 1.
    EXPECT_TRUE(rights.hasTable(CDomainID(1), "y"));
    EXPECT_FALSE(rights.hasTable(CDomainID(2), "x"));
    EXPECT_TRUE(rights.allowsTable(CDomainID(1), "anything"));
    EXPECT_FALSE(rights.allowsTable(CDomainID(10), "x"));
    // Asks only whether the domain has an entry, and an empty one will do; allowsTable() needs a
    // line that covers the table.
    EXPECT_TRUE(rights.allowsDomain(CDomainID(10)));
    EXPECT_FALSE(rights.allowsDomain(CDomainID(0)));
    EXPECT_EQ(rights.find(CDomainID(2)), rights.end());
    EXPECT_EQ(rights.find(CDomainID(5))->second.string(), "x:write");

    // The const reference selects the operator that only looks up.
    const CTableRights& constant = rights;
    EXPECT_EQ(constant[CDomainID(5)].string(), "x:write");
    // On a non-const object the operator inserts an empty entry for an unknown domain, so merely
    // reading changes the collection, as the next check shows.
    EXPECT_EQ(rights[CDomainID(7)].string(), "");
    EXPECT_TRUE(rights.hasDomain(CDomainID(7)));
}

TEST(CTableRights, DomainsWithOneNumberShareAnEntry) {
    CTableRights rights;
    rights.grant(CDomainID(5, CDomainID::device), "x", kRead);
    // The key compares by number alone, so this joins the entry made for the device, and the key
    // keeps the type it was first stored with.
    rights.grant(CDomainID(5, CDomainID::user_role), "y", kWrite);
    EXPECT_EQ(rights.string(), "5::x:read/y:write//");
    EXPECT_EQ(rights.begin()->first.type(), CDomainID::device);
    EXPECT_TRUE(rights.hasTable(CDomainID(5, CDomainID::user_role), "x"));
}

TEST(CTableRights, GrantOfAnEntryMergesSetEntryReplaces) {
    CTableRights rights;
    rights.grant(CDomainID(3), entryOf({{"x", kRead}}));
    rights.grant(CDomainID(3), entryOf({{"x", kWrite}, {"y", kRead}}));
    EXPECT_EQ(rights.string(), "3::x:read,write/y:read//");
    // Replaces the whole entry, so x and y are lost. For a domain without one, such as 4 below, it
    // creates the entry.
    rights.setEntry(CDomainID(3), entryOf({{"z", 8}}));
    rights.setEntry(CDomainID(4), entryOf({{"z", 4}}));
    EXPECT_EQ(rights.string(), "3::z:create//4::z:execute//");
}

TEST(CTableRights, Revokes) {
    struct Case {
        std::string name;
        std::function<bool(CTableRights&)> revoke;
        // Tells whether the domain covers the table, by its own line or by "*", not whether a
        // right was removed. Revoking write on x from domain 3 gives true although its "*" line
        // stays as it was.
        bool result;
        std::string after;
    };
    // Domain 3 holds "*" only, 4 holds "x" only, 5 holds "x" and "y".
    const std::vector<Case> cases = {
        {"a named table where only \"*\" is", [](auto& r) { return r.revoke(CDomainID(3), "x", kWrite); }, true,
         "3::*:read//4::x:read//5::x:read/y:write//"},
        {"the only line", [](auto& r) { return r.revoke(CDomainID(4), "x"); }, true, "3::*:read//5::x:read/y:write//"},
        {"the only line by mask", [](auto& r) { return r.revoke(CDomainID(4), "x", 3); }, true,
         "3::*:read//5::x:read/y:write//"},
        {"rights the line lacks", [](auto& r) { return r.revoke(CDomainID(4), "x", CAccessRights(3)); }, true,
         "3::*:read//4::x:read//5::x:read/y:write//"},
        {"one of two lines", [](auto& r) { return r.revoke(CDomainID(5), "x", CAccessRights(kRead)); }, true,
         "3::*:read//4::x:read//5::y:write//"},
        {"a table the domain lacks", [](auto& r) { return r.revoke(CDomainID(4), "y", kRead); }, false,
         "3::*:read//4::x:read//5::x:read/y:write//"},
        {"a domain without entry", [](auto& r) { return r.revoke(CDomainID(6), "x"); }, false,
         "3::*:read//4::x:read//5::x:read/y:write//"},
        {"a whole domain", [](auto& r) { return r.revoke(CDomainID(5)); }, true, "3::*:read//4::x:read//"},
        {"a missing domain", [](auto& r) { return r.revoke(CDomainID(6)); }, false,
         "3::*:read//4::x:read//5::x:read/y:write//"},
    };
    // Each case starts from fresh rights, so no revoke can influence the next. When a domain loses
    // its last line, its entry disappears as well, as domain 4 does.
    for (const Case& c : cases) {
        CTableRights rights;
        rights.grant(CDomainID(3), "*", kRead);
        rights.grant(CDomainID(4), "x", kRead);
        rights.grant(CDomainID(5), "x", kRead);
        rights.grant(CDomainID(5), "y", kWrite);
        EXPECT_EQ(c.revoke(rights), c.result) << c.name;
        EXPECT_EQ(rights.string(), c.after) << c.name;
    }
}

TEST(CTableRights, AllRightsFlagWithoutEntries) {
    CTableRights rights;
    EXPECT_FALSE(rights.allRights());
    rights.setAllRights();
    // The flag satisfies the allows queries for any domain, even -1. The has queries and string()
    // look at stored entries only and ignore it.
    EXPECT_TRUE(rights.allowsTable(CDomainID(3), "x"));
    EXPECT_TRUE(rights.allowsDomain(CDomainID(-1)));
    EXPECT_FALSE(rights.hasDomain(CDomainID(3)));
    EXPECT_FALSE(rights.hasTable(CDomainID(3), "x"));
    EXPECT_EQ(rights.string(), "");

    // The const operator is needed here: the other one would insert an entry instead of throwing.
    const CTableRights& constant = rights;
    // Even with the all-rights flag set there is no entry to return, so code that holds such an
    // object must be ready for the exception or ask hasDomain() first.
    for (const int32_t id : {0, 1, 3}) {
        const CException e = caught([&] { constant[CDomainID(id)]; });
        EXPECT_EQ(e.text(), "Unable to find any table rights for domain ID " + std::to_string(id) +
                                " (Table rights don't exist)");
        EXPECT_EQ(e.className(), "class CTableRights const *");
        EXPECT_EQ(e.file(), "class_a/security/CTableRights.cpp");
        EXPECT_EQ(e.where(), "CTableRights::operator[]");
        EXPECT_EQ(e.module(), "security");
        EXPECT_EQ(e.object(), &rights);
    }

    rights.grant(CDomainID(3), "x", kRead);
    // clear() removes the entries but leaves the flag set.
    rights.clear();
    EXPECT_TRUE(rights.allRights());
    EXPECT_FALSE(rights.hasDomain(CDomainID(3)));

    const CTableRights copy(rights);
    CTableRights assigned;
    assigned = rights;
    EXPECT_TRUE(copy.allRights());
    EXPECT_TRUE(assigned.allRights());
    // Assigning a fresh object does reset the flag, because assignment takes over the source's
    // flag whether it is set or not.
    assigned = CTableRights();
    EXPECT_FALSE(assigned.allRights());
}
