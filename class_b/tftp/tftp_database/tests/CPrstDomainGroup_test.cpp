/*
 * Checks the membership links between domain groups and domains, which can be seen and changed
 * from either end. The fixture provides two stored groups and three stored domains; a test changes
 * members in memory, commits, and reads the group or domain again in a new session to see which
 * links were stored. Until a commit, inserted and removed links exist only in the object. The
 * tests also cover the text forms, moves between groups, and an object still held in one session
 * after another has removed the far end.
 */
#include "oodb_persistence/CPrstException.h"
#include "tftp_database/tests/domain_sessions.h"

#include <algorithm>
#include <iterator>
#include <gtest/gtest.h>

using namespace domain_test;

namespace {

class DomainGroups : public DomainSessions {
protected:
    void SetUp() override {
        DomainSessions::SetUp();
        source = storedGroup(*db, "name=source");
        target = storedGroup(*db, "name=target");
        for (const char* name : {"d1", "d2", "d3"})
            domains.push_back(storedDomain(*db, std::string("name=") + name));
    }
    // The objects were made in the session db, so they go before the base class takes its own
    // state down. Left to the fixture's destructor, they would be destroyed after that.
    void TearDown() override {
        domains.clear();
        source.reset();
        target.reset();
        DomainSessions::TearDown();
    }
    // Runs f and returns a copy of what it throws. The return type is the base class, so a test
    // that needs the exact exception type has its own try block. ADD_FAILURE does not stop the
    // test: when nothing is thrown, it is marked as failed and goes on with an empty exception.
    template <class F>
    hlx::CException groupFailure(F f) {
        try {
            f();
        } catch (hlx::CException& e) {
            return e;
        }
        ADD_FAILURE() << "no exception";
        return hlx::CException();
    }
    // The members' ids of the group's stored links, read by a new session.
    std::vector<int32_t> storedMembers(CPrstDomainGroup& group) {
        return memberIDs(*readGroup(another(), keyOf(group)));
    }
    // Turns positions in domains into unique ids and keeps the order given, so ids({2, 1, 0})
    // describes a reversed list.
    std::vector<int32_t> ids(std::initializer_list<size_t> positions) {
        std::vector<int32_t> result;
        for (size_t position : positions)
            result.push_back(domains[position]->uniqueID());
        return result;
    }

    std::unique_ptr<CPrstDomainGroup> source;
    std::unique_ptr<CPrstDomainGroup> target;
    // Holds d1, d2 and d3 at the positions 0, 1 and 2; ids({0, 2}) therefore means d1 and d3.
    std::vector<std::unique_ptr<CPrstDomain>> domains;
};

} // namespace

TEST_F(DomainGroups, TheTextFormHasFiveKeysAndSetsTheGroupBackAsItWas) {
    std::unique_ptr<CPrstDomainGroup> group = storedGroup(*db, "name=g\ndescription=first");
    const std::string text = group->string();
    EXPECT_EQ(textKeys(text), (std::vector<std::string>{"description", "domains", "mod_time", "name", "oid"}));
    EXPECT_EQ(textValue(text, "domains"), "Administrators");
    std::unique_ptr<CPrstDomainGroup> loaded = readGroup(another(), keyOf(*group));
    loaded->fromString(text);
    EXPECT_EQ(loaded->string(), text);
    // A description missing from the text is cleared, not kept. The unique id and mod_time,
    // missing as well, keep their values.
    loaded->fromString("name=g");
    EXPECT_EQ(loaded->description(), "");
    EXPECT_EQ(loaded->uniqueID(), group->uniqueID());
    EXPECT_EQ(textValue(loaded->string(), "mod_time"), textValue(text, "mod_time"));
    std::unique_ptr<CPrstDomainGroup> fresh = newGroup(*db);
    expectFailure(groupFailure([&] { fresh->fromString("oid=99\ndescription=x"); }),
                  "Failed to set a domain record from text.", "Missing 'name' key.", "CPrstDomainGroup::string",
                  "prst_generic");
    // The oid is taken before the name is looked for, so it stays set after the failure.
    EXPECT_EQ(fresh->uniqueID(), 99);
}

// Removing a group takes its links along but not the domains at their far end. A domain then still
// lists group 0, which the fixture did not put it in.
TEST_F(DomainGroups, AGroupRemovedWithMembersLeavesEveryMemberDomain) {
    for (auto& domain : domains)
        source->_insertMember(at(*db, *domain), true);
    source->commit(2, 6);
    EXPECT_EQ(storedMembers(*source), ids({0, 1, 2}));
    source->remove();
    source->commit(2, 6);
    EXPECT_EQ(count("hlx_domain_groups", "NAME = 'source'"), 0);
    EXPECT_EQ(count("hlx_bi_domgrp_links", "BI_SRC_REF = " + std::to_string(keyOf(*source))), 0);
    EXPECT_EQ(count("hlx_domains", "NAME IN ('d1', 'd2', 'd3')"), 3);
    std::unique_ptr<CPrstDomain> d1 = readDomain(another(), keyOf(*domains[0]));
    EXPECT_EQ(groupNumbers(*d1), (std::vector<int32_t>{0}));
}

