/*
 * Checks how access tokens keep three things in step: the rights table, the domain set and the
 * all-rights flag; then the rights check, the security exception and the capabilities. Most tests
 * grant or revoke and then compare string(), where domains appear in ascending order as
 * id::table:rights, parted by "//". That text doesn't show the all-rights flag, so the flag needs
 * its own assertion. Domain 0, the administrators, raises the flag when granted anything, and
 * domain 1, the observers, carries the inherent read on "*". Tests with a Case table build a new
 * token for each row, so no row depends on an earlier one.
 */
#include "access_rights_test_support.h"
#include "security/CAccessToken.h"
#include "security/CCapabilities.h"
#include "security/CRightsThrower.h"
#include "security/CSecurityException.h"
#include "security/CUserAccessToken.h"
#include "test_support/hlx_test.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using hlx::CException;
using hlx::test::caught;

namespace {
// A line under this table name covers every table of its domain, so read on "*" lets domain 1
// answer for a table called "anything".
const std::string kAll = "*";

// Follows the order of the domain set and ends each domain with ";", so domains 0 and 1 give
// "0;1;" and an empty set gives an empty string. Comparing it beside string() shows that the set
// and the rights table change together.
std::string domainsOf(const CAccessToken& token) {
    std::string text;
    for (const CDomainID& domain : token.domains())
        text += domain.text() + ";";
    return text;
}

// The default constructor has already put in the inherent right, so this token holds two domains:
// 0 with all four rights on "*", and 1 with read on "*". The grant to domain 0 also raises the
// all-rights flag.
CUserAccessToken administrator() {
    CUserAccessToken token;
    token.grantAccess(CDomainID::administrators(), kAll, CAccessRights::all);
    return token;
}

} // namespace

// Without the all-rights flag, allowsTable() goes by the entries of the given domain: domain 1 has
// its "*" line and passes, domain 0 has no entry and is refused.
TEST(CUserAccessToken, DefaultHoldsTheInherentRight) {
    const CUserAccessToken token;
    EXPECT_EQ(token.string(), "1::*:read,");
    EXPECT_EQ(token.toString(), "1::*:read,");
    EXPECT_EQ(domainsOf(token), "1;");
    EXPECT_TRUE(token.tableRights().allowsTable(CDomainID::observers(), "anything"));
    EXPECT_FALSE(token.tableRights().allowsTable(CDomainID::administrators(), "anything"));
    EXPECT_FALSE(token.tableRights().allRights());
    EXPECT_TRUE(token.minCreateRights().empty());
}

// What raises the flag is the domain number, not the amount granted. Full rights, a mask of 0 and
// an entry without tables all do it.
TEST(CUserAccessToken, AdministratorGrantSetsTheAllRightsFlag) {
    const CUserAccessToken token = administrator();
    EXPECT_EQ(token.string(), "0::*:read,write,execute,create,//1::*:read,");
    EXPECT_EQ(domainsOf(token), "0;1;");
    EXPECT_TRUE(token.tableRights().allRights());
    // Domain 77 has no entry in this token; the flag alone makes the answer true.
    EXPECT_TRUE(token.tableRights().allowsTable(CDomainID(77), "t"));

    // The user_role type makes no difference, as domain IDs are matched by number. A mask of 0
    // still creates a line, written as "none".
    CUserAccessToken none;
    none.grantAccess(CDomainID(0, CDomainID::user_role), "x", 0);
    EXPECT_TRUE(none.tableRights().allRights());
    EXPECT_EQ(none.string(), "0::x:none,//1::*:read,");

    // An entry without tables leaves nothing after "0::", yet the domain counts as present and the
    // flag goes up.
    CUserAccessToken byEntry;
    byEntry.grantAccess(CDomainID::administrators(), CTableRightsEntry());
    EXPECT_TRUE(byEntry.tableRights().allRights());
    EXPECT_EQ(byEntry.string(), "0:://1::*:read,");
}

