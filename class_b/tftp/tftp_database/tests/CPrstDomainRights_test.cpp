#include "security/CAccessRights.h"
#include "security/CISecuredObject.h"
#include "security/CSecurityException.h"
#include "security/CUserAccessToken.h"
#include "tftp_database/tests/domain_sessions.h"

#include <gtest/gtest.h>

using namespace domain_test;

namespace {

// What a reader's strategy gives the object it attaches to: the token, and the rights the token
// gives it on the table (write at most for an insert).
void giveToken(CISecuredObject& object, const CUserAccessToken& token, const std::string& table, bool insert) {
    object.setAccessToken(token);
    if (insert) {
        object.setTableName(table);
        object.setAccessRights(CAccessRights(CAccessRights::write));
        return;
    }
    object.setTableName(table, CISecuredObject::derivedRights);
    object.setAccessRights(object.effectiveRights(table));
}

const int32_t kAll = CAccessRights::read | CAccessRights::write | CAccessRights::create;

class DomainRights : public DomainSessions {
protected:
    void SetUp() override {
        DomainSessions::SetUp();
        scope = storedDomain(*db, "name=scope");
        group = storedGroup(*db, "name=g");
        inScope(*group);
    }
    void TearDown() override {
        group.reset();
        scope.reset();
        DomainSessions::TearDown();
    }
    // The record becomes a member of the scope domain, stored.
    template <class X>
    void inScope(X& object) {
        {
            CDomainMembershipsProxy memberships = object.domainMemberships();
            memberships->add(scope->uniqueID(), CDomainID::device);
        }
        object.commit(2, 6);
    }
    // A token of the scope domain with the rights on the tables.
    CUserAccessToken token(int32_t domainRights, int32_t groupRights) {
        CUserAccessToken made(CDomainID(scope->uniqueID()), "domain", CAccessRights(domainRights));
        if (groupRights != 0)
            made.grantAccess(CDomainID(scope->uniqueID()), "domain_group", groupRights);
        return made;
    }
    std::string groupDescription() {
        return value("SELECT DESCRIPTION FROM hlx_domain_groups WHERE PK = " + std::to_string(keyOf(*group)));
    }
    template <class F>
    void expectRefused(F f, const std::string& what, int32_t oid) {
        try {
            f();
            ADD_FAILURE() << what << ": no refusal";
        } catch (CSecurityException& e) {
            EXPECT_EQ(e.message().formatted(), "Cannot commit record " + oidText(oid) + " of class " + what + ".");
            EXPECT_EQ(e.reason().formatted(), "Access denied.");
        }
    }

    std::unique_ptr<CPrstDomain> scope;
    std::unique_ptr<CPrstDomainGroup> group;
};

} // namespace

TEST_F(DomainRights, AUserWithRightsOnItsDomainOnlyInsertsAndUpdatesItAndGroupZeroStaysAsItWas) {
    const std::string allGroup = "SELECT MOD_TIME, DESCRIPTION FROM hlx_domain_groups WHERE OID = 0";
    const table_t before = rows(allGroup);
    std::unique_ptr<CPrstDomain> domain = newDomain(*db);
    domain->fromString("name=mine");
    {
        CDomainMembershipsProxy memberships = domain->domainMemberships();
        memberships->add(scope->uniqueID(), CDomainID::device);
    }
    giveToken(*domain, token(kAll, 0), "domain", true);
    domain->commit(2, 6);
    const int32_t pk = keyOf(*domain);
    EXPECT_EQ(storedLinks(), (table_t{{"0", oidText(scope->uniqueID())}, {"0", oidText(domain->uniqueID())}}));

    std::unique_ptr<CPrstDomain> loaded = readDomain(another(), pk);
    giveToken(*loaded, token(kAll, 0), "domain", false);
    // Its text names a device domain, which needs the roles to read: the value is set directly.
    loaded->setDescription("updated");
    loaded->commit(2, 6);
    EXPECT_EQ(value("SELECT DESCRIPTION FROM hlx_domains WHERE PK = " + std::to_string(pk)), "updated");
    EXPECT_EQ(rows(allGroup), before);
}