// A session holds one end of a group's membership while another session removes the far end: the
// held end's next commit stores its own change and loads nothing of the removed end.
TEST_F(DomainGroups, AHeldEndStaysCommittableAfterAnotherSessionRemovesTheFarEnd) {
    for (const bool holdDomain : {true, false}) {
        SCOPED_TRACE(holdDomain ? "the domain held, its group removed" : "the group held, its domain removed");
        // The rows of the first round stay stored, so the second round needs names of its own.
        const std::string suffix = holdDomain ? "1" : "2";
        std::unique_ptr<CPrstDomainGroup> group = storedGroup(*db, "name=held-g" + suffix);
        std::unique_ptr<CPrstDomain> domain = storedDomain(*db, "name=held-d" + suffix);
        group->_insertMember(at(*db, *domain), true);
        group->commit(2, 6);
        const int32_t groupKey = keyOf(*group);
        const int32_t domainKey = keyOf(*domain);
        const int32_t groupID = group->uniqueID();
        const int32_t domainID = domain->uniqueID();
        // With the setup objects released, the holder and the remover each work on an object they
        // read themselves.
        group.reset();
        domain.reset();

        PolicySession& holder = another();
        std::unique_ptr<CPrstDomain> heldDomain = holdDomain ? readDomain(holder, domainKey) : nullptr;
        std::unique_ptr<CPrstDomainGroup> heldGroup = holdDomain ? nullptr : readGroup(holder, groupKey);
        std::vector<int32_t> remaining;
        // The held end must list the far end before that is removed, or the later commit would
        // prove nothing. For a held domain, remaining keeps its other groups for the comparison at
        // the end.
        if (holdDomain) {
            const std::vector<int32_t> numbers = groupNumbers(*heldDomain);
            EXPECT_NE(std::find(numbers.begin(), numbers.end(), groupID), numbers.end());
            std::copy_if(numbers.begin(), numbers.end(), std::back_inserter(remaining),
                         [&](int32_t number) { return number != groupID; });
        } else {
            EXPECT_EQ(memberIDs(*heldGroup), (std::vector<int32_t>{domainID}));
        }
        {
            PolicySession& remover = another();
            // Takes either a group or a domain, as remove() and commit() are called through the
            // common base class.
            std::unique_ptr<CPrstUserBase> removed;
            if (holdDomain)
                removed = readGroup(remover, groupKey);
            else
                removed = readDomain(remover, domainKey);
            removed->remove();
            removed->commit(2, 6);
        }
        EXPECT_EQ(count("hlx_bi_domgrp_links", "BI_SRC_REF = " + std::to_string(groupKey)), 0);

        const std::string table = holdDomain ? "hlx_domains" : "hlx_domain_groups";
        const int32_t key = holdDomain ? domainKey : groupKey;
        // An exception here is reported with its message and reason as a failure, and the checks
        // of the stored row and the second round still run.
        try {
            if (holdDomain) {
                heldDomain->setDescription("changed");
                heldDomain->commit(2, 6);
            } else {
                heldGroup->setDescription("changed");
                heldGroup->commit(2, 6);
            }
        } catch (hlx::CException& e) {
            ADD_FAILURE() << e.message().formatted() << " (" << e.reason().formatted() << ")";
        }
        EXPECT_EQ(value("SELECT DESCRIPTION FROM " + table + " WHERE PK = " + std::to_string(key)), "changed");
        if (holdDomain)
            EXPECT_EQ(groupNumbers(*readDomain(another(), domainKey)), remaining);
        else
            EXPECT_EQ(memberIDs(*readGroup(another(), groupKey)), std::vector<int32_t>{});
    }
}

