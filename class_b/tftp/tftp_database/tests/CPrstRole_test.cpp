/*
 * Checks how a role is kept in the database together with its domain, its secured record and its
 * capabilities, which hang on it through rows of hlx_role_links. A test typically sets a role from
 * a key=value text, commits it, drops the object and reads it back through another session, so
 * that what it compares comes from the tables and not from a cache. Triggers and direct UPDATE or
 * DELETE statements stand in for failing commits and unusual rows. The three fixtures share their
 * helpers: RoleRecords adds queries on links, groups and commit order to RoleSessions, and the
 * other two inherit them unchanged.
 */
#include "oodb_persistence/CPrstException.h"
#include "security/CDomainGroupID.h"
#include "security/CSecurityException.h"
#include "security/CTableRightsEntry.h"
#include "tftp_database/tests/role_sessions.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace role_test;

namespace {

// The refusals of the persistence templates, whose module is that of whichever code the linker took
// their instance from.
void expectTemplateFailure(hlx::CException e, const std::string& message, const std::string& reason,
                           const std::string& where) {
    // The exception arrives by value, so this compares a copy that is independent of the object
    // thrown. Text and location must match exactly, because a refusal counts as the expected one
    // only when all four parts agree.
    EXPECT_EQ(e.message().formatted(), message);
    EXPECT_EQ(e.reason().formatted(), reason);
    EXPECT_EQ(e.where(), where);
    EXPECT_EQ(e.severity(), hlx::CException::error);
}

// Adds to RoleSessions what the tests need to look behind the role object: the order of writes
// from the recorder, link rows from plain SQL, and the groups of a domain from its iterator.
class RoleRecords : public RoleSessions {
protected:
    // The tables of the records that the commits wrote or deleted, in their order.
    std::vector<std::string> committedTables() {
        // Each recorded commitRecord call is a list of its arguments, and the last one is taken as
        // the table. A call recorded with no arguments would break this, since back() needs a
        // non-empty vector.
        std::vector<std::string> tables;
        for (const std::vector<std::string>& call : recorder().arguments("commitRecord"))
            tables.push_back(call.back());
        return tables;
    }
    // Gives the position of the first write to a table, or tables.size() when the table is absent.
    // An EXPECT_LT whose left table was never written therefore fails, because the size is not
    // below any position.
    static size_t firstOf(const std::vector<std::string>& tables, const std::string& table) {
        return static_cast<size_t>(std::find(tables.begin(), tables.end(), table) - tables.begin());
    }
    // The capability keys of the role's links, by name.
    rows_t linkKeys(int32_t rolePK) {
        // The order by name lets tests compare whole results and pick rows by index. The second
        // column is the key of the linked capability, so an unchanged result means that the same
        // capability row is still linked, not merely one with equal rights.
        return rows("SELECT DEST_NAME_KEY, DEST_ATTR_REF FROM hlx_role_links WHERE SRC_ATTR_REF = " +
                    std::to_string(rolePK) + " ORDER BY DEST_NAME_KEY");
    }
    // The group numbers of a domain, in their order.
    static std::vector<int32_t> groupsOf(CPrstDomain& domain) {
        // Walks the groups in the iterator's order without sorting, so an expected vector also
        // fixes that order.
        std::vector<int32_t> numbers;
        for (auto it = domain.groupsBegin(); it != domain.groupsEnd(); ++it)
            numbers.push_back(static_cast<int32_t>((*it)->key().first()));
        return numbers;
    }
};

// Adds nothing of its own; the separate type gives the tests on the link collection a suite name
// by which they can be run alone.
class RoleCapabilities : public RoleRecords {};

// Also only a suite name, here for the tests on what is refused and what must happen together in
// one commit.
class RoleDecisions : public RoleRecords {};

// A text is a list of target:rights entries split by slashes, with the rights split by commas. The
// helper adds read on domain unless the entry for * already grants it, which is why most cases
// hold one link more than the text names.
TEST_F(RoleRecords, ACapabilitiesTextIsStoredAsOneCapabilityPerTargetAndWrittenInTargetOrder) {
    struct Case {
        std::string capabilities;
        rows_t links;
        std::string written;
    };
    // The third link column is the rights mask. In the third case user_role appears twice and its
    // rights join to read 1 | write 2 = 3. In the last, write 2 | create 8 = 10, and the empty
    // entry between the two slashes is skipped. An entry without rights, such as account, is still
    // stored, with mask 0, and is written back as none.
    const std::vector<Case> cases{
        {"", {{"domain", "domain", "1"}}, "domain:read"},
        {"*:read", {{"*", "*", "1"}}, "*:read"},
        {"user_role:read/user_role:write", {{"domain", "domain", "1"}, {"user_role", "user_role", "3"}},
         "domain:read/user_role:read,write"},
        {"account", {{"account", "account", "0"}, {"domain", "domain", "1"}}, "account:none/domain:read"},
        {"policy:read//capability:create,write",
         {{"capability", "capability", "10"}, {"domain", "domain", "1"}, {"policy", "policy", "1"}},
         "capability:write,create/domain:read/policy:read"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities);
        // The names must differ because the role's name is also that of its domain, and a domain
        // name already in use is refused.
        const std::string name = "role" + std::to_string(++number);
        std::unique_ptr<CPrstRole> role = storedRole(*db, "name=" + name + "\ncapabilities=" + c.capabilities);
        EXPECT_EQ(storedLinks(keyOf(*role)), c.links);
        EXPECT_EQ(capabilitiesOf(*role), c.written);
        const int32_t pk = keyOf(*role);
        // The key is saved first, since it is needed once the object is gone. The second
        // comparison then rests on the stored rows.
        role.reset();
        std::unique_ptr<CPrstRole> read = readRole(another(), pk);
        EXPECT_EQ(capabilitiesOf(*read), c.written);
        EXPECT_EQ(read->name(), name);
    }
}


// The oid stands before the capabilities and is set by the same text, so the new capabilities have
// to take the given 8000 and not an id derived from the role's key. Three rows are expected:
// account, policy and the added domain.
TEST_F(RoleRecords, CapabilitiesMadeByTheSameTextAsAnOidNameTheRolesId) {
    std::unique_ptr<CPrstRole> role = storedRole(*db, "name=given\noid=8000\ncapabilities=account:read/policy:write");
    ASSERT_EQ(role->uniqueID(), 8000);
    const rows_t roleIDs = rows("SELECT C.ROLE_ID FROM hlx_role_links L, hlx_capability C WHERE C.PK = "
                                "L.DEST_ATTR_REF AND L.SRC_ATTR_REF = " +
                                std::to_string(keyOf(*role)));
    EXPECT_EQ(roleIDs, (rows_t{{"8000"}, {"8000"}, {"8000"}}));
}

// The back end refuses the role's own row once (a trigger), after the capabilities' rows went; the
// retry leaves the rows of a role whose commit never failed.
TEST_F(RoleRecords, ARoleWhoseClearedCapabilitiesFailedToCommitRemovesThemAtTheRetry) {
    const std::string text = "name=cleared\ncapabilities=account:read/policy:read";
    std::unique_ptr<CPrstRole> role = storedRole(*db, text);
    const int32_t pk = keyOf(*role);
    // Two capabilities are named and the third link is the added read on domain; the count of 3 is
    // used again below.
    ASSERT_EQ(storedLinks(pk).size(), 3u);
    const int32_t capabilities = count("hlx_capability");
    role->capabilities().clear();
    // The trigger hits the update of the role's own row, so the deletes that ran earlier in the
    // same commit have to be undone with it.
    execute("CREATE TRIGGER refuse_role BEFORE UPDATE ON hlx_roles BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(role->commit(2, 6), hlx::CException);
    execute("DROP TRIGGER refuse_role");
    EXPECT_EQ(storedLinks(pk).size(), 3u);
    // The collection must still know what it has to delete after the failed attempt. If the first
    // commit had already forgotten the cleared links, this one would succeed and leave the three
    // rows behind.
    role->commit(2, 6);
    EXPECT_EQ(storedLinks(pk), rows_t());
    EXPECT_EQ(linkKeys(pk), rows_t());
    EXPECT_EQ(count("hlx_capability"), capabilities - 3);
    // Without a capability the role still reads domains.
    EXPECT_EQ(capabilitiesOf(*readRole(another(), pk)), "domain:read");
}

// The entry for policy comes first and is valid, yet it must not take effect either: the whole
// text is judged before a capability changes, so policy keeps read and does not gain write.
TEST_F(RoleRecords, AnUnknownTargetIsRefusedWithTheKnownNamesAndTheLinksStay) {
    std::unique_ptr<CPrstRole> role = storedRole(*db, "name=r\ncapabilities=policy:read");
    const rows_t before = linkKeys(keyOf(*role));
    expectFailure(failureOf([&] { role->fromString("name=r\ncapabilities=policy:write/nothing:read"); }),
                  "Table 'nothing' does not exist.", "Available tables are: " + db->session->prototypeList(),
                  "CPrstAccountHelper::_tableRights", "prst_generic");
    // The expected reason above is built from the same prototypeList() call, so an empty list
    // would match as well. This check makes sure that the list really names a known table.
    EXPECT_NE(db->session->prototypeList().find("policy"), std::string::npos);
    EXPECT_EQ(capabilitiesOf(*role), "domain:read/policy:read");
    role->commit(2, 6);
    EXPECT_EQ(linkKeys(keyOf(*role)), before);
}

// Setting a new text compares it with the links that exist. A target in both keeps its capability
// row and only its rights change, while a target that is no longer named loses both link and
// capability.
TEST_F(RoleRecords, ANewTextKeepsTheCapabilityOfAKeptTargetAndRemovesTheOthersWithTheirLinks) {
    std::unique_ptr<CPrstRole> role = storedRole(*db, "name=r\ncapabilities=domain:read/account:read");
    const int32_t pk = keyOf(*role);
    const rows_t before = linkKeys(pk);
    ASSERT_EQ(before.size(), 2u);
    const int32_t capabilities = count("hlx_capability");
    role.reset();
    std::unique_ptr<CPrstRole> read = readRole(another(), pk);
    read->fromString("name=r\ncapabilities=domain:read,write");
    read->commit(2, 6);
    // Sorted by name, before[0] is account and before[1] is domain. The domain link must still
    // point to the same capability key, now with read 1 | write 2 = 3.
    EXPECT_EQ(linkKeys(pk), (rows_t{before[1]}));
    EXPECT_EQ(storedLinks(pk), (rows_t{{"domain", "domain", "3"}}));
    EXPECT_EQ(count("hlx_capability"), capabilities - 1);
    // The key of the account capability was saved before the change, so this shows that the row
    // itself went and not just its link.
    EXPECT_EQ(count("hlx_capability", "PK = " + before[0][1]), 0);
    EXPECT_EQ(capabilitiesOf(*readRole(another(), pk)), "domain:read,write");
}

// The text tries to set type, priority, mdata and groups, which belong to the domain and not to
// the role. The domain must end up with the values of a role's domain instead; only the
// description passes through.
TEST_F(RoleRecords, TheDomainTakesNoneOfItsOwnKeysFromARoleAndJoinsItsGroupAndItsId) {
    std::unique_ptr<CPrstRole> role =
        storedRole(*db, "name=r\ndescription=d\ntype=device\npriority=7\nmdata=m\ngroups=All\ncapabilities=");
    CPrstDomain& domain = **role->domain();
    EXPECT_EQ(domain.type(), CDomainID::user_role);
    EXPECT_EQ(domain.priority(), 1000u);
    EXPECT_EQ(domain.mdata(), "");
    EXPECT_EQ(domain.description(), "d");
    EXPECT_EQ(groupsOf(domain), (std::vector<int32_t>{1}));
    const int32_t id = role->domainID().id();
    EXPECT_EQ(id, domain.uniqueID());
    {
        const CDomainMembershipsProxy memberships = domain.domainMemberships();
        // The domain's memberships hold group 1 and its own id, while those of the role, checked
        // next, lack the 1. The two sets come from different objects and must not be mixed up.
        EXPECT_EQ(memberships->ids(), (std::set<int32_t>{0, 1, id}));
        EXPECT_EQ(memberships->roles().size(), 3u);
    }
    {
        const CDomainMembershipsProxy memberships = role->domainMemberships();
        EXPECT_EQ(memberships->ids(), (std::set<int32_t>{0, id}));
    }
    // Joining again must change nothing: the same three ids and three roles are expected as
    // before, so a repeated call adds no duplicates.
    role->_joinDomain();
    {
        const CDomainMembershipsProxy memberships = domain.domainMemberships();
        EXPECT_EQ(memberships->ids(), (std::set<int32_t>{0, 1, id}));
        EXPECT_EQ(memberships->roles().size(), 3u);
    }
    const std::string text = role->string();
    // None of type, priority, mdata and groups shows up in the role's text, although the input
    // named them. The domain's number appears under domain_oid, apart from the role's own oid.
    EXPECT_EQ(keysOf(text), (std::vector<std::string>{"capabilities", "description", "domain_oid", "domains",
                                                      "mod_time", "name", "oid"}));
    EXPECT_EQ(valueOf(text, "domain_oid"), std::to_string(id));
    EXPECT_EQ(valueOf(text, "oid"), std::to_string(role->uniqueID()));
    EXPECT_EQ(valueOf(text, "name"), "r");
    EXPECT_EQ(valueOf(text, "capabilities"), "domain:read");

    // Read back in another session, the domain is still of its role's kind and in group 1 alone.
    const int32_t pk = keyOf(*role);
    role.reset();
    std::unique_ptr<CPrstRole> read = readRole(another(), pk);
    EXPECT_EQ(keysOf(read->string()), keysOf(text));
    CPrstDomain& stored = **read->domain();
    EXPECT_EQ(stored.type(), CDomainID::user_role);
    EXPECT_EQ(groupsOf(stored), (std::vector<int32_t>{1}));
    EXPECT_EQ(read->domainID().id(), id);
}

// The name is checked after oid and mod_time have been applied, so a refused text still leaves
// those two values on the object. A caller that catches the failure does not get the former state
// back.
TEST_F(RoleRecords, ATextWithoutANameOrWithADomainsNameIsRefused) {
    std::unique_ptr<CPrstRole> role = newRole(*db);
    expectFailure(failureOf([&] { role->fromString("oid=4000\ndomains=Observers\nmod_time=" + hlx::CTimeT(100000).dateUTC() + "\nname="); }),
                  "Failed to set a role record from text.", "Missing 'name' key.", "CPrstRole::string",
                  "prst_generic");
    EXPECT_EQ(role->uniqueID(), 4000);
    EXPECT_EQ(role->modTime().value().value(), 100000);
    {
        const CDomainMembershipsProxy memberships = role->domainMemberships();
        EXPECT_EQ(memberships->ids(), (std::set<int32_t>{0, 1}));
    }
    storedDomain(*db, "name=Lab");
    // A role's name is set through its domain, so the refusal carries the domain's message and
    // location and not those of CPrstRole.
    expectFailure(failureOf([&] { newRole(*db)->fromString("name=Lab"); }), "Failed to set a domain record from text.",
                  "Domain name 'Lab' is already in use.", "CPrstDomain::string", "prst_generic");

    // The name and description are columns of the domain, hence the alias D, while other keys fall
    // to the role's own alias T. The match is case-sensitive: Name is not name and is passed on
    // unchanged as T.Name.
    EXPECT_EQ(role->columnRef("name"), "D.NAME");
    EXPECT_EQ(role->columnRef("description"), "D.DESCRIPTION");
    EXPECT_EQ(role->columnRef("mod_time"), "T.mod_time");
    EXPECT_EQ(role->columnRef("Name"), "T.Name");
}

TEST_F(RoleRecords, TheFirstCommitWritesTheDomainAndTheSecuredRecordBeforeTheRole) {
    // Storing the role is the only thing recorded after this, so the positions compared below come
    // from its commit and not from the setup.
    recorder().reset();
    std::unique_ptr<CPrstRole> role = storedRole(*db, "name=r\ncapabilities=");
    const std::vector<std::string> tables = committedTables();
    EXPECT_LT(firstOf(tables, "hlx_domains"), firstOf(tables, "hlx_roles"));
    EXPECT_LT(firstOf(tables, "hlx_secured_object"), firstOf(tables, "hlx_roles"));
    const int32_t pk = keyOf(*role);
    // The columns by index are 0 the reference to the domain, 1 its class entry, 2 the domain's
    // key, 3 the domain's oid and 4 the role's oid. The join yields a row only if the reference
    // points to an existing domain.
    const rows_t stored =
        rows("SELECT R.DOMAIN_REF, R.DOMAIN_REF_CL, D.PK, D.OID, R.OID FROM hlx_roles R, hlx_domains D "
             "WHERE D.PK = R.DOMAIN_REF AND R.PK = " + std::to_string(pk));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][1], "CPrstDomain[simple]");
    EXPECT_EQ(stored[0][3], std::to_string(role->domainID().id()));
    // The unique id of the role is its own, made from its key; new capabilities carry it.
    EXPECT_EQ(stored[0][4], std::to_string(((pk + 100) << 4)));
    EXPECT_EQ(role->helper().roleID().id(), role->uniqueID());
    EXPECT_EQ(value("SELECT ROLE_ID FROM hlx_capability"), std::to_string(role->uniqueID()));
    role.reset();