TEST_F(DomainRights, AChangedFarEndThatTheTokenMayNotWriteRefusesTheCommitThatLinksOrUnlinksIt) {
    std::unique_ptr<CPrstDomain> domain = storedDomain(*db, "name=mine");
    inScope(*domain);
    const int32_t links = count("hlx_bi_domgrp_links");

    // The domain's side links a changed group.
    giveToken(*domain, token(kAll, CAccessRights::read), "domain", false);
    group->setDescription("changed in memory");
    domain->_addGroup(at(*db, *group), true);
    expectRefused([&] { domain->commit(2, 6); }, "CPrstDomainGroup", group->uniqueID());
    EXPECT_EQ(count("hlx_bi_domgrp_links"), links);
    EXPECT_EQ(groupDescription(), "");

    // The group's side links a changed domain.
    std::unique_ptr<CPrstDomain> other = storedDomain(*db, "name=other");
    inScope(*other);
    const int32_t withOther = count("hlx_bi_domgrp_links");
    std::unique_ptr<CPrstDomainGroup> loaded = readGroup(*db, keyOf(*group));
    giveToken(*loaded, token(CAccessRights::read, kAll), "domain_group", false);
    other->setDescription("changed in memory");
    loaded->_insertMember(at(*db, *other), true);
    expectRefused([&] { loaded->commit(2, 6); }, "CPrstDomain", other->uniqueID());
    EXPECT_EQ(count("hlx_bi_domgrp_links"), withOther);
    EXPECT_EQ(value("SELECT DESCRIPTION FROM hlx_domains WHERE PK = " + std::to_string(keyOf(*other))), "");

    // Unlinking: the far end that the link itself reaches is changed.
    std::unique_ptr<CPrstDomain> linked = storedDomain(*db, "name=linked\ngroups=g");
    inScope(*linked);
    const int32_t linkedRows = count("hlx_bi_domgrp_links");
    std::unique_ptr<CPrstDomain> reader = readDomain(another(), keyOf(*linked));
    giveToken(*reader, token(kAll, CAccessRights::read), "domain", false);
    for (auto it = reader->groupsBegin(); it != reader->groupsEnd(); ++it)
        if ((*it)->key().first() == group->uniqueID())
            it.dest()->setDescription("changed by the reader");
    reader->_removeGroup(group->domainGroupID(), true);
    expectRefused([&] { reader->commit(2, 6); }, "CPrstDomainGroup", group->uniqueID());
    EXPECT_EQ(count("hlx_bi_domgrp_links"), linkedRows);

    std::unique_ptr<CPrstDomainGroup> groupReader = readGroup(another(), keyOf(*group));
    giveToken(*groupReader, token(CAccessRights::read, kAll), "domain_group", false);
    for (auto it = groupReader->membersBegin(); it != groupReader->membersEnd(); ++it)
        it.dest()->setDescription("changed by the reader");
    groupReader->_removeMember(linked->domainID(), true);
    expectRefused([&] { groupReader->commit(2, 6); }, "CPrstDomain", linked->uniqueID());
    EXPECT_EQ(count("hlx_bi_domgrp_links"), linkedRows);
    EXPECT_EQ(value("SELECT DESCRIPTION FROM hlx_domains WHERE PK = " + std::to_string(keyOf(*linked))), "");
}

TEST_F(DomainRights, WriteOnBothEndsOrTheAdministratorsDomainPasses) {
    const CUserAccessToken administrator = administratorToken();
    const CUserAccessToken both = token(kAll, kAll);
    int32_t n = 0;
    for (const CUserAccessToken* reader : {&both, &administrator}) {
        const std::string tag = std::to_string(++n);
        // The domain's side: the link to a changed group is stored.
        std::unique_ptr<CPrstDomain> domain = storedDomain(*db, "name=d" + tag);
        inScope(*domain);
        std::unique_ptr<CPrstDomainGroup> far = readGroup(*db, keyOf(*group));
        giveToken(*domain, *reader, "domain", false);
        far->setDescription("by " + tag);
        domain->_addGroup(at(*db, *far), true);
        domain->commit(2, 6);
        EXPECT_EQ(count("hlx_bi_domgrp_links", "BI_DEST_REF = " + std::to_string(keyOf(*domain))), 2) << tag;

        // The group's side: the link and the changed domain, which the link's commit carries on to.
        std::unique_ptr<CPrstDomain> member = storedDomain(*db, "name=m" + tag);
        inScope(*member);
        std::unique_ptr<CPrstDomainGroup> owner = readGroup(*db, keyOf(*group));
        giveToken(*owner, *reader, "domain_group", false);
        member->setDescription("by " + tag);
        owner->_insertMember(at(*db, *member), true);
        owner->commit(2, 6);
        EXPECT_EQ(count("hlx_bi_domgrp_links", "BI_DEST_REF = " + std::to_string(keyOf(*member))), 2) << tag;
        EXPECT_EQ(value("SELECT DESCRIPTION FROM hlx_domains WHERE PK = " + std::to_string(keyOf(*member))),
                  "by " + tag);
    }
}