// Granting by table name merges the new bits into the line: read (1) and then write (2) on "x"
// give "read,write", while 8 on "y" starts a second line with create. Both spellings of domain 4
// reach the same entry.
TEST(CUserAccessToken, GrantsAddToALineAnEntryReplacesTheDomain) {
    CUserAccessToken token;
    token.grantAccess(CDomainID(4), "x", CAccessRights(kRead));
    token.grantAccess(CDomainID(4, CDomainID::user_role), "x", kWrite);
    token.grantAccess(CDomainID(4), "y", 8);
    EXPECT_EQ(token.string(), "1::*:read,//4::x:read,write/y:create,");
    EXPECT_EQ(domainsOf(token), "1;4;");
    EXPECT_FALSE(token.tableRights().allRights());

    // Passing a whole entry overwrites what the domain had, so the lines for "x" and "y" are gone
    // and only "z" remains. Use the table-name form to keep existing lines.
    CTableRightsEntry entry;
    entry.grant("z", kRead);
    token.grantAccess(CDomainID(4), entry);
    EXPECT_EQ(token.string(), "1::*:read,//4::z:read,");
}

// The inherent right is there whichever constructor is used, so a token made for domain 5 holds
// domains 1 and 5.
TEST(CUserAccessToken, ConstructorsAddTheInherentRightFirst) {
    CTableRightsEntry entry;
    entry.grant("t", kWrite);
    EXPECT_EQ(CUserAccessToken(CDomainID(5), entry).string(), "1::*:read,//5::t:write,");
    const CUserAccessToken single(CDomainID(5), "t", CAccessRights(kWrite));
    EXPECT_EQ(single.string(), "1::*:read,//5::t:write,");
    EXPECT_EQ(domainsOf(single), "1;5;");
    // A constructor that names domain 0 raises the flag just as a later grant would, even for read
    // on a single table.
    EXPECT_TRUE(CUserAccessToken(CDomainID(0), "t", CAccessRights(kRead)).tableRights().allRights());
}

// Copy construction and assignment must carry over the rights, the domain set, the flag and the
// minimum-create list.
TEST(CUserAccessToken, CopiesAreIndependent) {
    CUserAccessToken token = administrator();
    token.setMinCreateRights({CDomainID(3), CDomainID(2, CDomainID::user_role)});
    CUserAccessToken copy(token);
    CUserAccessToken assigned;
    assigned = token;
    for (const CUserAccessToken* t : {&copy, &assigned}) {
        EXPECT_EQ(t->string(), token.string());
        EXPECT_EQ(domainsOf(*t), "0;1;");
        EXPECT_TRUE(t->tableRights().allRights());
        // ASSERT rather than EXPECT, because the next line indexes element 1 and must not run on a
        // shorter list. That line looks at the type, which comparing IDs by number would not
        // reveal.
        ASSERT_EQ(t->minCreateRights().size(), 2u);
        EXPECT_EQ(t->minCreateRights()[1].type(), CDomainID::user_role);
    }
    // Changes the copy and then reads the source: rights shared between the two would show domain
    // 9 there.
    copy.grantAccess(CDomainID(9), "x", kRead);
    EXPECT_EQ(token.string(), "0::*:read,write,execute,create,//1::*:read,");
    // Self-assignment must not clear the rights before reading them.
    assigned = assigned;
    EXPECT_EQ(assigned.string(), token.string());
}