    // A stored id stays at post-construction, even one that the key would not give.
    EXPECT_EQ(readRole(another(), pk)->uniqueID(), std::stoi(stored[0][4]));
    const int32_t given = keyOf(*storedRole(*db, "name=given\noid=8000"));
    // Guards the next check: 8000 is 500 << 4, so a key of 400 would yield it anyway and the test
    // would prove nothing.
    EXPECT_NE((given + 100) << 4, 8000);
    EXPECT_EQ(readRole(another(), given)->uniqueID(), 8000);

    // Lookups by domain id and by name.
    CPrstRole& roles = db->sample<CPrstRole>("CPrstRole");
    // The first two lookups take the domain's oid, not the role's, and the third its name. All
    // three must lead to the one role, although a second role is stored by now.
    for (CPrstRole::list_t* found :
         {roles._selectByID(CDomainID(std::stoi(stored[0][3])), 6, 50),
          roles._selectByDomainID(CDomainID(std::stoi(stored[0][3])), 6, 50), roles._selectByDomainName("r", 6, 50)}) {
        const CPrstLookupResult<CPrstRole> result(found);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(keyOf(result.first()), pk);
    }
    // The lookup by name distinguishes upper and lower case, so R does not find r.
    const CPrstLookupResult<CPrstRole> none(roles._selectByDomainName("R", 6, 50));
    EXPECT_TRUE(none.empty());

