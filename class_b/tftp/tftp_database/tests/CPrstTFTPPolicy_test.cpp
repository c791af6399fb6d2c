/*
 * Stores, reads, copies and selects TFTP policies through real sessions and checks both the
 * objects and the rows behind them. The fixtures build on PolicySessions, which supplies a first
 * session, further sessions on request, SQL helpers and the call recorder. A typical test commits
 * a policy in the first session and reads it in another one, so that the values checked have gone
 * through the database. The later tests cover access: rights are worked out from a token and the
 * stored domain memberships, and commit() refuses a change without write access.
 */
#include "oodb/CDBException.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "oodb_persistence/CSecurityStrategy.h"
#include "security/CSecurityException.h"
#include "standard/CTimeT.h"
#include "test_support/hlx_test.h"
#include "tftp_database/CPrstTFTPNames.h"
#include "tftp_database/tests/policy_sessions.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace policy_test;

namespace {

using table_t = std::vector<std::vector<std::string>>;

// The names of a policy list, which goes with its policies.
std::vector<std::string> policyNames(std::deque<CPrstTFTPPolicy*>* list) {
    // Takes over the list: the policies and the list itself are deleted here, so a result can be
    // passed in once and must not be null. The names are sorted, so the order in which a selection
    // returns them plays no part.
    std::vector<std::string> names;
    for (CPrstTFTPPolicy* policy : *list) {
        names.push_back(policy->name());
        delete policy;
    }
    delete list;
    std::sort(names.begin(), names.end());
    return names;
}

// The keys of a text form in their order.
std::vector<std::string> keysOfText(const std::string& text) {
    // Lines without "=" are skipped. This is needed because data ends with its own line feed:
    // "data=abc\n\ndescription=d" holds an empty line and still gives the keys data and
    // description.
    std::vector<std::string> keys;
    size_t start = 0;
    while (start < text.size()) {
        // On a last line without a line feed, find() gives npos, substr() then takes the rest, and
        // the start moves to the end of the text to stop the loop.
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (line.find('=') != std::string::npos)
            keys.push_back(line.substr(0, line.find('=')));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return keys;
}

// The text form lists its keys alphabetically, and the comparison depends on that order.
const std::vector<std::string> kPolicyKeys{"data", "description", "domains", "enabled", "mod_time", "name", "oid"};

} // namespace

class PolicyRecords : public PolicySessions {};

TEST_F(PolicyRecords, APolicyIsStoredWithItsSecuredRecordAndReadBackInItsTextForm) {
    std::unique_ptr<CPrstTFTPPolicy> policy = db->newPolicy();
    policy->fromString("name=p1\ndescription=d\nenabled=True\ndata=abc");
    // A new policy is in domain 0 alone. The roles of this token add domain 1, which is why two
    // domain rows are expected below.
    policy->addTokenRoles(administratorToken());
    policy->commit(2, 6);
    const std::string pk = std::to_string(keyOf(*policy));

    const table_t policies = rows("SELECT NAME, DESCRIPTION, ENABLED, DATA, OID, SECURED_REF FROM tftp_policy");
    ASSERT_EQ(policies.size(), 1u);
    // The data "abc" is stored with a closing line feed. The last column is compared with itself,
    // because the key of the secured record is not known beforehand; it is checked against that
    // record's PK next.
    EXPECT_EQ(policies[0], (std::vector<std::string>{"p1", "d", "1", "abc\n", std::to_string(policy->oid()),
                                                     policies[0][5]}));
    // Follows the references from row to row: the policy names its secured record, that names its
    // membership record, and the links lead from there to one row per domain.
    const table_t secured = rows("SELECT PK, DOM_MEMBERSHIPS_REF FROM hlx_secured_object");
    ASSERT_EQ(secured.size(), 1u);
    EXPECT_EQ(secured[0][0], policies[0][5]);
    const table_t memberships = rows("SELECT PK FROM hlx_domain_mships");
    ASSERT_EQ(memberships.size(), 1u);
    EXPECT_EQ(memberships[0][0], secured[0][1]);
    EXPECT_EQ(rows("SELECT SRC_ATTR_NAME, SRC_ATTR_REF, DEST_SEQ_KEY FROM hlx_domain_mships_links ORDER BY DEST_SEQ_KEY"),
              (table_t{{"DOM_LIST", memberships[0][0], "0"}, {"DOM_LIST", memberships[0][0], "1"}}));
    // The domain rows carry the key of the policy itself, not of its secured record, and a table
    // name prefixed with the domain id, such as "1_tftp_policy".
    EXPECT_EQ(rows("SELECT DOMAIN_ID, DOMAIN_TYPE, SRC_PK, SRC_TABLE FROM hlx_domain_id ORDER BY DOMAIN_ID"),
              (table_t{{"0", "1", pk, "0_tftp_policy"}, {"1", "1", pk, "1_tftp_policy"}}));
    // Each link names its own row.
    EXPECT_EQ(value("SELECT COUNT(*) FROM hlx_domain_mships_links L JOIN hlx_domain_id I ON I.PK = L.DEST_ATTR_REF "
                    "WHERE I.DOMAIN_ID = L.DEST_SEQ_KEY"),
              "2");
    // Without name rows the domains are written by id.
    EXPECT_EQ(keysOfText(policy->string()), kPolicyKeys);
    EXPECT_NE(policy->string().find("\ndomains=0,1\n"), std::string::npos) << policy->string();

    execute("INSERT INTO hlx_domain_name_id (PK, DOMAIN_ID, NAME) VALUES (1, 0, 'Administrators'), (2, 1, 'Observers')");
    // The name rows were added by plain SQL after the first session had written ids, so a new
    // session does the read that must show names.
    PolicySession& later = another();
    std::unique_ptr<CPrstTFTPPolicy> read = later.readPolicy(keyOf(*policy));
    EXPECT_EQ(read->typeName(), "CPrstTFTPPolicy");
    // The empty line after "data=abc" comes from the line feed that belongs to the data, followed
    // by the one that ends the entry.
    EXPECT_EQ(read->string(), "data=abc\n\ndescription=d\ndomains=Administrators,Observers\nenabled=true\nmod_time=" +
                                  read->modTime().value().dateUTC() + "\nname=p1\noid=" +
                                  std::to_string(policy->oid()) + "\n");
    EXPECT_EQ(read->modTime().value().value(), policy->modTime().value().value());
    EXPECT_NE(read->modTime().value().value(), 0);
}

TEST_F(PolicyRecords, TheTextSetterAppliesItsKeysAsTheConsoleHasAlwaysRead) {
    std::unique_ptr<CPrstTFTPPolicy> policy = db->newPolicy();
    EXPECT_EQ(keysOfText(policy->string()), kPolicyKeys);
    EXPECT_NE(policy->string().find("\nenabled=false\n"), std::string::npos);
    EXPECT_FALSE(policy->enabled());

    // Sets the starting values for the cases. The id, the time and the domains are in none of the
    // cases and must come out of each one unchanged.
    policy->fromString("name=x\ndescription=y\ndata=z\nenabled=true");
    policy->setOID(1616);
    policy->modTime() = hlx::CTimeT(86400);
    const std::string domains = (**policy->secured()).string();
    struct Case {
        const char* title;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string name, description, data;
        bool enabled;
    };
    // A text that leaves out description or data empties them, while enabled stays true as set
    // above. Data that is not empty ends with exactly one line feed: "abc" and "abc\n\n\n" both
    // become "abc\n", and "a\r\nb\r\n" already fits. For enabled, "True" reads as true but "1"
    // reads as false.
    const Case cases[] = {
        {"name alone", {{"name", "a"}}, "a", "", "", true},
        {"one line", {{"name", "a"}, {"data", "abc"}}, "a", "", "abc\n", true},
        {"line feeds at the end", {{"name", "a"}, {"data", "abc\n\n\n"}}, "a", "", "abc\n", true},
        {"line feeds only", {{"name", "a"}, {"data", "\n\n"}}, "a", "", "\n", true},
        {"carriage returns stay", {{"name", "a"}, {"data", "a\r\nb\r\n"}}, "a", "", "a\r\nb\r\n", true},
        {"empty data", {{"name", "a"}, {"data", ""}}, "a", "", "", true},
        {"enabled 1", {{"name", "a"}, {"enabled", "1"}}, "a", "", "", false},
        {"enabled True", {{"name", "a"}, {"enabled", "True"}}, "a", "", "", true},
        {"empty name", {{"name", ""}, {"description", "d"}}, "", "d", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The pairs are set one by one and passed to _set() directly, since data with line feeds
        // inside could not be told apart from separate entries in a text.
        hlx::CStringMap pairs(false);
        for (const auto& [key, text] : c.pairs)
            pairs.set(key, text);
        policy->_set(pairs);
        EXPECT_EQ(policy->name(), c.name);
        EXPECT_EQ(policy->description(), c.description);
        EXPECT_EQ(policy->data(), c.data);
        EXPECT_EQ(policy->enabled(), c.enabled);
        EXPECT_EQ(policy->oid(), 1616);
        EXPECT_EQ(policy->modTime().value().value(), 86400);
        EXPECT_EQ((**policy->secured()).string(), domains);
    }

    // Without "name" nothing of the four changes, but the id and the time are applied first.
    policy->fromString("name=kept\ndescription=kept\ndata=kept\nenabled=false");
    // 946684800 is 10957 days of 86400 seconds, the start of the year 2000. The failed call leaves
    // this time and the id 1632 in the policy, while the name, description, data and enabled flag
    // keep the values set just before.
    const hlx::CException e = hlx::test::caught<hlx::CException>(
        [&] { policy->fromString("oid=1632\nmod_time=Sat Jan 01 00:00:00 2000\ndescription=new\ndata=new"); });
    expectFailure(e, "Cannot set package record from text.", "Missing key 'name'.", "CPrstTFTPPolicy::_set",
                  "tftp_database");
    EXPECT_EQ(e.file().rfind("class_b/tftp/tftp_database/CPrstTFTPPolicy.", 0), 0u) << e.file();
    EXPECT_EQ(policy->oid(), 1632);
    EXPECT_EQ(policy->modTime().value().value(), 946684800);
    EXPECT_EQ(policy->name(), "kept");
    EXPECT_EQ(policy->description(), "kept");
    EXPECT_EQ(policy->data(), "kept\n");
    EXPECT_FALSE(policy->enabled());

    // An unreadable time stores time 0.
    policy->fromString("name=a\nmod_time=not a time");
    EXPECT_EQ(policy->modTime().value().value(), 0);

    // The text form reads back into the same policy. Its domains must exist as domain records, which
    // this session has none of, so the copy reads the text without them.
    policy->fromString("name=n\ndescription=d\ndata=line\nenabled=true\noid=1648");
    std::unique_ptr<CPrstTFTPPolicy> copy = db->newPolicy();
    // Splits the text form at line feeds into a map, so that the domains entry can be looked at
    // and later taken out.
    hlx::CStringMap text(policy->string(), "\n", 0, false);
    EXPECT_EQ(text.get("domains"), "0");
    // The read must fail at the domains, because id 0 has no domain record to resolve to. If it
    // does not throw, the test reports that itself.
    try {
        copy->fromString(text.string());
        ADD_FAILURE() << "the domain 0 has no record";
    } catch (hlx::CException& e) {
        EXPECT_EQ(e.reason().formatted(), "Domain '0' does not exist.");
    }
    text.erase("domains");
    // The same copy is used again after the failed read. Its data comes back as "line\n", since
    // the setter closes the text with one line feed.
    copy->fromString(text.string());
    EXPECT_EQ(copy->name(), "n");
    EXPECT_EQ(copy->description(), "d");
    EXPECT_EQ(copy->data(), "line\n");
    EXPECT_TRUE(copy->enabled());
    EXPECT_EQ(copy->oid(), 1648);
}

TEST_F(PolicyRecords, AssigningAPolicyToItselfChangesNothing) {
    std::unique_ptr<CPrstTFTPPolicy> stored = storedPolicy(*db, "p");
    // Read by a second session, so that the policy starts out unmodified and the check after the
    // assignment can show a change.
    std::unique_ptr<CPrstTFTPPolicy> read = another().readPolicy(keyOf(*stored));
    const std::string before = read->string();
    ASSERT_FALSE(read->isModified());
    // Assigning through a reference keeps compilers from warning about a plain self-assignment.
    CPrstTFTPPolicy& same = *read;
    *read = same;
    EXPECT_FALSE(read->isModified());
    EXPECT_EQ(read->string(), before);
    // The rights survive self-assignment, whereas assigning from another policy, as below, resets
    // them to none. Without a check for the same object the policy would lose its own rights here.
    EXPECT_EQ(read->accessRights().mask(), CAccessRights::all);

    // Another policy's values and memberships, in its own records; the rights become none.
    std::unique_ptr<CPrstTFTPPolicy> other = db->newPolicy();
    other->fromString("name=other\ndata=x");
    *other = *read;
    EXPECT_EQ(other->name(), "p");
    EXPECT_EQ(other->data(), "");
    EXPECT_EQ(other->oid(), read->oid());
    EXPECT_EQ(other->accessRights().mask(), CAccessRights::none);
    EXPECT_EQ(other->domainMemberships()->ids(), (std::set<int32_t>{0, 1}));
    // The memberships are copied by value into the target's own secured record. Sharing the record
    // would let a change to one policy alter the access to the other.
    EXPECT_NE(keyOf(**other->secured()), keyOf(**read->secured()));
}

TEST_F(PolicyRecords, ATimeAfter2038SurvivesCommitAndReload) {
    std::unique_ptr<CPrstTFTPPolicy> policy = db->newPolicy();
    // The automatic time is switched off first, so that the time given in the text is the one that
    // reaches the database.
    policy->setAutoModTime(false);
    policy->fromString("name=late\nmod_time=Sun Jan 01 00:00:00 2040");
    // This value is above 2147483647, the largest signed 32-bit number, so a 32-bit step anywhere
    // between text, object, column and reload would spoil it.
    EXPECT_EQ(policy->modTime().value().value(), 2208988800);
    policy->commit(2, 6);
    EXPECT_EQ(value("SELECT MOD_TIME FROM tftp_policy"), "2208988800");

    std::unique_ptr<CPrstTFTPPolicy> read = another().readPolicy(keyOf(*policy));
    EXPECT_EQ(read->modTime().value().value(), 2208988800);
    EXPECT_NE(read->string().find("\nmod_time=Sun Jan 01 00:00:00 2040\n"), std::string::npos) << read->string();
}

class GuardedCommits : public PolicySessions {};

TEST_F(GuardedCommits, AChangeOrARemovalWithoutWriteIsRefusedAndNothingIsWritten) {
    std::unique_ptr<CPrstTFTPPolicy> stored = storedPolicy(*db, "p");
    PolicySession& reader = another();
    struct Case {
        const char* title;
        bool remove;
    };
    // Both cases read the same stored policy afresh. The second one works only because the refused
    // change of the first left the row as it was.
    for (const Case& c : {Case{"modified", false}, Case{"removed", true}}) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<CPrstTFTPPolicy> read = reader.readPolicy(keyOf(*stored));
        // Read access alone lets the object be changed in memory. The refusal comes at commit(),
        // before a record is written.
        read->setAccessRights(CAccessRights(CAccessRights::read));
        if (c.remove)
            read->remove();
        else
            read->setDescription("changed");
        recorder().reset();
        const hlx::CException e = hlx::test::caught<CSecurityException>([&] { read->commit(2, 6); });
        expectFailure(e, "Cannot commit record " + std::to_string(stored->oid()) + " of class CPrstTFTPPolicy.",
                      "Access denied.", "CPersistentSecuredObject::commit", "tftp_database");
        EXPECT_EQ(e.file().rfind("class_a/prst_generic/CPersistentSecuredObject.", 0), 0u) << e.file();
        EXPECT_EQ(recorder().calls("commitRecord"), 0);
        EXPECT_EQ(rows("SELECT NAME, DESCRIPTION FROM tftp_policy"), (table_t{{"p", ""}}));
        // The two domain rows must still be there: a refused removal may not take the memberships
        // away and leave the policy behind.
        EXPECT_EQ(value("SELECT COUNT(*) FROM hlx_domain_id"), "2");
    }

    // Read only: the commit goes through whatever the rights.
    std::unique_ptr<CPrstTFTPPolicy> read = reader.readPolicy(keyOf(*stored));
    EXPECT_EQ(read->string(), stored->string());
    read->setAccessRights(CAccessRights(CAccessRights::none));
    // commit() asks for write access only when something has changed, so an untouched policy
    // passes even with no rights at all.
    EXPECT_NO_THROW(read->commit(2, 6));
    // With write alone a change goes through.
    read->setAccessRights(CAccessRights(CAccessRights::write));
    read->setDescription("written");
    read->commit(2, 6);
    EXPECT_EQ(rows("SELECT NAME, DESCRIPTION FROM tftp_policy"), (table_t{{"p", "written"}}));
}

TEST_F(GuardedCommits, ACopyOwnsANewSecuredRecordWithTheSameMembershipsAndNoRights) {
    std::unique_ptr<CPrstTFTPPolicy> stored = storedPolicy(*db, "p");
    std::unique_ptr<CPrstTFTPPolicy> read = another().readPolicy(keyOf(*stored));
    // The copy is made in memory and not committed, so its secured record is still new while the
    // original's is stored.
    CPrstTFTPPolicy copy(*read);
    EXPECT_TRUE(copy.isSecured());
    EXPECT_EQ(copy.typeName(), "CPrstTFTPPolicy");
    EXPECT_EQ(copy.name(), "p");
    EXPECT_EQ(copy.accessRights().mask(), CAccessRights::none);
    EXPECT_EQ(read->accessRights().mask(), CAccessRights::all);
    CPrstSecuredObjectImpl& mine = **copy.secured();
    CPrstSecuredObjectImpl& theirs = **read->secured();
    EXPECT_NE(&mine, &theirs);
    EXPECT_TRUE(static_cast<CPrstUserBase&>(mine).isNew());
    EXPECT_EQ(mine.membershipSet().ids(), (std::set<int32_t>{0, 1}));
    EXPECT_EQ(mine.membershipSet().roles(), theirs.membershipSet().roles());
    // Equal ids and roles are not enough: the two sets must be separate objects, or a change to
    // the copy's memberships would reach the original.
    EXPECT_NE(&mine.membershipSet(), &theirs.membershipSet());
}

class PolicyRights : public PolicySessions {
protected:
    // A reader of domain 5: read and write on policies, read on every other table.
    static CUserAccessToken readerOfFive() {
        CUserAccessToken token;
        // The line for the policy table takes precedence over the "*" line below: on policies the
        // token gives read and write, on another table such as "sample" just read.
        token.grantAccess(CDomainID(5), POLICY_OBJECT_NAME(), CAccessRights::read | CAccessRights::write);
        token.grantAccess(CDomainID(5), "*", CAccessRights::read);
        return token;
    }
};

TEST_F(PolicyRights, TheRightsOfALoadedPolicyComeFromTheTokenOverItsStoredMemberships) {
    const int32_t five = policyIn(*db, "five", {5});
    const int32_t seven = policyIn(*db, "seven", {7});
    PolicySession& reader = another();
    struct Case {
        const char* title;
        int32_t policy;
        CUserAccessToken token;
        std::string table;
        int32_t rights;
    };
    // The administrator's token names domain 0 with a mask of 1, yet gives all rights, even on a
    // policy made for domain 7. The other rows depend on a shared domain and on the line for the
    // table asked for.
    const Case cases[] = {
        {"an administrator", seven, CUserAccessToken(CDomainID(0), POLICY_OBJECT_NAME(), CAccessRights(1)),
         POLICY_OBJECT_NAME(), CAccessRights::all},
        {"the policy line", five, readerOfFive(), POLICY_OBJECT_NAME(), CAccessRights::read | CAccessRights::write},
        {"the line of all tables", five, readerOfFive(), "sample", CAccessRights::read},
        {"no shared domain", seven, readerOfFive(), POLICY_OBJECT_NAME(), CAccessRights::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<CPrstTFTPPolicy> read = reader.readPolicy(c.policy);
        read->setAccessToken(c.token);
        // effectiveRights() works the rights out for the given table and returns them. The rights
        // stored in the policy, which commit() uses, are renewed further down when the proxy is
        // released.
        EXPECT_EQ(read->effectiveRights(c.table).mask(), c.rights);
        // A released writable proxy stores the rights on the table set for the token.
        read->setTableName(c.table, CISecuredObject::derivedRights);
        { CDomainMembershipsProxy released = read->domainMemberships(); }
        EXPECT_EQ(read->accessRights().mask(), c.rights);
    }
}

TEST_F(PolicyRights, MembershipsThatCannotBeReadLeaveNoRightsAndTheNextChangeIsRefused) {
    const int32_t five = policyIn(*db, "five", {5});
    PolicySession& reader = another();
    std::unique_ptr<CPrstTFTPPolicy> read = reader.readPolicy(five);
    read->setAccessToken(readerOfFive());
    read->setTableName(POLICY_OBJECT_NAME(), CISecuredObject::derivedRights);
    // Setting the token and the table does not change the stored rights yet. They are still those
    // from the read, so the drop to none below must come from the released proxy.
    ASSERT_EQ(read->accessRights().mask(), CAccessRights::all);

    // The memberships' record cannot be read when the released proxy works the rights out.
    recorder().refuse("fastSelect", "", "hlx_domain_mships");
    { CDomainMembershipsProxy released = read->domainMemberships(); }
    // An empty name lifts the refusal, so that the statements after this line work again.
    recorder().refuse("");
    // Rights that cannot be worked out become none instead of staying as they were. Keeping the
    // old value would let the change below through.
    EXPECT_EQ(read->accessRights().mask(), CAccessRights::none);
    read->setDescription("changed");
    EXPECT_THROW(read->commit(2, 6), CSecurityException);
    EXPECT_EQ(value("SELECT DESCRIPTION FROM tftp_policy WHERE NAME = 'five'"), "");
    host.takeFailure();

    // Nothing of the failed read was kept: the next use reads the memberships.
    EXPECT_EQ(read->effectiveRights(POLICY_OBJECT_NAME()).mask(), CAccessRights::read | CAccessRights::write);
    { CDomainMembershipsProxy released = read->domainMemberships(); }
    // The description set before the refused commit is still pending in the object, so this second
    // commit writes it without setting it again.
    read->commit(2, 6);
    EXPECT_EQ(value("SELECT DESCRIPTION FROM tftp_policy WHERE NAME = 'five'"), "changed");
}

class PolicySelection : public PolicySessions {};

TEST_F(PolicySelection, ASelectionByDomainsReturnsEachMemberPolicyOnce) {
    // Without the last argument a policy is also in domain 0, so "both" is in 0 and 5. With false
    // it is just in the listed domains, so "five" and "seven" are out of reach through domain 0.
    policyIn(*db, "administrators", {});
    policyIn(*db, "both", {5});
    policyIn(*db, "five", {5}, false);
    policyIn(*db, "seven", {7}, false);
    // A secured record of another table in domain 5 with the key of a policy selects nothing here.
    execute("INSERT INTO hlx_domain_id (PK, DOMAIN_ID, SRC_PK, SRC_TABLE, DOMAIN_TYPE) SELECT 900, 5, PK, '5_hlx_roles', 0 "
            "FROM tftp_policy WHERE NAME = 'seven'");

    PolicySession& reader = another();
    auto& sample = reader.sample<CPrstTFTPPolicy>("CPrstTFTPPolicy");
    // A fresh membership set already contains domain 0, so adding 5 gives two domains. The sets
    // below call clear(true) first to get rid of it.
    CDomainMemberships zeroAndFive;
    zeroAndFive.add(5, CDomainID::device);
    recorder().reset();
    // "both" matches through domain 0 and through domain 5 but is listed once, so there are three
    // names and not four.
    EXPECT_EQ(policyNames(sample.fastSelectRec(zeroAndFive, 6, 50)),
              (std::vector<std::string>{"administrators", "both", "five"}));
    EXPECT_EQ(recorder().lastArguments("openStatement").back(), "tftp_policy.dom_2");

    CDomainMemberships five;
    five.clear(true);
    five.add(5, CDomainID::device);
    EXPECT_EQ(policyNames(sample.fastSelectRec(five, 6, 50)), (std::vector<std::string>{"both", "five"}));

    // A reader of no domain finds nothing, and no statement runs.
    CDomainMemberships none;
    none.clear(true);
    recorder().reset();
    EXPECT_EQ(policyNames(sample.fastSelectRec(none, 6, 50)), std::vector<std::string>{});
    // Asking for more after an empty selection must also give an empty list and not null, because
    // policyNames() dereferences what it gets.
    EXPECT_EQ(policyNames(sample.fastSelectNext(50)), std::vector<std::string>{});
    EXPECT_EQ(recorder().calls("fastSelect"), 0);
    EXPECT_EQ(recorder().calls("fastSelectNext"), 0);
    EXPECT_EQ(recorder().calls("openStatement"), 0);
}

class PolicyPrototypes : public PolicySessions {};

TEST_F(PolicyPrototypes, TheFrameworksRefusalsNameThePolicyClassAndTable) {
    // No policy has this key, so the read finds 0 rows and the message gives the table and key it
    // looked for.
    hlx::CException missing = hlx::test::caught<hlx::CException>([&] { db->readPolicy(4711); });
    EXPECT_EQ(missing.message().formatted(), "Cannot create persistent object instance.");
    EXPECT_EQ(missing.reason().formatted(), "Database inconsistency with 0 matches for <tftp_policy,4711>.");
    host.takeFailure();

    CPrstUserClassFactory<CPrstTFTPPolicy> policies(db->session);
    hlx::CException noObject = hlx::test::caught<hlx::CException>(
        [&] { policies.createNew(TFTP_POLICY_CLASS_NAME(), TFTP_POLICY_TABLE_NAME(), false, nullptr); });
    EXPECT_EQ(noObject.message().formatted(), "Cannot create an instance of persistent class 'CPrstTFTPPolicy'.");
    EXPECT_EQ(noObject.reason().formatted(), "Persistent object is not default constructible.");
    EXPECT_EQ(noObject.module(), "tftp_database");
    // The same word appears in the text setter's message "Cannot set package record from text.",
    // so the two should change together.
    EXPECT_EQ(TFTP_POLICY_RECORD_TYPE(), "package");
}

TEST_F(PolicyPrototypes, ASecuredRecordOrItsMembershipsReadThroughAStrategyAreNeverRefused) {
    std::unique_ptr<CPrstTFTPPolicy> stored = storedPolicy(*db, "p");
    // With a single policy stored, each of these tables has one row, so the queries need no
    // condition to find the right key.
    const int32_t securedKey = std::stoi(value("SELECT PK FROM hlx_secured_object"));
    const int32_t membershipsKey = std::stoi(value("SELECT PK FROM hlx_domain_mships"));
    PolicySession& reader = another();
    // A reader without any right on any table.
    CUserAccessToken nobody;
    nobody.revokeAll();

    // The strategy carries a token without rights, and the record is read all the same. These
    // helper records must stay readable, since the rights on a policy are worked out from the
    // memberships they lead to.
    CPrstObjectPtr<CPrstSecuredObjectImpl> secured(
        reader.session,
        CPrstID(SECURED_OBJECT_IMPL_CLASS_NAME(), false, CPrstSimpleID(SECURED_OBJECT_TABLE_NAME(), securedKey)), true,
        nullptr, new CSecurityStrategy<CPrstSecuredObjectImpl>(nobody, POLICY_OBJECT_NAME()));
    EXPECT_EQ(secured->string(), "0,1");
    CPrstObjectPtr<CPrstDomainMemberships> memberships(
        reader.session,
        CPrstID(DOMAIN_MEMBERSHIPS_CLASS_NAME(), false, CPrstSimpleID(DOMAIN_MSHIPS_TABLE_NAME(), membershipsKey)),
        true, nullptr, new CSecurityStrategy<CPrstDomainMemberships>(nobody, POLICY_OBJECT_NAME()));
    // The ids match the "0,1" read through the secured record above, so both ways reach the
    // complete set of domains.
    EXPECT_EQ(memberships->ids(), (std::set<int32_t>{0, 1}));
}