// The inherent right can't be taken away by any of the four revokeAccess() overloads, whichever
// type domain 1 is given. Each overload has its own message: a plain mask of 3 is written as
// read,write, while a CAccessRights value is quoted.
TEST(CUserAccessToken, RevokingTheObserversDomainThrowsAndChangesNothing) {
    struct Case {
        std::function<void(CUserAccessToken&)> revoke;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[](auto& t) { t.revokeAccess(CDomainID(1), kAll, 3); },
         "Cannot revoke right read,write for domain ID 1, table name '*'."},
        {[](auto& t) { t.revokeAccess(CDomainID(1, CDomainID::user_role), "x", CAccessRights(kRead)); },
         "Cannot revoke rights 'read' for domain ID 1, table name 'x'."},
        {[](auto& t) { t.revokeAccess(CDomainID(1), kAll); }, "Cannot revoke rights for domain ID 1, table name '*'."},
        {[](auto& t) { t.revokeAccess(CDomainID(1, CDomainID::user_role)); }, "Cannot revoke rights for domain ID 1."},
    };
    // The last three checks of each round matter as much as the message: the refusal has to come
    // before any change, so rights, domains and flag are still those of administrator().
    for (const Case& c : cases) {
        CUserAccessToken token = administrator();
        CSecurityException e = caught<CSecurityException>([&] { c.revoke(token); });
        EXPECT_EQ(e.message().formatted(), c.message);
        EXPECT_EQ(e.reason().formatted(), "Inherent rights cannot be modified.");
        EXPECT_EQ(e.where(), "CAcccessToken::revokeAccess");
        EXPECT_EQ(e.className(), "class CUserAccessToken *");
        EXPECT_EQ(e.file(), "class_a/security/CUserAccessToken.cpp");
        EXPECT_EQ(e.module(), "security");
        EXPECT_EQ(e.severity(), CException::error);
        EXPECT_EQ(e.object(), &token);
        EXPECT_EQ(token.string(), "0::*:read,write,execute,create,//1::*:read,");
        EXPECT_EQ(domainsOf(token), "0;1;");
        EXPECT_TRUE(token.tableRights().allRights());
    }
}

// The return value tells whether a matching line was found, not whether anything changed. Removing
// the last right of a line drops the line, and dropping the last line drops the domain from both
// the text and the set.
TEST(CUserAccessToken, Revokes) {
    struct Case {
        std::string name;
        std::function<void(CUserAccessToken&)> setup;
        std::function<bool(CUserAccessToken&)> revoke;
        bool result;
        std::string text;
        std::string domains;
    };
    // Starting point of most rows: domain 5 with read on "x", beside the inherent right.
    const auto readX = [](CUserAccessToken& t) { t.grantAccess(CDomainID(5), "x", kRead); };
    // The two ways to pass rights differ. With a line holding only read, the plain mask 3 removes
    // the bits that are held, so the line goes. A CAccessRights of read and write needs both to be
    // held, so the line stays, though the call still returns true. Naming "x" when only "*" exists
    // also returns true and leaves "*" alone; with neither line present the result is false.
    const std::vector<Case> cases = {
        {"read on the only line", readX, [](auto& t) { return t.revokeAccess(CDomainID(5), "x", kRead); }, true,
         "1::*:read,", "1;"},
        {"rights the line lacks", readX,
         [](auto& t) { return t.revokeAccess(CDomainID(5), "x", CAccessRights(kRead | kWrite)); }, true,
         "1::*:read,//5::x:read,", "1;5;"},
        {"a mask with one bit held", readX, [](auto& t) { return t.revokeAccess(CDomainID(5), "x", 3); }, true,
         "1::*:read,", "1;"},
        {"one of two lines",
         [](auto& t) {
             t.grantAccess(CDomainID(5), "x", kRead);
             t.grantAccess(CDomainID(5), "y", kRead);
         },
         [](auto& t) { return t.revokeAccess(CDomainID(5), "x"); }, true, "1::*:read,//5::y:read,", "1;5;"},
        {"a named table where only \"*\" is", [](auto& t) { t.grantAccess(CDomainID(5), kAll, kRead); },
         [](auto& t) { return t.revokeAccess(CDomainID(5), "x", kRead); }, true, "1::*:read,//5::*:read,", "1;5;"},
        {"a table the domain lacks", readX, [](auto& t) { return t.revokeAccess(CDomainID(5), "y", kRead); }, false,
         "1::*:read,//5::x:read,", "1;5;"},
        {"a domain without rights", readX, [](auto& t) { return t.revokeAccess(CDomainID(6)); }, false,
         "1::*:read,//5::x:read,", "1;5;"},
        {"a whole domain", readX, [](auto& t) { return t.revokeAccess(CDomainID(5, CDomainID::user_role)); }, true,
         "1::*:read,", "1;"},
    };
    for (const Case& c : cases) {
        CUserAccessToken token;
        c.setup(token);
        EXPECT_EQ(c.revoke(token), c.result) << c.name;
        EXPECT_EQ(token.string(), c.text) << c.name;
        EXPECT_EQ(domainsOf(token), c.domains) << c.name;
    }
}