    // Reading the role still works with a dangling reference, because the domain is loaded only
    // when something asks for it. The failure then comes from whichever call dereferences the
    // pointer first.
    execute("UPDATE hlx_roles SET DOMAIN_REF = -1");
    std::unique_ptr<CPrstRole> broken = readRole(another(), pk);
    // The pointer names the table of the identity it cannot load.
    for (const std::function<void()>& call : std::vector<std::function<void()>>{
             [&] { broken->domainID(); }, [&] { broken->name(); }, [&] { broken->_joinDomain(); }})
        expectTemplateFailure(failureOf(call), "Cannot dereference persistent object of type 'hlx_domains'.",
                              "No such object.", "CPrstUserClassPtr<REF_CLASS,OWNP,MLP,OLP,DLP,LOCK_PROXY,RGP>::_createIf");
}

// The entry in DOMAIN_REF_CL has the form Class[flag]. It serves only to fill an identity that has
// no class name yet, and does not overrule one that is already set.
TEST_F(RoleRecords, TheDomainClassEntryGivesAnIdentityWithoutAClassItsClassAndComplexFlag) {
    const int32_t pk = keyOf(*storedRole(*db, "name=r"));
    struct Case {
        std::string entry;
        std::string className;
        bool complex;
    };
    // Only the exact word complex sets the flag; a capital letter or a trailing blank counts as
    // not complex. The class name is taken as it stands, even for a class that is not the
    // domain's.
    const std::vector<Case> cases{
        {"CPrstDomain[complex]", "CPrstDomain", true},
        {"CPrstDomain[simple]", "CPrstDomain", false},
        {"CPrstDomain[Complex]", "CPrstDomain", false},
        {"CPrstDomain[complex ]", "CPrstDomain", false},
        {"Other[complex]", "Other", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        execute("UPDATE hlx_roles SET DOMAIN_REF_CL = '" + c.entry + "'");
        std::unique_ptr<CPrstRole> read = readRole(another(), pk);
        // Held by reference, so the checks after each refresh look at the same identity, which
        // refresh has to update in place.
        CPrstID& identity = read->domainRef().pointer().id();
        // A role's identity names its domain class already, so the entry does not change it.
        EXPECT_EQ(identity.className(), "CPrstDomain");
        EXPECT_FALSE(identity.isComplex());
        read->refresh(2, 6);
        EXPECT_EQ(identity.className(), "CPrstDomain");
        EXPECT_FALSE(identity.isComplex());

        // An empty class name is what makes the next refresh take class and flag from the entry.
        // Without this step the refresh leaves the identity alone, as just checked.
        identity.setClassName("");
        read->refresh(2, 6);
        EXPECT_EQ(identity.className(), c.className);
        EXPECT_EQ(identity.isComplex(), c.complex);
    }
}

// The role's row refers to its domain, so it has to be deleted first; on creation the order is the
// reverse.
TEST_F(RoleRecords, RemovingARoleDeletesItsRowBeforeItsDomainAndItsLinksWithTheirCapabilities) {
    std::unique_ptr<CPrstRole> role = storedRole(*db, "name=r\ncapabilities=policy:read");
    const int32_t pk = keyOf(*role);
    const std::string domainPK = value("SELECT DOMAIN_REF FROM hlx_roles");
    // Key and oid are read while the rows exist, because the checks at the end need them to look
    // for leftovers in tables that outlive the role.
    const std::string domainOID = value("SELECT OID FROM hlx_domains WHERE PK = " + domainPK);
    ASSERT_EQ(count("hlx_bi_domgrp_links", "BI_DEST_REF = " + domainPK), 1);
    role.reset();
    std::unique_ptr<CPrstRole> read = readRole(another(), pk);
    // Reset after the read, so the recorded tables belong to the removal alone.
    recorder().reset();
    read->remove();
    read->commit(2, 6);
    const std::vector<std::string> tables = committedTables();
    EXPECT_LT(firstOf(tables, "hlx_roles"), firstOf(tables, "hlx_domains"));
    EXPECT_EQ(count("hlx_roles"), 0);
    EXPECT_EQ(count("hlx_domains", "PK = " + domainPK), 0);
    EXPECT_EQ(count("hlx_role_links"), 0);
    EXPECT_EQ(count("hlx_capability"), 0);
    EXPECT_EQ(count("hlx_bi_domgrp_links", "BI_DEST_REF = " + domainPK), 0);
    EXPECT_EQ(count("hlx_domain_id", "DOMAIN_ID = " + domainOID), 0);
}

TEST_F(RoleRecords, ARoleWhoseDomainLeftGroupOneCanStillBeRemoved) {
    std::unique_ptr<CPrstRole> role = storedRole(*db, "name=r\ncapabilities=policy:read");
    CPrstDomain& domain = **role->domain();
    domain._removeGroup(CDomainGroupID::operators(), true);
    role->commit(2, 6);
    // An assertion that stops the test, since the removal below would say nothing about this case
    // if the domain were still in the group.
    ASSERT_FALSE(domain.isMember(CDomainGroupID::operators()));
    const int32_t pk = keyOf(*role);
    role.reset();
    std::unique_ptr<CPrstRole> read = readRole(another(), pk);
    read->remove();
    read->commit(2, 6);
    EXPECT_EQ(count("hlx_roles"), 0);
    EXPECT_EQ(count("hlx_capability"), 0);
}

// Drops type, mdata, priority and groups and keeps name and description. Keys are matched by case,
// so TYPE stays. The expected text comes from a second map, which keeps the comparison independent
// of how a map orders its keys.
TEST_F(RoleRecords, TheDomainKeysGoFromAMapAndNothingElse) {
    hlx::CStringMap all("name=r\ntype=1\nmdata=m\npriority=3\ngroups=Operators\ndescription=d", "\n", 0, false);
    CPrstRole::_removeDomainKeys(all);
    EXPECT_EQ(all.string(), hlx::CStringMap("name=r\ndescription=d", "\n", 0, false).string());
    hlx::CStringMap none("name=r\nTYPE=1", "\n", 0, false);
    const std::string before = none.string();
    CPrstRole::_removeDomainKeys(none);
    EXPECT_EQ(none.string(), before);
}

// A role's rights come from its stored capabilities with the read on domains that the role helper
// adds to a text, judged as the rights checks judge it; rows that an earlier release stored (the
// helper asked whether either line granted read) or that were changed in the file get it too.
TEST_F(RoleCapabilities, TheRightsOfStoredCapabilitiesReadDomainsAsTheRightsChecksReadThem) {
    struct Case {
        std::string capabilities;
        // Run on the role's rows (<<PK>> its key) before another session reads it.
        std::string change;
        // The rights as tableRights reports them, which can be wider than the stored rows.
        std::string rights;
    };
    const std::string domainRow =
        "PK IN (SELECT DEST_ATTR_REF FROM hlx_role_links WHERE SRC_ATTR_REF = <<PK>> AND DEST_NAME_KEY = 'domain')";
    // A stored domain row wins over the one for * and only gains read: mask 2 becomes read,write,
    // and mask 0 beside *:read,create becomes plain read without create. If the domain row is
    // missing, the rights of * are taken over and read is added, so *:write gives
    // domain:read,write. With *:read no domain line is needed at all.
    const std::vector<Case> cases{
        {"*:read/domain:write", "UPDATE hlx_capability SET RIGHTS = 2 WHERE " + domainRow, "*:read/domain:read,write"},
        {"*:read/domain:write", "", "*:read/domain:read,write"},
        {"*:write", "DELETE FROM hlx_role_links WHERE SRC_ATTR_REF = <<PK>> AND DEST_NAME_KEY = 'domain'",
         "*:write/domain:read,write"},
        {"*:read,create/domain:read", "UPDATE hlx_capability SET RIGHTS = 0 WHERE " + domainRow,
         "*:read,create/domain:read"},
        // What the earlier helper stored for "*:write" reads as the administrator's own domain line.
        {"*:write", "UPDATE hlx_capability SET RIGHTS = 1 WHERE " + domainRow, "*:write/domain:read"},
        {"policy:read", "DELETE FROM hlx_role_links WHERE SRC_ATTR_REF = <<PK>>", "domain:read"},
        {"*:read", "", "*:read"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities + " " + c.change);
        std::unique_ptr<CPrstRole> role =
            storedRole(*db, "name=stored" + std::to_string(++number) + "\ncapabilities=" + c.capabilities);
        const int32_t pk = keyOf(*role);
        role.reset();
        std::string change = c.change;
        // Replaces each marker, whose length is 6 characters, until none is left. The loop ends
        // because the digits put in never form a new marker.
        for (size_t at; (at = change.find("<<PK>>")) != std::string::npos;)
            change.replace(at, 6, std::to_string(pk));
        if (!change.empty())
            execute(change);
        std::unique_ptr<CPrstRole> read = readRole(another(), pk);
        CTableRightsEntry entry;
        read->tableRights(entry);
        EXPECT_EQ(entry.string(), c.rights);
        EXPECT_TRUE(entry.grants("domain", CAccessRights::read));
        EXPECT_EQ(capabilitiesOf(*read), c.rights);
    }
}

TEST_F(RoleCapabilities, TheLinksOfARoleAreSelectedByItsKeyAndNewRowsAreOneWay) {
    // Built from an identity alone, with no such row stored, which shows that the condition is
    // formed from the key without loading the role.
    CPrstRole byKey(db->context(), CPrstID("CPrstRole", false, CPrstSimpleID("hlx_roles", 42)), false);
    EXPECT_EQ(byKey.capabilities().linkCondition(),
              "(hlx_role_links.SRC_ATTR_NAME = 'CAPABILITIES' AND hlx_role_links.SRC_ATTR_REF = 42)");
    const hlx::CStringMap keys = byKey.capabilities().linkKeys();
    EXPECT_EQ(keys.get("SRC_ATTR_NAME"), "CAPABILITIES");
    EXPECT_EQ(keys.get("SRC_ATTR_REF"), "42");
    CPrstRole unstored(db->context(), CPrstID("CPrstRole", false, CPrstSimpleID("hlx_roles", -1)), false);
    EXPECT_EQ(unstored.capabilities().linkCondition(),
              "(hlx_role_links.SRC_ATTR_NAME = 'CAPABILITIES' AND hlx_role_links.SRC_ATTR_REF = -1)");

    std::unique_ptr<CPrstRole> role = storedRole(*db, "name=r\ncapabilities=policy:read");
    // The domain link that the helper added has the same form as the one named in the text; apart
    // from the name key the two rows are equal.
    EXPECT_EQ(rows("SELECT SRC_ATTR_NAME, DEST_ATTR_NAME, DEST_SEQ_KEY, DEST_NAME_KEY, SRC_ATTR_REF FROM hlx_role_links "
                   "ORDER BY DEST_NAME_KEY"),
              (rows_t{{"CAPABILITIES", "NO BILINK", "4294967295", "domain", std::to_string(keyOf(*role))},
                      {"CAPABILITIES", "NO BILINK", "4294967295", "policy", std::to_string(keyOf(*role))}}));
}

// Each refused call must leave both the cached links and the stored rows as they were. That is why
// the checks look at the collection first and count the rows only after a further commit.
TEST_F(RoleCapabilities, RefusalsOfTheCollectionChangeNothing) {
    std::unique_ptr<CPrstRole> role = storedRole(*db, "name=r\ncapabilities=policy:read");
    CPrstRole::capabilities_t& links = role->capabilities();
    expectTemplateFailure(failureOf([&] { links["missing"]; }), "Unable to find element indexed by 'missing'.",
                  "No such element.", "CPrstLinkByNameAttr<SRC_CLASS,REF_CLASS>::operator[]");
    expectTemplateFailure(failureOf([&] { links[0]; }), "Unable to find element indexed by 0.",
                  "The 'CPrstLinkByNameAttr' class does not support this type of indexing.",
                  "CPrstLinkByNameAttr<SRC_CLASS,REF_CLASS>::operator[]");
    // The size in the message is 2 because the cache holds policy and the added domain.
    expectTemplateFailure(failureOf([&] { links.remove("missing", true); }),
                  "Unable to find element 'missing' in cache with size 2.", "Element deleted or index out of bounds.",
                  "CPrstLinkByNameAttr<SRC_CLASS,REF_CLASS>::remove");
    expectTemplateFailure(failureOf([&] { links.fromString("x"); }), "Cannot deserialize persistent collections.",
                  "No support for it.", "CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::string");
    expectTemplateFailure(failureOf([&] { (*links.begin())->fromString("SrcRef=x"); }),
                          "Cannot deserialize persistent link objects.", "No support for it.",
                          "CPrstLink2Many<SRC,DEST>::string");
    EXPECT_EQ(links.size(), 2u);
    EXPECT_EQ(links["policy"]->rights().mask(), 1);
    role->commit(2, 6);
    EXPECT_EQ(count("hlx_role_links"), 2);
    EXPECT_EQ(count("hlx_capability"), 2);

    // A row that marks itself as of another kind of link has no name to be cached under.
    execute("UPDATE hlx_role_links SET DEST_NAME_KEY = 'WRONG_SUBCLASS' WHERE DEST_NAME_KEY = 'policy'");
    // Reading the role succeeds even with the odd row, since its links are loaded on first use.
    // The failure appears at begin(), and dropping the role afterwards must not delete rows.
    std::unique_ptr<CPrstRole> read = readRole(another(), keyOf(*role));
    expectTemplateFailure(failureOf([&] { read->capabilities().begin(); }), "Illegal method call.",
                          "Method requires an instance of CPrstLinkOrderedMany<SRC,DEST>.", "CPrstLink2Many::nameKey");
    read.reset();
    EXPECT_EQ(count("hlx_role_links"), 2);
    EXPECT_EQ(count("hlx_capability"), 2);
}

TEST_F(RoleCapabilities, ReplacingRemovingAndClearingLinksDeleteRowsAtTheNextCommit) {
    std::unique_ptr<CPrstRole> role = storedRole(*db, "name=r\ncapabilities=policy:read/account:read");
    const int32_t pk = keyOf(*role);
    role.reset();
    PolicySession& other = another();
    std::unique_ptr<CPrstRole> read = readRole(other, pk);
    const std::string oldPolicy = value("SELECT DEST_ATTR_REF FROM hlx_role_links WHERE DEST_NAME_KEY = 'policy'");

    // A capability inserted under a name that is linked replaces the link and its capability.
    std::unique_ptr<CPrstCapability> made = newCapability(other);
    // The unique_ptr has to let go here, otherwise it would delete the object at the end of the
    // test while the link's pointer still refers to it.
    CPrstCapability* capability = made.release();
    capability->fromString("target_class=policy\nrights=write\nrole_id=" + std::to_string(read->uniqueID()));
    read->capabilities().insert("policy", CPrstRole::capability_ptr_t(read->contextSession(), capability, nullptr));
    read->commit(2, 6);
    EXPECT_EQ(count("hlx_capability", "PK = " + oldPolicy), 0);
    EXPECT_EQ(count("hlx_role_links", "DEST_ATTR_REF = " + oldPolicy), 0);
    // Still three rows: account, domain and the new policy link in place of the old one. Inserting
    // under a linked name must not add a fourth.
    EXPECT_EQ(count("hlx_role_links"), 3);
    EXPECT_EQ(storedLinks(pk), (rows_t{{"account", "account", "1"}, {"domain", "domain", "1"}, {"policy", "policy", "2"}}));

    // Without the delete flag the cache alone changes.
    read->capabilities().remove("account", false);
    read->commit(2, 6);
    EXPECT_EQ(count("hlx_role_links"), 3);
    EXPECT_EQ(count("hlx_capability"), 3);

    // Read in a new session because the former object no longer has account in its cache. Here
    // clear() sees all three links and so can delete all three.
    std::unique_ptr<CPrstRole> again = readRole(another(), pk);
    again->capabilities().clear();
    EXPECT_EQ(again->capabilities().size(), 0u);
    again->commit(2, 6);
    EXPECT_EQ(count("hlx_role_links"), 0);
    EXPECT_EQ(count("hlx_capability"), 0);
    // Clearing and committing an empty collection is allowed and must not fail.
    again->capabilities().clear();
    again->commit(2, 6);
    // Without a capability the role still reads domains.
    EXPECT_EQ(capabilitiesOf(*readRole(another(), pk)), "domain:read");
}

TEST_F(RoleDecisions, ARoleWhoseCommitFailsLeavesNoCapabilityLinkDomainOrRole) {
    // Taken as a baseline, since domains may exist before the role does. The role's domain is
    // written ahead of the role's row, so the failed insert has to take it back as well.
    const int32_t domains = count("hlx_domains");
    execute("CREATE TRIGGER refuse_roles BEFORE INSERT ON hlx_roles BEGIN SELECT RAISE(ABORT, 'no roles'); END");
    std::unique_ptr<CPrstRole> role = newRole(*db);
    role->fromString("name=r\ncapabilities=policy:read/account:write");
    EXPECT_ANY_THROW(role->commit(2, 6));
    EXPECT_EQ(count("hlx_capability"), 0);
    EXPECT_EQ(count("hlx_role_links"), 0);
    EXPECT_EQ(count("hlx_roles"), 0);
    EXPECT_EQ(count("hlx_domains"), domains);
}

TEST_F(RoleDecisions, ARemovalWithoutWriteIsRefusedBeforeAnythingChanged) {
    std::unique_ptr<CPrstRole> role = storedRole(*db, "name=r\ncapabilities=policy:read");
    const int32_t pk = keyOf(*role);
    role.reset();
    std::unique_ptr<CPrstRole> read = readRole(another(), pk);
    // Narrows the rights on this object only; the stored capabilities are untouched. Removal needs
    // write, so read alone must not be enough.
    read->setAccessRights(CAccessRights(CAccessRights::read));
    const hlx::CException e = failureOf([&] { read->remove(); });
    expectFailure(e, "Cannot commit record " + std::to_string(read->uniqueID()) + " of class CPrstRole.",
                  "Access denied.", "CPrstRole::remove", "prst_generic");
    // The call is repeated to check the type, which the copy held as the base class no longer
    // shows. It also proves that the first refusal did not leave the role half removed.
    EXPECT_THROW(read->remove(), CSecurityException);
    EXPECT_FALSE(read->isRemoved());
    // The domain's group is checked too, because a removal reaches beyond the role's row; the
    // refusal has to come before any of these parts is touched.
    EXPECT_TRUE((**read->domain()).isMember(CDomainGroupID::operators()));
    EXPECT_EQ(count("hlx_roles"), 1);
    EXPECT_EQ(count("hlx_role_links"), 2);
}

// A domain removed on its own would leave the role with a reference that cannot be loaded. The
// refusal must also leave no mark on the domain, so the commit after it deletes nothing and the
// role can still be found by the domain's id.
TEST_F(RoleDecisions, ARolesDomainGoesOnlyWithItsRole) {
    std::unique_ptr<CPrstRole> role = storedRole(*db, "name=r");
    const int32_t pk = keyOf(*role);
    const int32_t id = role->domainID().id();
    role.reset();
    PolicySession& other = another();
    std::unique_ptr<CPrstDomain> domain = readDomain(other, std::stoi(value("SELECT DOMAIN_REF FROM hlx_roles")));
    expectFailure(failureOf([&] { domain->remove(); }),
                  "Cannot remove record " + std::to_string(id) + " of class CPrstDomain.",
                  "The domain of a role is removed with its role.", "CPrstDomain::remove", "prst_generic");
    EXPECT_FALSE(domain->isRemoved());
    domain->commit(2, 6);
    domain.reset();
    {
        const CPrstLookupResult<CPrstRole> found(other.sample<CPrstRole>("CPrstRole")._selectByID(CDomainID(id), 6, 50));
        ASSERT_EQ(found.size(), 1u);
    }
    std::unique_ptr<CPrstRole> read = readRole(other, pk);
    read->remove();
    read->commit(2, 6);
    EXPECT_EQ(count("hlx_domains", "OID = " + std::to_string(id)), 0);
    EXPECT_EQ(count("hlx_roles"), 0);
}

TEST_F(RoleDecisions, ACapabilityJoinsTheRoleOfItsRoleIdAndGrantsItsRights) {
    std::unique_ptr<CPrstRole> role = storedRole(*db, "name=r\ncapabilities=account:read");
    const int32_t pk = keyOf(*role);
    const int32_t roleID = role->uniqueID();
    EXPECT_EQ(std::to_string(roleID), value("SELECT ROLE_ID FROM hlx_capability WHERE TARGET_CLASS = 'account'"));
    role.reset();

    // Each call works in a session of its own, so nothing cached by a refused attempt can
    // influence the next. There is no commit here: joinRole itself has to store the capability and
    // its link.
    const auto joined = [&](const std::string& text) {
        PolicySession& session = another();
        std::unique_ptr<CPrstCapability> made = newCapability(session);
        CPrstCapability* capability = made.release();
        CPrstRole::capability_ptr_t pointer(session.session, capability, nullptr);
        capability->fromString(text);
        CPrstCapability::joinRole(pointer);
    };
    // There are two capabilities, account and the added domain, with one link each, so the same
    // number serves below to check both tables.
    const int32_t capabilities = count("hlx_capability");
    // The first two texts name ids that no role has. The third names the real role, but account is
    // linked there already, and joining refuses this where insert() on the collection would
    // replace the link.
    for (const auto& [text, reason] : std::vector<std::pair<std::string, std::string>>{
             {"target_class=policy\nrights=read\nrole_id=-1", "No role has the id -1."},
             {"target_class=policy\nrights=read\nrole_id=4711", "No role has the id 4711."},
             {"target_class=account\nrights=write\nrole_id=" + std::to_string(roleID),
              "Role 'r' already has a capability for 'account'."}}) {
        SCOPED_TRACE(text);
        expectFailure(failureOf([&] { joined(text); }), "Failed to set a rights record from text.", reason,
                      "CPrstCapability::joinRole", "prst_generic");
        EXPECT_EQ(count("hlx_capability"), capabilities);
        EXPECT_EQ(count("hlx_role_links"), capabilities);
    }

    joined("target_class=policy\nrights=read,write\nrole_id=" + std::to_string(roleID));
    std::unique_ptr<CPrstRole> read = readRole(another(), pk);
    EXPECT_EQ(capabilitiesOf(*read), "account:read/domain:read/policy:read,write");
    CTableRightsEntry entry;
    read->tableRights(entry);
    // Both rights are asked for at once, so one of them alone would not satisfy this; create was
    // not given and must not appear.
    EXPECT_TRUE(entry.hasRights("policy", CAccessRights(CAccessRights::read | CAccessRights::write)));
    EXPECT_FALSE(entry.allows("policy", CAccessRights::create));
}

// A linked capability is bound to its role and its target class. Its rights may change in place,
// but changing either of the other two would leave the link's name or its role out of step, so it
// is refused.
TEST_F(RoleDecisions, ACapabilityLeavesItsRoleWithItsLinkAndALinkedOneDoesNotMove) {
    std::unique_ptr<CPrstRole> role = storedRole(*db, "name=r\ncapabilities=account:read/policy:write");
    const int32_t pk = keyOf(*role);
    const int32_t roleID = role->uniqueID();
    role.reset();
    const int32_t policyPK = std::stoi(value("SELECT PK FROM hlx_capability WHERE TARGET_CLASS = 'policy'"));
    const int32_t accountPK = std::stoi(value("SELECT PK FROM hlx_capability WHERE TARGET_CLASS = 'account'"));

    std::unique_ptr<CPrstCapability> policy = readCapability(another(), policyPK);
    // The first text changes only the target class and the second only the role id, which shows
    // that either one alone is enough for the refusal.
    for (const std::string& text : {"target_class=account\nrights=write\nrole_id=" + std::to_string(roleID),
                                   std::string("target_class=policy\nrights=write\nrole_id=4711")}) {
        SCOPED_TRACE(text);
        expectFailure(failureOf([&] { policy->fromString(text); }), "Failed to set a rights record from text.",
                      "Delete the capability and insert it again to move it.", "CPrstCapability::string",
                      "prst_generic");
    }
    // The refusals changed nothing that a commit would write.
    const rows_t stored = rows("SELECT * FROM hlx_capability WHERE PK = " + std::to_string(policyPK));
    policy->commit(2, 6);
    EXPECT_EQ(rows("SELECT * FROM hlx_capability WHERE PK = " + std::to_string(policyPK)), stored);
    // The same target and role with other rights is accepted, and the mask goes from write 2 to
    // read 1.
    policy->fromString("target_class=policy\nrights=read\nrole_id=" + std::to_string(roleID));
    policy->commit(2, 6);
    EXPECT_EQ(value("SELECT RIGHTS FROM hlx_capability WHERE PK = " + std::to_string(policyPK)), "1");

    std::unique_ptr<CPrstCapability> account = readCapability(another(), accountPK);
    // Removing the capability takes its link along, so the role, read anew, no longer meets a link
    // to a missing row.
    account->remove();
    account->commit(2, 6);
    EXPECT_EQ(count("hlx_capability", "PK = " + std::to_string(accountPK)), 0);
    EXPECT_EQ(count("hlx_role_links", "DEST_ATTR_REF = " + std::to_string(accountPK)), 0);
    std::unique_ptr<CPrstRole> read = readRole(another(), pk);
    CTableRightsEntry entry;
    read->tableRights(entry);
    // The domain right stays, account is gone, and policy shows the read that was committed above.
    EXPECT_EQ(entry.string(), "domain:read/policy:read");
}

} // namespace