TEST_F(DomainGroups, TheMemberOperationsKeepOneEntryPerDomainInKeyOrder) {
    CPrstDomain& d1 = *domains[0];
    EXPECT_FALSE(source->contains(d1.domainID()));
    source->_insertMember(at(*db, d1), true);
    // The id is built with user_role here and still finds d1, so the number decides the match.
    EXPECT_TRUE(source->contains(CDomainID(d1.uniqueID(), CDomainID::user_role)));
    // A second insert of the same domain, with the other flag value, adds no second entry.
    source->_insertMember(at(*db, d1), false);
    EXPECT_EQ(source->members().size(), 1u);
    EXPECT_FALSE(source->linkFlag());
    // d3 goes in before d2, yet the members are listed as d1, d2, d3: their order comes from the
    // key and not from the inserts.
    source->_insertMember(at(*db, *domains[2]), true);
    source->_insertMember(at(*db, *domains[1]), true);
    EXPECT_EQ(memberIDs(*source), ids({0, 1, 2}));
    EXPECT_EQ(source->_membersText(), "d1,d2,d3");
    db->context()->setNumeric(1);
    EXPECT_EQ(source->_membersText(), oidText(ids({0})[0]) + "," + oidText(ids({1})[0]) + "," + oidText(ids({2})[0]));
    db->context()->setNumeric(0);
    source->commit(2, 6);
    EXPECT_EQ(storedMembers(*source), ids({0, 1, 2}));

    // The links leave the member list at once but are kept among the removed links, from the last
    // to the first, so that the next commit can delete their rows.
    source->_clearMembers(false);
    EXPECT_EQ(source->members().size(), 0u);
    // Last first.
    std::vector<int32_t> removed;
    for (const auto& link : source->members().removedLinks())
        removed.push_back(link->key().second());
    EXPECT_EQ(removed, ids({2, 1, 0}));
    source->commit(2, 6);
    EXPECT_EQ(storedMembers(*source), std::vector<int32_t>{});
    // Clearing a group that is already empty is allowed, while removing a single domain that is
    // not a member throws.
    source->_clearMembers(true);
    EXPECT_EQ(source->members().size(), 0u);
    try {
        source->_removeMember(d1.domainID(), true);
        ADD_FAILURE();
    } catch (CPrstException<11>& e) {
        EXPECT_EQ(e.reason().formatted(), "Element deleted or index out of bounds.");
    }
}

TEST_F(DomainGroups, MembersFromTextAreTakenByNameFirstThenById) {
    // A domain named with the id of d3.
    std::unique_ptr<CPrstDomain> numbered = storedDomain(*db, "name=" + oidText(domains[2]->uniqueID()));
    const std::string d2 = oidText(domains[1]->uniqueID());
    struct Case {
        std::string text;
        std::vector<int32_t> members;
        bool fails;
        std::string entry;
    };
    // An empty text clears the list, a comma at the end is ignored and a repeated entry counts
    // once. An id may have a blank before it but not after it, and no sign. An empty entry between
    // two commas is an error. On a failure the entries before the bad one stay: d1,999999 leaves
    // d1 as the only member.
    const Case cases[] = {
        {"", {}, false, ""},
        {"d1,d3,", ids({0, 2}), false, ""},
        {"d3,d1,d3", ids({0, 2}), false, ""},
        {" " + d2, ids({1}), false, ""},
        // A name wins over the id of another domain.
        {oidText(domains[2]->uniqueID()), {numbered->uniqueID()}, false, ""},
        {"d1,,d2", ids({0}), true, ""},
        {"d1,+" + d2, ids({0}), true, "+" + d2},
        {"-" + d2, {}, true, "-" + d2},
        {"d2," + d2 + " ", ids({1}), true, d2 + " "},
        {"d1,999999", ids({0}), true, "999999"},
        {"nosuch", {}, true, "nosuch"},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        std::unique_ptr<CPrstDomainGroup> group = storedGroup(*db, "name=m" + std::to_string(++n));
        // Starting with d2 as a member shows that the text replaces the old list even when it then
        // fails: nosuch leaves the group empty.
        group->_insertMember(at(*db, *domains[1]), true);
        if (c.fails) {
            hlx::CException e = groupFailure([&] { group->_members(c.text, true); });
            expectFailure(e, "Cannot find domain with id '" + c.entry + "'.", "No such domain.",
                          "CPrstDomainGroup::_members", "prst_generic");
        } else {
            group->_members(c.text, true);
        }
        // The members are kept in the order of unsigned ids, while the ids here are signed. As
        // unsigned, -1 becomes 4294967295 and sorts last instead of first.
        std::vector<int32_t> expected = c.members;
        std::sort(expected.begin(), expected.end(),
                  [](int32_t a, int32_t b) { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b); });
        EXPECT_EQ(memberIDs(*group), expected) << c.text;
        EXPECT_FALSE(group->linkFlag()) << c.text;
    }
}