// Unlike revokeAccess(), revokeAll() removes the inherent right too, along with the flag, so the
// token ends up with less than a default one.
TEST(CUserAccessToken, RevokingAllLeavesNothing) {
    CUserAccessToken token = administrator();
    token.revokeAll();
    EXPECT_EQ(token.string(), "");
    EXPECT_TRUE(token.domains().empty());
    EXPECT_FALSE(token.tableRights().allRights());
    EXPECT_FALSE(token.tableRights().allowsTable(CDomainID(3), "t"));
}

// The flag goes down only when domain 0 loses its entry, so revoking part of that entry must leave
// it up.
TEST(CUserAccessToken, AllRightsFlagLastsAsLongAsTheAdministratorsEntry) {
    CUserAccessToken token = administrator();
    // Gives domain 0 a second line, so that revoking "t" still leaves "*" and with it the entry.
    token.grantAccess(CDomainID::administrators(), "t", kRead);
    EXPECT_TRUE(token.revokeAccess(CDomainID::administrators(), "t"));
    EXPECT_TRUE(token.tableRights().allRights());
    // A revoke that finds nothing must not touch the flag either.
    EXPECT_FALSE(token.revokeAccess(CDomainID(7), "t"));
    EXPECT_TRUE(token.tableRights().allRights());

    // "*" is the last line here, so the entry disappears and the flag with it; domain 7, which had
    // passed only through the flag, is now refused.
    EXPECT_TRUE(token.revokeAccess(CDomainID::administrators(), kAll, CAccessRights::all));
    EXPECT_FALSE(token.tableRights().allRights());
    EXPECT_FALSE(token.tableRights().allowsTable(CDomainID(7), "t"));
    EXPECT_EQ(token.string(), "1::*:read,");

    CUserAccessToken whole = administrator();
    EXPECT_TRUE(whole.revokeAccess(CDomainID::administrators()));
    EXPECT_FALSE(whole.tableRights().allRights());
}

// setTableRights() replaces everything the token had. It adds read on "*" for domain 1 only if the
// new rights have neither the flag nor an entry for domain 1.
TEST(CUserAccessToken, SetTableRightsAddsTheInherentRightWhenNeeded) {
    CTableRights plain;
    plain.grant(CDomainID(3), "t", kWrite);
    CUserAccessToken token;
    token.setTableRights(plain);
    EXPECT_EQ(token.string(), "1::*:read,//3::t:write,");
    EXPECT_EQ(domainsOf(token), "1;3;");

    // With the flag set nothing is added, so the inherent right from the previous call disappears
    // and domain 3 stands alone.
    CTableRights flagged(plain);
    flagged.setAllRights();
    token.setTableRights(flagged);
    EXPECT_EQ(token.string(), "3::t:write,");
    EXPECT_EQ(domainsOf(token), "3;");
    EXPECT_TRUE(token.tableRights().allRights());

    // An entry for domain 1 is kept as given: write on "u" stays and no "*" line joins it. The
    // flag from the previous call doesn't survive.
    CTableRights observers(plain);
    observers.grant(CDomainID(1), "u", kWrite);
    token.setTableRights(observers);
    EXPECT_EQ(token.string(), "1::u:write,//3::t:write,");
    EXPECT_FALSE(token.tableRights().allRights());
}

