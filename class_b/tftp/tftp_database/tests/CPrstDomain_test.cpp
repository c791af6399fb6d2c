#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CPrstException.h"
#include "prst_generic/CPrstGenericNames.h"
#include "security/CAccessRights.h"
#include "security/CSecurityException.h"
#include "tftp_database/tests/domain_sessions.h"

#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

using namespace domain_test;

namespace {

class DomainRecords : public DomainSessions {
protected:
    void SetUp() override {
        DomainSessions::SetUp();
        lab = storedGroup(*db, "name=lab");
        // A group named with the number of another.
        numbered = storedGroup(*db, "name=" + std::to_string(lab->uniqueID()));
    }
    void TearDown() override {
        lab.reset();
        numbered.reset();
        DomainSessions::TearDown();
    }
    // The group text of a domain stored from the text and read back in another session.
    std::string storedGroups(const std::string& text) {
        std::unique_ptr<CPrstDomain> domain = storedDomain(*db, text);
        const int32_t pk = keyOf(*domain);
        domain.reset();
        return textValue(readDomain(another(), pk)->string(), "groups");
    }
    template <class F>
    hlx::CException failureOf(F f) {
        try {
            f();
        } catch (hlx::CException& e) {
            return e;
        }
        ADD_FAILURE() << "no exception";
        return hlx::CException();
    }

    std::unique_ptr<CPrstDomainGroup> lab;
    std::unique_ptr<CPrstDomainGroup> numbered;
};

} // namespace

TEST_F(DomainRecords, TheTextSetterAppliesTheKeysAndTheDefaultGroupRule) {
    const std::string labID = oidText(lab->uniqueID());
    const std::string numberedID = oidText(numbered->uniqueID());
    struct Case {
        std::string text;
        std::string groups;
    };
    const Case cases[] = {
        {"name=d", "All"},
        {"name=d\ngroups=", "All"},
        {"name=d\ngroups=Operators", "Operators"},
        {"name=d\ngroups=1", "Operators"},
        {"name=d\ngroups=Device Specific", "Device Specific"},
        {"name=d\ngroups=2", "Device Specific"},
        {"name=d\ngroups=lab", "All,lab"},
        {"name=d\ngroups= " + numberedID, "All," + labID},
        {"name=d\ngroups=lab,", "All,lab"},
        {"name=d\ngroups=lab,Operators", "Operators,lab"},
        // A group named like a number wins over the group of that number.
        {"name=d\ngroups=" + labID, "All," + labID},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        // "name=d" becomes a name of its own.
        EXPECT_EQ(storedGroups("name=d" + std::to_string(++n) + c.text.substr(6)), c.groups) << c.text;
    }

    std::unique_ptr<CPrstDomain> plain = storedDomain(*db, "name=plain");
    std::unique_ptr<CPrstDomain> read = readDomain(another(), keyOf(*plain));
    EXPECT_EQ(read->priority(), 1000u);
    EXPECT_EQ(read->description(), "");
    EXPECT_EQ(read->mdata(), "");
    EXPECT_EQ(read->type(), 0);
    EXPECT_EQ(textValue(read->string(), "domains"), "Administrators");
    std::unique_ptr<CPrstDomain> emptyPriority = storedDomain(*db, "name=ep\npriority=\ndescription=x\nmdata=m");
    EXPECT_EQ(emptyPriority->priority(), 1000u);
    std::unique_ptr<CPrstDomain> full =
        storedDomain(*db, "name=full\npriority=7\ndescription=dd\nmdata=mm\ntype=user_role");
    read = readDomain(another(), keyOf(*full));
    EXPECT_EQ(read->priority(), 7u);
    EXPECT_EQ(read->description(), "dd");
    EXPECT_EQ(read->mdata(), "mm");
    EXPECT_EQ(read->type(), 1);
}