TEST_F(DomainGroups, MovesCheckBothEndsFirstAndChangeNothingWhenOneFails) {
    CPrstDomain& d1 = *domains[0];
    source->_insertMember(at(*db, d1), true);
    source->commit(2, 6);
    const std::string d1ID = oidText(d1.uniqueID());

    // From the group's side.
    expectFailure(groupFailure([&] { target->moveTo(d1.domainID(), at(*db, *source), true); }),
                  "Cannot find domain " + d1ID + " in group 'target'.", "No such domain.", "CPrstDomainGroup::moveTo",
                  "prst_generic");
    // With fromSource the direction turns round: the called group receives the domain and the
    // group passed in has to have it. Here that is target again, so the same message results.
    expectFailure(groupFailure([&] { source->moveTo(d1.domainID(), CPrstDomainGroup::fromSource, at(*db, *target),
                                                    true); }),
                  "Cannot find domain " + d1ID + " in group 'target'.", "No such domain.", "CPrstDomainGroup::moveTo",
                  "prst_generic");
    // A pointer to no group is refused as well, before d1 leaves source.
    const CPrstDomainGroup::group_ptr_t empty(db->session, nullptr, nullptr);
    try {
        source->moveTo(d1.domainID(), empty, true);
        ADD_FAILURE();
    } catch (CPrstException<15>& e) {
        EXPECT_EQ(e.reason().formatted(), "No such object.");
    }
    EXPECT_TRUE(source->contains(d1.domainID()));
    EXPECT_FALSE(target->contains(d1.domainID()));

    source->moveTo(d1.domainID(), at(*db, *target), false);
    EXPECT_FALSE(source->contains(d1.domainID()));
    EXPECT_TRUE(target->contains(d1.domainID()));
    // A move made from the group's side is stored here by committing both groups, the one that
    // lost the domain and the one that gained it.
    source->commit(2, 6);
    target->commit(2, 6);
    EXPECT_EQ(storedMembers(*source), std::vector<int32_t>{});
    EXPECT_EQ(storedMembers(*target), ids({0}));
    // source takes d1 back from target, and the next call moves it from source to source, which
    // must leave it a member.
    source->moveTo(d1.domainID(), CPrstDomainGroup::fromSource, at(*db, *target), true);
    source->moveTo(d1.domainID(), at(*db, *source), true);
    source->commit(2, 6);
    target->commit(2, 6);
    EXPECT_EQ(storedMembers(*source), ids({0}));
    EXPECT_EQ(storedMembers(*target), std::vector<int32_t>{});

    // From the domain's side.
    std::unique_ptr<CPrstDomain> domain = readDomain(*db, keyOf(d1));
    const CDomainGroupID from = source->domainGroupID();
    const CDomainGroupID to = target->domainGroupID();
    struct Case {
        CDomainGroupID from;
        CDomainGroupID to;
        std::string message;
        std::string reason;
    };
    // The cases fail on an unknown first group, on a first group without d1, and on an unknown
    // second group. The last one shows that the target is checked before d1 is taken out of its
    // present group.
    const Case cases[] = {
        {CDomainGroupID(999999), to, "Cannot find domain group 999999.", "No such domain group."},
        {to, from, "Cannot find domain d1 in domain group target.", "No such domain."},
        {from, CDomainGroupID(999999), "Cannot find domain group 999999.", "No such domain group."},
    };
    for (const Case& c : cases) {
        expectFailure(groupFailure([&] { domain->move(c.from, c.to, true); }), c.message, c.reason,
                      "CPrstDomain::move", "prst_generic");
        EXPECT_EQ(groupNumbers(*domain), (std::vector<int32_t>{0, from.id()})) << c.message;
    }
    // Moving within the same group is accepted and neither loses nor doubles the link.
    domain->move(from, from, true);
    EXPECT_EQ(groupNumbers(*domain), (std::vector<int32_t>{0, from.id()}));
    domain->move(from, to, false);
    EXPECT_EQ(groupNumbers(*domain), (std::vector<int32_t>{0, to.id()}));
    // Committing the domain alone stores both changes, the link removed from source and the one
    // added to target.
    domain->commit(2, 6);
    EXPECT_EQ(storedMembers(*source), std::vector<int32_t>{});
    EXPECT_EQ(storedMembers(*target), ids({0}));
}

TEST_F(DomainGroups, ClearingTheMembersCacheEmptiesTheListInMemoryOnly) {
    for (auto& domain : domains)
        source->_insertMember(at(*db, *domain), true);
    source->commit(2, 6);
    const table_t links = storedLinks();
    ASSERT_EQ(storedMembers(*source), ids({0, 1, 2}));

    // Unlike _clearMembers, this leaves no removed links behind for a commit to delete, so memory
    // and table differ on purpose from here on.
    source->_clearMembersCache();
    EXPECT_EQ(source->members().size(), 0u);
    EXPECT_FALSE(source->contains(domains[0]->domainID()));
    EXPECT_EQ(source->_membersText(), "");
    // The domains still list the group, and a commit has no link to write or remove.
    EXPECT_TRUE(domains[1]->isMember(source->domainGroupID()));
    source->commit(2, 6);
    // The link rows equal the copy taken before the cache was cleared, so the commit neither
    // deleted nor rewrote one with other values.
    EXPECT_EQ(storedLinks(), links);
    EXPECT_EQ(storedMembers(*source), ids({0, 1, 2}));
}