// Both ways of reading text must throw and leave the token as it was, even for text that string()
// itself could have produced.
TEST(CUserAccessToken, IsNeverReadFromText) {
    CUserAccessToken token = administrator();
    for (const auto& read : std::vector<std::function<void()>>{[&] { token.fromString("1::*:read,"); },
                                                               [&] { token.assign("1::*:read,"); }}) {
        const CException e = caught(read);
        EXPECT_EQ(e.text(), "Cannot de-serialize a security access token from text. (Unsupported operation.)");
        EXPECT_EQ(e.where(), "CUserAccessToken::string");
        EXPECT_EQ(e.className(), "class CUserAccessToken *");
        EXPECT_EQ(e.file(), "class_a/security/CUserAccessToken.cpp");
        EXPECT_EQ(e.module(), "security");
        EXPECT_EQ(e.object(), &token);
        // clone() hands over a new object that the caller has to delete.
        std::unique_ptr<CException> clone(e.clone());
        EXPECT_EQ(dynamic_cast<CSecurityException*>(clone.get()), nullptr);
    }
    EXPECT_EQ(token.string(), "0::*:read,write,execute,create,//1::*:read,");
}

TEST(CAccessToken, TextConversionsThrowUnlessOverridden) {
    // Overrides revokeAll() and updateMemberships() but none of the text conversions, so those run
    // the base class versions. add() opens the protected domain set to the test.
    struct CBareToken : CAccessToken {
        void revokeAll() override { m_domains.clear(); }
        void updateMemberships() override {}
        void add(const CDomainID& domain) { m_domains.insert(domain); }
    };
    CBareToken token;
    // Both IDs have number 4, so the set sees the second as a duplicate and keeps the first, whose
    // type is device.
    token.add(CDomainID(4, CDomainID::device));
    token.add(CDomainID(4, CDomainID::user_role));
    EXPECT_EQ(token.domains().size(), 1u);
    EXPECT_EQ(token.domains().begin()->type(), CDomainID::device);

    const std::vector<std::function<void()>> conversions = {[&] { token.string(); }, [&] { token.toString(); },
                                                            [&] { token.fromString("x"); }, [&] { token.assign("x"); }};
    // The four conversions all report string() as their place, so the expected values are the same
    // for each.
    for (const auto& convert : conversions) {
        CException e = caught(convert);
        EXPECT_EQ(e.message().formatted(), "You cannot call string() on this object.");
        EXPECT_EQ(e.reason().formatted(),
                  "Internal error. Should be subclassed with either CDeviceAccessToken or CUserAccessToken.");
        EXPECT_EQ(e.where(), "CAccessToken::string()");
        EXPECT_EQ(e.file(), "class_a/security/CAccessToken.cpp");
        EXPECT_EQ(e.module(), "security");
        std::unique_ptr<CException> clone(e.clone());
        EXPECT_EQ(dynamic_cast<CSecurityException*>(clone.get()), nullptr);
    }
}