TEST_F(DomainRecords, AGroupFieldThatNamesNoGroupIsRefusedWithTheGroupsBeforeItAdded) {
    const std::string labID = oidText(lab->uniqueID());
    struct Case {
        std::string groups;
        std::string field;
        bool labAdded;
    };
    const Case cases[] = {
        {labID + " ,All", labID + " ", false},
        {"+" + labID, "+" + labID, false},
        {"-" + labID, "-" + labID, false},
        {"lab,,All", "", true},
        {",lab", "", false},
        {"nosuch", "nosuch", false},
        {"999999", "999999", false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CPrstDomain> domain = newDomain(*db);
        hlx::CException e = failureOf([&] { domain->fromString("name=x\ngroups=" + c.groups); });
        expectFailure(e, "Cannot find domain group with id '" + c.field + "'.", "No such domain group.",
                      "CPrstDomain::_groupMemberships", "prst_generic");
        EXPECT_EQ(domain->isMember(lab->domainGroupID()), c.labAdded) << c.groups;
        EXPECT_FALSE(domain->isMember(CDomainGroupID::all())) << c.groups;
        EXPECT_TRUE(domain->linkFlag() == false) << c.groups;
    }
}

TEST_F(DomainRecords, ATextWithoutNameIsRefusedAfterTheIdWasTaken) {
    std::unique_ptr<CPrstDomain> domain = newDomain(*db);
    for (const std::string text : {"oid=77", "oid=77\nname=", "description=x\noid=77"}) {
        expectFailure(failureOf([&] { domain->fromString(text); }), "Failed to set a domain record from text.",
                      "Missing 'name' key.", "CPrstDomain::string", "prst_generic");
        EXPECT_EQ(domain->uniqueID(), 77);
        EXPECT_EQ(domain->nameRow()->domainID().id(), 77);
        EXPECT_EQ(domain->description(), "");
        EXPECT_FALSE(domain->linkFlag());
    }
}

TEST_F(DomainRecords, TheTextFormHasNineKeysInOrderWithNamesOrNumbers) {
    std::unique_ptr<CPrstDomain> domain = storedDomain(*db, "name=d\ngroups=lab");
    const std::string text = domain->string();
    EXPECT_EQ(textKeys(text), (std::vector<std::string>{"description", "domains", "groups", "mdata", "mod_time",
                                                        "name", "oid", "priority", "type"}));
    EXPECT_EQ(textValue(text, "groups"), "All,lab");
    EXPECT_EQ(textValue(text, "type"), "device");
    EXPECT_EQ(textValue(text, "oid"), oidText(domain->uniqueID()));
    EXPECT_EQ(textValue(text, "priority"), "1000");
    db->context()->setNumeric(1);
    const std::string numeric = domain->string();
    EXPECT_EQ(textValue(numeric, "groups"), "0," + oidText(lab->uniqueID()));
    EXPECT_EQ(textValue(numeric, "type"), "0");
    EXPECT_EQ(textValue(numeric, "domains"), "0");
    db->context()->setNumeric(0);
}

TEST_F(DomainRecords, NamesAndTypesThatWouldMisleadTheTextsAreRefusedAndChangeNothing) {
    std::unique_ptr<CPrstDomain> edge = storedDomain(*db, "name=edge\ndescription=first");
    std::unique_ptr<CPrstDomain> core = storedDomain(*db, "name=core");
    const int32_t domains = count("hlx_domains");
    struct Case {
        CPrstDomain* target;
        std::string text;
        bool numeric;
        std::string reason;
        std::string where;
    };
    const std::string kSet = "Failed to set a domain record from text.";
    const Case cases[] = {
        {nullptr, "name=edge", false, "Domain name 'edge' is already in use.", "CPrstDomain::string"},
        {core.get(), "name=edge", false, "Domain name 'edge' is already in use.", "CPrstDomain::string"},
        {core.get(), "name=Administrators", false, "Domain name 'Administrators' is already in use.",
         "CPrstDomain::string"},
        {nullptr, "name=a,b", false, "Name 'a,b' must not contain ',' or begin with a blank.", "CPrstDomain::string"},
        {core.get(), "name=core\ntype=2", true, "", "CPrstDomain::setTypeText"},
        {core.get(), "name=core\ntype=Device", false, "", "CDomainID::fromDomainTypeString"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CPrstDomain> made;
        CPrstDomain* target = c.target;
        if (target == nullptr) {
            made = newDomain(*db);
            target = made.get();
        }
        const std::string before = target->string();
        db->context()->setNumeric(c.numeric ? 1 : 0);
        hlx::CException e = failureOf([&] { target->fromString(c.text); });
        db->context()->setNumeric(0);
        if (c.reason.empty()) {
            const std::string word = c.numeric ? "2" : "Device";
            EXPECT_EQ(e.message().formatted(), "Illegal domain type " + word) << c.text;
            EXPECT_EQ(e.reason().formatted(), "Domain type not defined.") << c.text;
            EXPECT_EQ(e.where(), c.where) << c.text;
            continue;
        }
        expectFailure(e, kSet, c.reason, c.where, "prst_generic");
        EXPECT_EQ(target->string(), before) << c.text;
        if (made == nullptr)
            target->commit(2, 6);
    }
    EXPECT_EQ(count("hlx_domains"), domains);
    EXPECT_EQ(value("SELECT COUNT(*) FROM hlx_domains WHERE NAME = 'edge'"), "1");

    // What stays distinct or unchanged passes.
    std::unique_ptr<CPrstDomain> upper = storedDomain(*db, "name=EDGE");
    EXPECT_EQ(value("SELECT COUNT(*) FROM hlx_domains WHERE NAME IN ('edge', 'EDGE')"), "2");
    hlx::CStringMap merged(edge->string(), "\n", 0, false);
    merged.set("description", "second");
    edge->fromString(merged.string());
    edge->commit(2, 6);
    core->fromString("name=Core");
    core->commit(2, 6);
    EXPECT_EQ(rows("SELECT NAME, DESCRIPTION FROM hlx_domains WHERE PK IN (" + std::to_string(keyOf(*edge)) + "," +
                   std::to_string(keyOf(*core)) + ") ORDER BY PK"),
              (table_t{{"edge", "second"}, {"Core", ""}}));
}

TEST_F(DomainRecords, BuiltInRecordsCannotBeRemovedAndGroupOneKeepsItsName) {
    for (int32_t oid = 0; oid <= 2; ++oid) {
        std::unique_ptr<CPrstDomain> domain = domainOf(*db, oid);
        expectFailure(failureOf([&] { domain->remove(); }),
                      "Cannot remove record " + oidText(oid) + " of class CPrstDomain.",
                      "Built-in records cannot be removed.", "CPrstDomain::remove", "prst_generic");
        EXPECT_FALSE(domain->isRemoved());
        std::unique_ptr<CPrstDomainGroup> group = groupOf(*db, oid);
        expectFailure(failureOf([&] { group->remove(); }),
                      "Cannot remove record " + oidText(oid) + " of class CPrstDomainGroup.",
                      "Built-in records cannot be removed.", "CPrstDomainGroup::remove", "prst_generic");
        EXPECT_FALSE(group->isRemoved());
    }
    std::unique_ptr<CPrstDomainGroup> operators = groupOf(*db, 1);
    expectFailure(failureOf([&] { operators->fromString("name=Ops\noid=1"); }),
                  "Failed to set a domain record from text.", "The name of built-in record 1 cannot be changed.",
                  "CPrstDomainGroup::string", "prst_generic");
    EXPECT_EQ(operators->name(), "Operators");
    operators->fromString("name=Operators\ndescription=changed");
    operators->commit(2, 6);
    std::unique_ptr<CPrstDomainGroup> device = groupOf(*db, 2);
    device->fromString("name=Per device\ndescription=d");
    device->commit(2, 6);
    std::unique_ptr<CPrstDomain> observers = domainOf(*db, 1);
    hlx::CStringMap text(observers->string(), "\n", 0, false);
    text.set("description", "read only");
    observers->fromString(text.string());
    observers->commit(2, 6);
    EXPECT_EQ(rows("SELECT OID, NAME, DESCRIPTION FROM hlx_domain_groups WHERE OID IN (1, 2) ORDER BY OID"),
              (table_t{{"1", "Operators", "changed"}, {"2", "Per device", "d"}}));
    EXPECT_EQ(value("SELECT DESCRIPTION FROM hlx_domains WHERE OID = 1"), "read only");
    // A group name in use is refused like a domain name.
    expectFailure(failureOf([&] { storedGroup(*db, "name=lab"); }), "Failed to set a domain record from text.",
                  "Domain group name 'lab' is already in use.", "CPrstDomainGroup::string", "prst_generic");
    EXPECT_EQ(count("hlx_domain_groups", "NAME = 'lab'"), 1);
}

TEST_F(DomainRecords, ALinkIsOneRowThatBothSidesListAfterAReload) {
    std::unique_ptr<CPrstDomain> domain = storedDomain(*db, "name=d\ngroups=lab");
    EXPECT_EQ(rows("SELECT SRC_ATTR_NAME, DEST_ATTR_NAME, BI_SRC_REF, BI_DEST_REF, DEST_EXT_SEQ_KEY, DEST_SEQ_KEY "
                   "FROM hlx_bi_domgrp_links L WHERE L.BI_SRC_REF = " +
                   std::to_string(keyOf(*lab))),
              (table_t{{"DOM_MEMBERS", "GROUPDOM", std::to_string(keyOf(*lab)), std::to_string(keyOf(*domain)),
                        oidText(lab->uniqueID()), oidText(domain->uniqueID())}}));
    EXPECT_EQ(storedLinks(), (table_t{{"0", oidText(domain->uniqueID())},
                                      {oidText(lab->uniqueID()), oidText(domain->uniqueID())}}));
    PolicySession& other = another();
    std::unique_ptr<CPrstDomain> readBack = readDomain(other, keyOf(*domain));
    EXPECT_EQ(groupNumbers(*readBack), (std::vector<int32_t>{0, lab->uniqueID()}));
    std::unique_ptr<CPrstDomainGroup> group = readGroup(other, keyOf(*lab));
    EXPECT_EQ(memberIDs(*group), (std::vector<int32_t>{domain->uniqueID()}));
    EXPECT_EQ(group->_membersText(), "d");
    // Both sides give the same key for the link.
    EXPECT_EQ((*readBack->groupsBegin())->key(), CPrstBiLinkKey(0, domain->uniqueID()));
    EXPECT_EQ((*group->membersBegin())->key(), CPrstBiLinkKey(lab->uniqueID(), domain->uniqueID()));
    auto second = readBack->groupsBegin();
    ++second;
    EXPECT_EQ((*second)->key(), (*group->membersBegin())->key());

    // A pair is linked once, from either side.
    readBack->_addGroup(at(other, *group), true);
    group->_insertMember(at(other, *readBack), true);
    readBack->commit(2, 6);
    group->commit(2, 6);
    EXPECT_EQ(count("hlx_bi_domgrp_links", "BI_DEST_REF = " + std::to_string(keyOf(*domain))), 2);
    EXPECT_EQ(groupNumbers(*readDomain(another(), keyOf(*domain))), (std::vector<int32_t>{0, lab->uniqueID()}));
}

TEST_F(DomainRecords, TheLinkListsCannotBeSetFromText) {
    std::unique_ptr<CPrstDomain> domain = storedDomain(*db, "name=d");
    const std::function<void()> setters[] = {[&] { domain->groups().fromString("x"); },
                                             [&] { lab->members().fromString("x"); }};
    for (const auto& set : setters) {
        try {
            set();
            ADD_FAILURE();
        } catch (CPrstException<15>& e) {
            EXPECT_EQ(e.message().formatted(), "CCannot deserialize persistent link objects.");
            EXPECT_EQ(e.reason().formatted(), "No support for it.");
        }
    }
}

TEST_F(DomainRecords, TheNameRowFollowsTheNameAndTheIdAndTheLinkPrototypeIsRegisteredOnce) {
    std::unique_ptr<CPrstDomain> domain = newDomain(*db);
    EXPECT_EQ(domain->nameRow()->domainID().id(), domain->uniqueID());
    domain->fromString("name=first");
    domain->commit(2, 6);
    const std::string row = "SELECT N.NAME, N.DOMAIN_ID FROM hlx_domain_name_id N, hlx_domains D "
                            "WHERE N.PK = D.NAME_ID_REF AND D.PK = " + std::to_string(keyOf(*domain));
    EXPECT_EQ(rows(row), (table_t{{"first", oidText(domain->uniqueID())}}));
    domain->setName("second");
    domain->commit(2, 6);
    EXPECT_EQ(rows(row), (table_t{{"second", oidText(domain->uniqueID())}}));
    std::unique_ptr<CPrstDomain> loaded = readDomain(another(), keyOf(*domain));
    loaded->fromString("name=third\noid=4000");
    loaded->commit(2, 6);
    EXPECT_EQ(rows(row), (table_t{{"third", "4000"}}));
    EXPECT_EQ(count("hlx_domain_name_id"), 4);

    using link_t = CPrstBiLink2OrderedMany<CPrstDomainGroup, CPrstDomain>;
    auto* links = db->factory()->prototypeMap<link_t>();
    ASSERT_EQ(std::distance(links->begin(), links->end()), 1);
    const auto* prototype = links->find("CPrstBiLink2OrderedMany")->second;
    for (int i = 0; i < 5; ++i) {
        newDomain(*db);
        newGroup(*db);
    }
    EXPECT_EQ(std::distance(links->begin(), links->end()), 1);
    EXPECT_EQ(links->find("CPrstBiLink2OrderedMany")->second, prototype);
}

TEST_F(DomainRecords, TheSortColumnsAndTheLinkClauseOfTheGroups) {
    CPrstDomain& domains = db->sample<CPrstDomain>("CPrstDomain");
    const std::pair<std::string, std::string> columns[] = {
        {"groups", "DG.NAME"}, {"type", "T.domain_type"}, {"name", "T.name"}, {"Groups", "T.Groups"},
        {"group", "T.group"},  {"groups ", "T.groups "},  {"", "T."},
    };
    for (const auto& [property, column] : columns)
        EXPECT_EQ(domains.columnRef(property), column) << property;
    EXPECT_EQ(lab->columnRef("groups"), "T.groups");

    std::unique_ptr<CPrstDomainGroup> alpha = storedGroup(*db, "name=alpha");
    std::unique_ptr<CPrstDomainGroup> zulu = storedGroup(*db, "name=zulu");
    // Each once, by the lowest name of its groups: "All", "Device Specific", "Operators".
    storedDomain(*db, "name=s1\ngroups=zulu,Operators");
    storedDomain(*db, "name=s2\ngroups=alpha,Device Specific,zulu");
    storedDomain(*db, "name=s3\ngroups=lab,zulu");
    CPrstSelectArgs args;
    args.setSortColumn("DG.NAME");
    args.setSortOrder("asc");
    std::unique_ptr<std::deque<CPrstDomain*>> found(domains.select("T.NAME LIKE 's%'", args, 6, 20, 50));
    std::vector<std::string> names;
    for (CPrstDomain* domain : *found) {
        names.push_back(domain->name());
        delete domain;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"s3", "s2", "s1"}));

    std::unique_ptr<CPrstDomain> seven;
    while (true) {
        std::unique_ptr<CPrstDomain> domain = storedDomain(*db, "name=pk" + std::to_string(count("hlx_domains")));
        if (keyOf(*domain) == 7) {
            seven = std::move(domain);
            break;
        }
        ASSERT_LT(keyOf(*domain), 7);
    }
    const std::string clause = "(hlx_bi_domgrp_links.DEST_ATTR_NAME = 'GROUPDOM' AND hlx_bi_domgrp_links.BI_DEST_REF = 7)";
    EXPECT_EQ(seven->groups().linkCondition(), clause);
    EXPECT_EQ(value("SELECT GROUPDOM_SC FROM hlx_domains WHERE PK = 7"), clause);
}

