#include "prst_generic/CPrstSecuredObjectImpl.h"
#include "standard/CTimeT.h"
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
    std::function<CPrstSecuredObjectImpl&()> record;
    std::function<void()> commit;
    std::shared_ptr<void> owner;
};

class SecuredText : public RoleSessions {
protected:
    void SetUp() override {
        RoleSessions::SetUp();
        lab = storedDomain(*db, "name=Lab");
        role = storedRole(*db, "name=r");
    }
    void TearDown() override {
        lab.reset();
        role.reset();
        RoleSessions::TearDown();
    }
    // A new policy, domain or domain group.
    SecuredHolder make(const std::string& kind) {
        SecuredHolder holder;
        const std::string name = kind + std::to_string(++m_made);
        if (kind == "policy") {
            std::shared_ptr<CPrstTFTPPolicy> policy(db->newPolicy().release());
            policy->fromString("name=" + name);
            holder.record = [policy]() -> CPrstSecuredObjectImpl& { return **policy->secured(); };
            holder.commit = [policy] { policy->commit(2, 6); };
            holder.owner = policy;
        } else if (kind == "domain") {
            std::shared_ptr<CPrstDomain> domain(newDomain(*db).release());
            domain->fromString("name=" + name);
            holder.record = [domain]() -> CPrstSecuredObjectImpl& { return **domain->secured(); };
            holder.commit = [domain] { domain->commit(2, 6); };
            holder.owner = domain;
        } else {
            std::shared_ptr<CPrstDomainGroup> group(db->make<CPrstDomainGroup>("CPrstDomainGroup").release());
            group->fromString("name=" + name);
            holder.record = [group]() -> CPrstSecuredObjectImpl& { return **group->secured(); };
            holder.commit = [group] { group->commit(2, 6); };
            holder.owner = group;
        }
        return holder;
    }

    std::unique_ptr<CPrstDomain> lab;
    std::unique_ptr<CPrstRole> role;

private:
    int m_made = 0;
};

TEST_F(SecuredText, TheDomainsTextIsReadByNameOrPlainIdAndAlwaysKeepsTheAdministrators) {
    const std::string labID = std::to_string(lab->domainID().id());
    const std::string roleName = "r";
    struct Case {
        std::string text;
        std::string written;
        std::string missing;
    };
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
            record.fromString("Observers");
            if (c.written.empty()) {
                expectFailure(failureOf([&] { record.fromString(c.text); }), "Cannot serialize secured object from text.",
                              "Domain '" + c.missing + "' does not exist.", "CPrstSecuredObjectImpl::string",
                              "prst_generic");
                // Cleared but for the Administrators, with the items before the failing one.
                EXPECT_EQ(record.string().rfind("Administrators", 0), 0u);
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
    SecuredHolder holder = make("policy");
    CPrstSecuredObjectImpl& record = holder.record();
    EXPECT_TRUE(record.evalDomainType(CDomainID::observers()));
    EXPECT_TRUE(record.evalDomainType(role->domainID()));
    EXPECT_FALSE(record.evalDomainType(lab->domainID()));
    EXPECT_FALSE(record.evalDomainType(CDomainID(4711)));

    record.fromString("r,Lab");
    holder.commit();
    const std::string roleID = std::to_string(role->domainID().id());
    const std::string labID = std::to_string(lab->domainID().id());
    EXPECT_EQ(rows("SELECT DOMAIN_ID, DOMAIN_TYPE FROM hlx_domain_id WHERE DOMAIN_ID IN (" + roleID + ", " + labID +
                   ") AND SRC_TABLE LIKE '%tftp_policy' ORDER BY DOMAIN_TYPE"),
              (rows_t{{labID, "0"}, {roleID, "1"}}));
}

TEST_F(SecuredText, APolicyWithAnUnknownDomainFailsAfterItsIdAndTimeWereTaken) {
    std::unique_ptr<CPrstTFTPPolicy> policy = db->newPolicy();
    expectFailure(failureOf([&] { policy->fromString("name=p\noid=5000\nmod_time=" + hlx::CTimeT(200000).dateUTC() + "\ndomains=Lab,nothing"); }),
                  "Cannot serialize secured object from text.", "Domain 'nothing' does not exist.",
                  "CPrstSecuredObjectImpl::string", "prst_generic");
    EXPECT_EQ(policy->oid(), 5000);
    EXPECT_EQ(policy->modTime().value().value(), 200000);
}

} // namespace
