/*
 * Checks how a secured record reads a comma-separated text of domain names and ids into
 * memberships and writes it back, for policies, domains and domain groups alike. SecuredHolder
 * puts the three classes behind the same callbacks, so one test body can run over each kind. The
 * fixture stores a device domain, Lab, and a role, r, before each test, and evalDomainType decides
 * whether a domain from a text becomes a role membership. The last test counts the selects that
 * the name lookup costs.
 */
#include "oodb_persistence/testing/CIFacadeRecorder.h"
#include "oodb_persistence/testing/CPrstTestHost.h"
#include "prst_generic/CPrstSecuredObjectImpl.h"
#include "standard/CTimeT.h"
#include "test_support/hlx_test.h"
#include "tftp_database/tests/role_sessions.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace role_test;

namespace {

// A secured object of one class, made new in the session, and its secured record.
struct SecuredHolder {
    // The reference points into the object, so it is good only while the holder or a copy of its
    // callbacks lives.
    std::function<CPrstSecuredObjectImpl&()> record;
    // The object's own text setter with its name and the lines given.
    std::function<void(const std::string&)> set;
    std::function<void()> commit;
    std::function<int32_t()> key;
    std::string table;
    // A shared_ptr<void> still deletes through the real class, because the deleter was fixed when
    // the pointer was first made.
    std::shared_ptr<void> owner;
};

// The object set from its name, kept by the holder.
template <class X>
SecuredHolder hold(std::shared_ptr<X> object, const std::string& name, const std::string& table) {
    object->fromString("name=" + name);
    SecuredHolder holder;
    holder.record = [object]() -> CPrstSecuredObjectImpl& { return **object->secured(); };
    // Both captures are copies, since the parameters end with hold(). The name is repeated in each
    // text ahead of the lines given.
    holder.set = [object, name](const std::string& text) { object->fromString("name=" + name + "\n" + text); };
    holder.commit = [object] { object->commit(2, 6); };
    // Read at the time of the call; the test below asks for it after its commit.
    holder.key = [object] { return keyOf(*object); };
    holder.table = table;
    holder.owner = object;
    return holder;
}

class SecuredText : public RoleSessions {
protected:
    // The base class goes first because the domain and the role are stored through its db.
    void SetUp() override {
        RoleSessions::SetUp();
        lab = storedDomain(*db, "name=Lab");
        role = storedRole(*db, "name=r");
    }
    // The objects go before the base class tears down the session they were made in.
    void TearDown() override {
        lab.reset();
        role.reset();
        RoleSessions::TearDown();
    }
    // A new policy, domain or domain group.
    SecuredHolder make(const std::string& kind) {
        // The counter keeps names apart within a test: policy1, then domain2, then group3.
        const std::string name = kind + std::to_string(++m_made);
        // A kind other than policy or domain ends up as a domain group, with no check for
        // misspelling.
        if (kind == "policy")
            return hold(std::shared_ptr<CPrstTFTPPolicy>(db->newPolicy().release()), name, "tftp_policy");
        if (kind == "domain")
            return hold(std::shared_ptr<CPrstDomain>(newDomain(*db).release()), name, "hlx_domains");
        return hold(std::shared_ptr<CPrstDomainGroup>(db->make<CPrstDomainGroup>("CPrstDomainGroup").release()), name,
                    "hlx_domain_groups");
    }