TEST_F(DomainRecords, ARemovedDomainLeavesEveryMembershipAndItsGroupsStay) {
    std::unique_ptr<CPrstDomain> domain = storedDomain(*db, "name=gone\ngroups=lab");
    const int32_t id = domain->uniqueID();
    std::vector<int32_t> policies;
    for (int i = 0; i < 120; ++i)
        policies.push_back(policyInDomains(*db, "p" + std::to_string(i), {id}));
    EXPECT_EQ(count("hlx_domain_id", "DOMAIN_ID = " + oidText(id)), 120);
    domain->remove();
    // The memberships went at once; the domain goes with its commit.
    EXPECT_EQ(count("hlx_domain_id", "DOMAIN_ID = " + oidText(id)), 0);
    EXPECT_EQ(count("hlx_domain_id", "DOMAIN_ID = 0"), 120 + 6 + 2 + 1);
    domain->commit(2, 6);
    EXPECT_EQ(count("hlx_domains", "OID = " + oidText(id)), 0);
    EXPECT_EQ(count("hlx_domain_name_id", "DOMAIN_ID = " + oidText(id)), 0);
    EXPECT_EQ(count("hlx_bi_domgrp_links", "BI_DEST_REF = " + std::to_string(keyOf(*domain))), 0);
    EXPECT_EQ(count("hlx_domain_groups", "NAME = 'lab'"), 1);
    EXPECT_EQ(textValue(another().readPolicy(policies.front())->string(), "domains"), "Administrators");
}