// The constructor does the check. It needs a "*" line for the domain holding at least one of the
// requested bits: read alone satisfies a request for 3, but not one for write. Rights on a named
// table don't count, even all 15 of them. A request for 0 passes on a "*" line with no rights.
TEST(CRightsThrower, PassesOnTheAllTablesLineOfTheDomain) {
    struct Case {
        std::string name;
        std::function<void(CUserAccessToken&)> setup;
        CDomainID domain;
        int32_t right;
        bool passes;
    };
    const auto readAll = [](CUserAccessToken& t) { t.grantAccess(CDomainID(0), kAll, kRead); };
    const std::vector<Case> cases = {
        {"read on \"*\" for read", readAll, CDomainID(0), kRead, true},
        {"read on \"*\" for write", readAll, CDomainID(0), kWrite, false},
        {"read on \"*\" for read or write", readAll, CDomainID(0), 3, true},
        {"another type of the same number", readAll, CDomainID(0, CDomainID::user_role), kRead, true},
        {"read and write for read or write", [](auto& t) { t.grantAccess(CDomainID(0), kAll, 3); }, CDomainID(0), 3,
         true},
        {"all rights on a named table only", [](auto& t) { t.grantAccess(CDomainID(0), "t", 15); }, CDomainID(0), kRead,
         false},
        {"no rights on \"*\" for no right", [](auto& t) { t.grantAccess(CDomainID(0), kAll, 0); }, CDomainID(0), 0,
         true},
        {"no entry for the domain", [](auto& t) {}, CDomainID(0), kRead, false},
        {"no entry despite the all-rights flag",
         [](auto& t) {
             // The flag keeps setTableRights() from adding the inherent right, so this token has
             // no entries at all. The check looks for a line and doesn't accept the flag in its
             // place.
             CTableRights rights;
             rights.setAllRights();
             t.setTableRights(rights);
         },
         CDomainID(0), kRead, false},
        {"the inherent right", [](auto& t) {}, CDomainID(1), kRead, true},
    };
    for (const Case& c : cases) {
        CUserAccessToken token;
        c.setup(token);
        if (c.passes) {
            EXPECT_NO_THROW(CRightsThrower(c.domain, token, c.right)) << c.name;
            continue;
        }
        const CSecurityException e =
            caught<CSecurityException>([&] { CRightsThrower check(c.domain, token, c.right); });
        EXPECT_EQ(e.text(), "Failed to pass security check. (Access denied.)") << c.name;
        EXPECT_EQ(e.className(), "class CRightsThrower *");
        EXPECT_EQ(e.where(), "CRightsThrower::CRightsThrower");
        EXPECT_EQ(e.file(), "class_a/security/CRightsThrower.cpp");
        EXPECT_EQ(e.module(), "security");
        EXPECT_EQ(e.severity(), CException::error);
    }
}

// Converting a general exception copies its fields, and clone() must then return the derived type,
// or a handler for CSecurityException would miss the clone.
TEST(CSecurityException, KeepsItsTypeAndTheFields) {
    CException general;
    general.setMessage(HLX_MSG("m"));
    general.setWhere("X::y");
    const CSecurityException copy(general);
    EXPECT_EQ(copy.where(), "X::y");
    EXPECT_EQ(copy.message().formatted(), "m");
    std::unique_ptr<CException> clone(copy.clone());
    ASSERT_NE(dynamic_cast<CSecurityException*>(clone.get()), nullptr);
    EXPECT_EQ(clone->where(), "X::y");
    EXPECT_EQ(CSecurityException().where(), "");
}

// Every field is changed in the copy before the source is read again, so a shared field would show
// up.
TEST(CCapabilities, CopyIsIndependent) {
    CCapabilities source;
    CTableRights rights;
    rights.grant(CDomainID(3), "t", kRead);
    rights.setAllRights();
    source.setTableRights(rights);
    source.setDomainIDs({CDomainID(2)});
    source.setPassword("secret");

    CCapabilities copy(source);
    // CTableRights writes its text differently from a token: no comma after the last right, and
    // "//" at the end. No inherent right is added here either.
    EXPECT_EQ(copy.tableRights().string(), "3::t:read//");
    EXPECT_TRUE(copy.tableRights().allRights());
    CTableRights other;
    other.grant(CDomainID(4), "u", kWrite);
    copy.setTableRights(other);
    copy.setDomainIDs({CDomainID(5), CDomainID(6)});
    copy.setPassword("changed");

    EXPECT_EQ(source.tableRights().string(), "3::t:read//");
    EXPECT_TRUE(source.tableRights().allRights());
    ASSERT_EQ(source.domainIDs().size(), 1u);
    EXPECT_EQ(source.domainIDs()[0].id(), 2);
    EXPECT_EQ(source.password(), "secret");
    EXPECT_FALSE(copy.tableRights().allRights());
    EXPECT_TRUE(CCapabilities().password().empty());
}