    std::unique_ptr<CPrstDomain> lab;
    std::unique_ptr<CPrstRole> role;

private:
    int m_made = 0;
};

TEST_F(SecuredText, TheDomainsTextIsReadByNameOrPlainIdAndAlwaysKeepsTheAdministrators) {
    const std::string labID = std::to_string(lab->domainID().id());
    const std::string roleName = "r";
    // An empty written marks a text that must fail, with missing as the item the message names. No
    // accepted text can need an empty written, since the Administrators are in each result.
    struct Case {
        std::string text;
        std::string written;
        std::string missing;
    };
    // A blank before an item is dropped, but one after it belongs to the name, so "Lab " is
    // unknown. A comma at the end adds nothing, while an empty item elsewhere fails. A plain
    // number is an id, so 1 gives Observers; with a sign it is looked up as a name. Id 0 and
    // Administrators together make one entry.
    const std::vector<Case> cases{
        {"", "Administrators", ""},
        {"Lab", "Administrators,Lab", ""},
        {" Lab,1", "Administrators,Lab,Observers", ""},
        {"Observers, " + labID, "Administrators,Lab,Observers", ""},
        {"Lab,", "Administrators,Lab", ""},
        {"0,Administrators", "Administrators", ""},
        {"r", "Administrators,r", ""},
        {"Lab ,Observers", "", "Lab "},
        {"+1", "", "+1"},
        {"-" + labID, "", "-" + labID},
        {"Lab,,Observers", "", ""},
        {",Lab", "", ""},
        {"Lab,  ,1", "", ""},
        {"nothing", "", "nothing"},
    };
    for (const std::string kind : {"policy", "domain", "group"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(kind + ": '" + c.text + "'");
            SecuredHolder holder = make(kind);
            CPrstSecuredObjectImpl& record = holder.record();
            // Gives the record a membership that the next text must replace; had the text merely
            // been added, Observers would show up in results such as Administrators,Lab.
            record.fromString("Observers");
            if (c.written.empty()) {
                expectFailure(failureOf([&] { record.fromString(c.text); }), "Cannot serialize secured object from text.",
                              "Domain '" + c.missing + "' does not exist.", "CPrstSecuredObjectImpl::string",
                              "prst_generic");
                // Cleared but for the Administrators, with the items before the failing one.
                EXPECT_EQ(record.string().rfind("Administrators", 0), 0u);
                // Neither the earlier membership nor an item after the failing one may be there:
                // in "Lab ,Observers" reading stops at the first item.
                EXPECT_EQ(record.string().find("Observers"), std::string::npos);
                continue;
            }
            record.fromString(c.text);
            EXPECT_EQ(record.string(), c.written);
            holder.commit();
        }
    }
}

TEST_F(SecuredText, ASingleMembershipIsWrittenWithoutAComma) {
    SecuredHolder holder = make("policy");
    CPrstSecuredObjectImpl& record = holder.record();
    {
        CDomainMembershipsProxy memberships = record.domainMemberships();
        // This goes through the memberships because a text would put the Administrators back.
        // Force is needed, as an unforced erase keeps domain 0.
        memberships->erase(CDomainID::administrators().id(), true);
        memberships->add(lab->domainID(), CDomainID::device);
    }
    EXPECT_EQ(record.string(), "Lab");
    {
        CDomainMembershipsProxy memberships = record.domainMemberships();
        memberships->erase(lab->domainID().id(), true);
    }
    EXPECT_EQ(record.string(), "");
}

TEST_F(SecuredText, ARoleDomainIsARoleMembershipAndADeviceDomainIsNot) {
    const std::string roleID = std::to_string(role->domainID().id());
    const std::string labID = std::to_string(lab->domainID().id());
    for (const std::string kind : {"policy", "domain", "group"}) {
        SCOPED_TRACE(kind);
        SecuredHolder holder = make(kind);
        CPrstSecuredObjectImpl& record = holder.record();
        // True means a role's domain. The Observers count as one without any role stored, and an
        // id that no domain has gives false, not a failure.
        EXPECT_TRUE(record.evalDomainType(CDomainID::observers()));
        EXPECT_FALSE(record.evalDomainType(CDomainID::administrators()));
        EXPECT_TRUE(record.evalDomainType(role->domainID()));
        EXPECT_FALSE(record.evalDomainType(lab->domainID()));
        EXPECT_FALSE(record.evalDomainType(CDomainID(4711)));

        // Through the object's own "domains" key.
        holder.set("domains= r," + labID);
        EXPECT_EQ(record.string(), "Administrators,Lab,r");
        holder.commit();
        // SRC_TABLE is the domain id, an underscore and the table, so the IN list picks the two
        // rows just added and leaves out the one for domain 0. Sorting by type puts the device
        // first.
        EXPECT_EQ(rows("SELECT DOMAIN_ID, DOMAIN_TYPE FROM hlx_domain_id WHERE SRC_PK = " + std::to_string(holder.key()) +
                       " AND SRC_TABLE IN ('" + roleID + "_" + holder.table + "', '" + labID + "_" + holder.table +
                       "') ORDER BY DOMAIN_TYPE"),
                  (rows_t{{labID, "0"}, {roleID, "1"}}));
    }
}

TEST_F(SecuredText, TheAdministratorsDomainIsARolesOnlyWhenARoleHasIt) {
    SecuredHolder holder = make("policy");
    CPrstSecuredObjectImpl& record = holder.record();
    EXPECT_FALSE(record.evalDomainType(CDomainID::administrators()));
    std::unique_ptr<CPrstRole> administrators = storedRole(*db, "name=a");
    // Moves the new role to the built-in domain with id 0 directly in the tables. The same record
    // then answers differently, so the answer comes from the current rows and not from an earlier
    // call.
    execute("UPDATE hlx_roles SET DOMAIN_REF = (SELECT PK FROM hlx_domains WHERE OID = 0) WHERE PK = " +
            std::to_string(keyOf(*administrators)));
    EXPECT_TRUE(record.evalDomainType(CDomainID::administrators()));
    // Id 0 stays out of a text, whatever its type.
    record.fromString("Administrators,Lab");
    EXPECT_EQ(record.string(), "Administrators,Lab");
}

TEST_F(SecuredText, ASessionWithoutRolesKnowsOnlyTheObserversAsARoleDomain) {
    PolicySession& plain = another(policyClasses());
    std::unique_ptr<CPrstTFTPPolicy> policy = plain.newPolicy();
    policy->fromString("name=p");
    CPrstSecuredObjectImpl& record = **policy->secured();
    EXPECT_TRUE(record.evalDomainType(CDomainID::observers()));
    EXPECT_FALSE(record.evalDomainType(CDomainID::administrators()));
    // In the session with roles this same domain gives true; here the role classes are not
    // registered, so it counts as a device domain.
    EXPECT_FALSE(record.evalDomainType(role->domainID()));
    EXPECT_FALSE(record.evalDomainType(lab->domainID()));
    record.fromString("Observers, Lab,Administrators");
    EXPECT_EQ(record.string(), "Administrators,Lab,Observers");
    policy->commit(2, 6);
    // Domain 0 has type 1 although evalDomainType gives false for it: its row comes from the new
    // record and not from the text.
    EXPECT_EQ(rows("SELECT DOMAIN_ID, DOMAIN_TYPE FROM hlx_domain_id WHERE SRC_PK = " + std::to_string(keyOf(*policy)) +
                   " AND SRC_TABLE LIKE '%tftp_policy' ORDER BY DOMAIN_ID"),
              (rows_t{{"0", "1"}, {"1", "1"}, {std::to_string(lab->domainID().id()), "0"}}));
}

TEST_F(SecuredText, APolicyWithAnUnknownDomainFailsAfterItsIdAndTimeWereTaken) {
    std::unique_ptr<CPrstTFTPPolicy> policy = db->newPolicy();
    expectFailure(failureOf([&] { policy->fromString("name=p\noid=5000\nmod_time=" + hlx::CTimeT(200000).dateUTC() + "\ndomains=Lab,nothing"); }),
                  "Cannot serialize secured object from text.", "Domain 'nothing' does not exist.",
                  "CPrstSecuredObjectImpl::string", "prst_generic");
    // A failed text is not undone: values taken before the domains line stay in the object, so a
    // caller should not go on to commit it.
    EXPECT_EQ(policy->oid(), 5000);
    EXPECT_EQ(policy->modTime().value().value(), 200000);

    // At the end of a line the blank goes with the parse of the text.
    std::unique_ptr<CPrstTFTPPolicy> trailing = db->newPolicy();
    // Given straight to the record, "Lab " is refused as an unknown name. Here the line parser
    // trims it first.
    trailing->fromString("name=q\ndomains=Observers,Lab ");
    EXPECT_EQ(valueOf(trailing->string(), "domains"), "Administrators,Lab,Observers");
}

// The fast selects of the recorder by statement: the one-name lookup and the many-names one.
std::pair<int, int> domainLookups(CIFacadeRecorder& recorder) {
    std::pair<int, int> counts{0, 0};
    for (const char* operation : {"fastSelect", "fastSelectValues"})
        for (const std::vector<std::string>& call : recorder.arguments(operation))
            for (const std::string& argument : call) {
                // Compared whole, because domain.name is also the beginning of domain.names, which
                // the next line counts by prefix.
                counts.first += argument == "domain.name" ? 1 : 0;
                counts.second += argument.rfind("domain.names", 0) == 0 ? 1 : 0;
            }
    return counts;
}

TEST_F(SecuredText, TheNamedDomainsAreOneSelectAndAStatementFileWithoutItLooksUpEachName) {
    SecuredHolder holder = make("policy");
    CPrstSecuredObjectImpl& record = holder.record();
    // Leaves out the selects made while the policy was set up, so the counts belong to the text
    // alone.
    recorder().reset();
    record.fromString("Lab,Observers,Lab");
    EXPECT_EQ(record.string(), "Administrators,Lab,Observers");
    // Three items, one of them repeated, cost a single select, and writing the text back adds none
    // of either kind.
    EXPECT_EQ(domainLookups(recorder()), (std::pair<int, int>{0, 1}));

    // A folder whose statement file predates the select by many names.
    std::string statements = hlx::test::readFile(prst_test::CPrstTestHost::shippedSpecFile("sql_statements.spec"));
    const size_t start = statements.find("name=domain.names\n");
    ASSERT_NE(start, std::string::npos);
    // Removes the section up to and including its blank line: the length is the distance to that
    // line plus its two line ends. The check above matters, since erase throws when the start is
    // npos.
    statements.erase(start, statements.find("\n\n", start) + 2 - start);
    // The files have to be in place before the next session is opened, as that session is to work
    // with them.
    host.writeSpecFiles(statements, hlx::test::readFile(prst_test::CPrstTestHost::shippedSpecFile("sql_table_groups.spec")));
    PolicySession& older = another(policyClasses());
    std::unique_ptr<CPrstTFTPPolicy> policy = older.newPolicy();
    recorder().reset();
    policy->fromString("name=older\ndomains=Lab,Observers,Lab");
    EXPECT_EQ(valueOf(policy->string(), "domains"), "Administrators,Lab,Observers");
    EXPECT_EQ(domainLookups(recorder()).second, 0);
    // Lab and Observers need one lookup each; whether the repeated Lab costs a third is left open.
    EXPECT_GE(domainLookups(recorder()).first, 2);
}

} // namespace