TEST_F(DomainRecords, RemovingWithoutTheWriteRightIsRefusedBeforeAnythingChanged) {
    std::unique_ptr<CPrstDomain> domain = storedDomain(*db, "name=kept");
    const int32_t id = domain->uniqueID();
    policyInDomains(*db, "p", {id});
    domain->setAccessRights(CAccessRights(CAccessRights::read));
    try {
        domain->remove();
        ADD_FAILURE();
    } catch (CSecurityException& e) {
        expectFailure(e, "Cannot commit record " + oidText(id) + " of class CPrstDomain.", "Access denied.",
                      "CPrstDomain::remove", "prst_generic");
    }
    EXPECT_FALSE(domain->isRemoved());
    EXPECT_EQ(count("hlx_domain_id", "DOMAIN_ID = " + oidText(id)), 1);
}

TEST_F(DomainRecords, ANewIdTakesTheOldIdsMembershipAndTheNameRowAlong) {
    std::unique_ptr<CPrstDomain> domain = storedDomain(*db, "name=moved");
    const int32_t old = domain->uniqueID();
    {
        CDomainMembershipsProxy memberships = domain->domainMemberships();
        memberships->add(old, CDomainID::device);
    }
    domain->setDomainID(CDomainID(9000), CDomainID::user_role);
    EXPECT_EQ(domain->uniqueID(), 9000);
    EXPECT_EQ(domain->nameRow()->domainID().id(), 9000);
    {
        const CDomainMembershipsProxy memberships = domain->domainMemberships();
        EXPECT_EQ(memberships->ids(), (std::set<int32_t>{0, 9000}));
        EXPECT_EQ(memberships->roles().count(CDomainID(9000)), 1u);
    }
    // Without a membership of its id only the id and the name row change.
    std::unique_ptr<CPrstDomain> plain = storedDomain(*db, "name=plain");
    plain->setDomainID(CDomainID(9001), CDomainID::device);
    EXPECT_EQ(plain->nameRow()->domainID().id(), 9001);
    EXPECT_EQ(plain->domainMemberships()->ids(), (std::set<int32_t>{0}));
}

TEST_F(DomainRecords, RemovingAGroupThatIsNotInTheListFailsAndPutsTheLinkFlagBack) {
    std::unique_ptr<CPrstDomain> domain = storedDomain(*db, "name=d");
    EXPECT_FALSE(domain->isMember(lab->domainGroupID()));
    EXPECT_EQ(domain->_findGroup(CDomainGroupID(999999)).get(), nullptr);
    EXPECT_EQ(domain->_findGroup(lab->domainGroupID())->name(), "lab");
    try {
        domain->_removeGroup(lab->domainGroupID(), true);
        ADD_FAILURE();
    } catch (CPrstException<11>& e) {
        EXPECT_EQ(e.message().formatted(), "Unable to find element indexed by <" + oidText(lab->uniqueID()) + "," +
                                               oidText(domain->uniqueID()) + ">. There are 1 elements in the cache, "
                                               "which are: <0," + oidText(domain->uniqueID()) + ">.");
    }
    EXPECT_FALSE(domain->linkFlag());
    EXPECT_TRUE(domain->isMember(CDomainGroupID::all()));
}

// The assignment copies the values, the id, the secured record and the name row, and of the group
// list only its description: the links stay the target's. The type stays and the rights become none.
TEST_F(DomainRecords, AnAssignedDomainTakesTheOthersValuesIdAndNameRowButNotItsTypeOrLinks) {
    std::unique_ptr<CPrstDomain> source =
        storedDomain(*db, "name=src\npriority=7\ndescription=about\nmdata=m=1\ntype=user_role\ngroups=lab");
    std::unique_ptr<CPrstDomain> target = storedDomain(*db, "name=dst\ntype=device");
    target->setModTime(hlx::CTimeT(1234567890));
    ASSERT_NE(target->modTimeValue().value(), source->modTimeValue().value());
    const std::vector<int32_t> targetGroups = groupNumbers(*target);
    ASSERT_NE(targetGroups, groupNumbers(*source));
    {
        CDomainMembershipsProxy memberships = source->domainMemberships();
        memberships->add(CDomainID(2), CDomainID::device);
    }

    *target = *source;
    EXPECT_EQ(target->uniqueID(), source->uniqueID());
    EXPECT_EQ(target->modTimeValue().value(), source->modTimeValue().value());
    EXPECT_EQ(target->name(), "src");
    EXPECT_EQ(target->priority(), 7u);
    EXPECT_EQ(target->description(), "about");
    EXPECT_EQ(target->mdata(), "m=1");
    EXPECT_EQ(target->type(), 0);
    EXPECT_EQ(textValue(target->string(), "domains"), textValue(source->string(), "domains"));
    EXPECT_EQ(target->accessRights().mask(), CAccessRights::none);
    EXPECT_EQ(target->nameRow()->name(), "src");
    EXPECT_EQ(target->nameRow()->domainID().id(), source->uniqueID());
    EXPECT_EQ(target->groups().value(), source->groups().value());
    EXPECT_EQ(groupNumbers(*target), targetGroups);

    const std::string before = target->string();
    *target = *target;
    EXPECT_EQ(target->string(), before);
}
