/*
 * Tests two-way links between groups and domains, where one record stands for a link and is held
 * by the caches of both ends. The tests change one end, look at the other end's cache at once,
 * then commit and compare the rows of the link table through a separate raw view. A second
 * connection reads the objects again, so that loaded links are not mistaken for cached ones. Two
 * kinds of end appear: sequences, which are pushed and popped, and maps, which are indexed by a
 * pair of numbers. Further tests cover refused operations, the tokens that keep a commit from
 * re-entering a record, and the destruction of either end before the other.
 */
#include "oodb_persistence/CPrstBiLinkKey.h"
#include "oodb_persistence/testing/prst_bilinks.h"
#include "oodb_persistence/testing/prst_failure.h"
#include "standard/CStringMap.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace prst_test;

namespace {

using bilink_strings = std::vector<std::string>;

// Groups and domains on the product's tables, made and read through the fixture's connections.
class BiLinkFixture : public BiLinkGraphs {
protected:
    // Creates an object, names it and commits it, so that it has a key before links are made to
    // it. The overload further down shares the name but reads one column of a stored row as text.
    template <class T>
    std::unique_ptr<T> stored(const std::string& name, T* instance = nullptr) {
        std::unique_ptr<T> made = db->create<T>(instance);
        made->name = name;
        made->commit(2, 6);
        return made;
    }
    // A pointer to an object that something else holds, as a caller hands one to an attribute.
    template <class T>
    CPrstLinkUserClassPtr<T> at(T& object) {
        return CPrstLinkUserClassPtr<T>(db->session(), &object, nullptr);
    }

    // What the second view of the file holds.
    int32_t linkRows() { return std::stoi(raw().value("SELECT COUNT(*) FROM hlx_bi_domgrp_links")); }
    // Sorted by PK, so that a comparison with a literal list does not depend on the order in which
    // the database returns the rows.
    std::vector<bilink_strings> links(const std::string& columns) {
        return raw().rows("SELECT " + columns + " FROM hlx_bi_domgrp_links ORDER BY PK");
    }
    std::string stored(const std::string& table, const std::string& column, int32_t pk) {
        return raw().value("SELECT " + column + " FROM " + table + " WHERE PK = " + std::to_string(pk));
    }
    // A load of links shows up as one fastSelect with the statement name of its side, so the count
    // tells how often an end went to the database.
    int32_t lookups(const std::string& name) { return callsNaming("fastSelect", name); }
    // The writes of link rows since the recorder was reset.
    int32_t linkWrites() {
        int32_t count = 0;
        // Counts calls, not rows: a second write of the same record adds one. The table is the
        // last of the recorded arguments, which is why back() is compared.
        for (const bilink_strings& call : recorder().arguments("commitRecord"))
            if (call.back() == kBiLinkTable)
                ++count;
        return count;
    }

    // The names at the far ends, in the order of the iteration.
    template <class ATTR>
    static bilink_strings farNames(ATTR& attribute) {
        bilink_strings names;
        // Going through dest() needs the far object itself, so this reads objects that a loaded
        // record has not fetched yet.
        for (auto it = attribute.begin(); it != attribute.end(); ++it)
            names.push_back(it.dest()->name.value());
        return names;
    }
    // The record that both ends of a single link hold.
    template <class ATTR>
    static typename ATTR::link_t* onlyRecord(ATTR& attribute) {
        // Only for an end that holds a link, since begin() is dereferenced whatever the size check
        // finds.
        EXPECT_EQ(attribute.size(), 1u);
        return (*attribute.begin()).object();
    }
};

// The suites add nothing to the fixture; they only sort the tests by subject.
class BiLinkRecords : public BiLinkFixture {};
class BiLinkKeys : public BiLinkFixture {};
class BiLinkFailures : public BiLinkFixture {};
class BiLinkTokens : public BiLinkFixture {};
class BiLinkLifetimes : public BiLinkFixture {};

// The condition by which a group finds its link rows: for key 12 it asks for SRC_ATTR_NAME
// 'DOM_MEMBERS' and BI_SRC_REF = 12. The attribute name is part of it, not just the key.
std::string groupCondition(int32_t pk) {
    return "(hlx_bi_domgrp_links.SRC_ATTR_NAME = 'DOM_MEMBERS' AND hlx_bi_domgrp_links.BI_SRC_REF = " +
           std::to_string(pk) + ")";
}
// The counterpart for the domain's end, on the DEST columns and the attribute name 'GROUPDOM'.
std::string domainCondition(int32_t pk) {
    return "(hlx_bi_domgrp_links.DEST_ATTR_NAME = 'GROUPDOM' AND hlx_bi_domgrp_links.BI_DEST_REF = " +
           std::to_string(pk) + ")";
}

// N selects the failure that prstFailure expects from f. The message, reason, place and file of
// that failure are then compared with the given texts.
template <int N, class F>
void expectBiLinkFailure(F f, const std::string& message, const std::string& reason, const std::string& where,
                         const std::string& file) {
    expectTemplateFailure(prstFailure<N>(f), message, reason, where, file);
}

// The failure texts spell out the template parameters by name, not the classes put in for them, so
// one prefix serves each group and domain type.
const char* kSequenceWhere = "CPrstBiLink2ManyAttr<SRC_CLASS,REF_CLASS,REF_LINK,ROLE>::";
const char* kIndexWhere = "CPrstBiLinkByIndexAttr<SRC_CLASS,REF_CLASS,REF_LINK,ROLE>::";

} // namespace

TEST_F(BiLinkRecords, APushBackOnTheGroupIsOneRowThatTheDomainHoldsAtOnceAndAfterAReloadFromEitherEnd) {
    std::unique_ptr<TstSeqGroup> group = stored<TstSeqGroup>("g");
    std::unique_ptr<TstSeqDomain> domain = stored<TstSeqDomain>("d");
    group->members.push_back(domain.get());
    // One record, held by both ends.
    EXPECT_EQ(onlyRecord(*domain->groups), onlyRecord(group->members));
    EXPECT_EQ(domain->groups->front().object(), group.get());
    EXPECT_EQ(group->members.front().object(), domain.get());
    // The attribute's own value is the key of a link record, not the key of the domain at its far
    // end.
    EXPECT_EQ(group->members.value(), (*group->members.begin()).id().topLevel().pk());

    group->commit(2, 6);
    const std::vector<bilink_strings> rows =
        links("SRC_ATTR_NAME, DEST_ATTR_NAME, BI_SRC_REF, BI_DEST_REF, BI_SRC_REF_CL, BI_DEST_REF_CL, SRC_ATTR_REF, "
              "SRC_ATTR_REF_CL, DEST_ATTR_REF, DEST_ATTR_REF_CL, DEST_EXT_SEQ_KEY, DEST_SEQ_KEY");
    ASSERT_EQ(rows.size(), 1u);
    // The group is stored on the SRC side and the domain on the DEST side. A pushed link has no
    // key numbers of its own: both stay at -1, which the unsigned columns show as 4294967295.
    EXPECT_EQ(rows[0], (bilink_strings{"DOM_MEMBERS", "GROUPDOM", std::to_string(group->pk()),
                                       std::to_string(domain->pk()), "TstSeqGroup[simple]", "TstSeqDomain[simple]", "0",
                                       "", "0", "", "4294967295", "4294967295"}));
    EXPECT_EQ(stored("hlx_domain_groups", "DOM_MEMBERS_SC", group->pk()), groupCondition(group->pk()));

    // The other end's commit writes the same row again, not a second one.
    const std::string key = links("PK")[0][0];
    domain->commit(2, 6);
    EXPECT_EQ(links("PK"), (std::vector<bilink_strings>{{key}}));
    EXPECT_EQ(stored("hlx_domains", "GROUPDOM_SC", domain->pk()), domainCondition(domain->pk()));
    EXPECT_EQ(domain->groups->linkCondition(), domainCondition(domain->pk()));

    // Drops the calls made while writing, so that the counts below belong to the two reads alone.
    recorder().reset();
    std::unique_ptr<TstSeqGroup> readGroup = other().read<TstSeqGroup>(group->pk());
    EXPECT_EQ(farNames(readGroup->members), (bilink_strings{"d"}));
    EXPECT_EQ(lookups("bilink.src.ref_name"), 1);
    std::unique_ptr<TstSeqDomain> readDomain = other().read<TstSeqDomain>(domain->pk());
    EXPECT_EQ(farNames(*readDomain->groups), (bilink_strings{"g"}));
    // The domain loads by its own statement. The group's earlier lookup does not count here,
    // because the two sides use different names.
    EXPECT_EQ(lookups("bilink.dest.ref_name"), 1);
}

TEST_F(BiLinkRecords, AnEndLoadsAllItsLinksPageByPage) {
    std::unique_ptr<TstDomainGroup> group = stored<TstDomainGroup>("g");
    std::vector<std::unique_ptr<TstDomain>> domains;
    bilink_strings names;
    for (int32_t i = 0; i < 60; ++i) {
        char name[8];
        std::snprintf(name, sizeof(name), "d%02d", i);
        names.push_back(name);
        domains.push_back(stored<TstDomain>(name));
        // The second number of the key rises with i, so the key order equals the order of the
        // names compared at the end.
        group->members.insert(CPrstBiLinkKey(1, i), at(*domains.back()));
    }
    group->commit(2, 6);
    EXPECT_EQ(linkRows(), 60);
    recorder().reset();
    std::unique_ptr<TstDomainGroup> read = other().read<TstDomainGroup>(group->pk());
    EXPECT_EQ(read->members.size(), 60u);
    // All 60 links come from one lookup that is continued twice. A loader that stopped after its
    // first page would return fewer links, and one that selected link by link would raise the
    // first count.
    EXPECT_EQ(lookups("bilink.src.ref_name"), 1);
    EXPECT_EQ(recorder().calls("fastSelectNext"), 2);
    EXPECT_EQ(farNames(read->members), names);
}

TEST_F(BiLinkRecords, APeerThatIsMissingOrNotATwoWayEndIsRefusedAndBothCachesStay) {
    std::unique_ptr<TstSeqGroup> group = stored<TstSeqGroup>("g");
    std::unique_ptr<TstSeqDomain> linked = stored<TstSeqDomain>("linked");
    // A valid link is made first, so that the checks after each refusal compare caches that have
    // something to lose.
    group->members.push_back(linked.get());
    const int32_t value = group->members.value();
    for (const TstPeerKind kind : {TstPeerKind::none, TstPeerKind::plain, TstPeerKind::text}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Made, not written: a text under a number column could not be.
        std::unique_ptr<TstSeqDomain> domain = db->create(new TstSeqDomain(db->controller(), true, kind));
        // The domain is refused before anything changes: the group must not keep half a link whose
        // other end could not take it.
        expectBiLinkFailure<18>(
            [&] { group->members.push_back(domain.get()); },
            "Peer attribute GROUPDOM in bilink collection cannot be found or downcast to 'CPrstBiLinkManyAttr'.",
            "Both sides of a bilink collection must have the same type.", std::string(kSequenceWhere) + "push_back",
            "CPrstBiLink2ManyAttr");
        EXPECT_EQ(farNames(group->members), (bilink_strings{"linked"}));
        EXPECT_EQ(farNames(*linked->groups), (bilink_strings{"g"}));
        EXPECT_EQ(group->members.value(), value);
    }
}

TEST_F(BiLinkRecords, AnOwnerThatIsNotStoredKeepsItsLinksToItself) {
    std::unique_ptr<TstSeqDomain> domain = stored<TstSeqDomain>("d");
    std::unique_ptr<TstSeqGroup> transient = db->create(new TstSeqGroup(db->controller(), false));
    transient->members.push_back(domain.get());
    // The sequence end accepts the link but does not enter it at the domain. A domain that knew of
    // it could write a row pointing to an owner without one.
    EXPECT_EQ(transient->members.size(), 1u);
    EXPECT_EQ(domain->groups->size(), 0u);

    std::unique_ptr<TstDomain> keyed = stored<TstDomain>("k");
    std::unique_ptr<TstDomainGroup> keyless = db->create(new TstDomainGroup(db->controller(), false));
    keyless->members.insert(CPrstBiLinkKey(1, 1), at(*keyed));
    // The keyed end behaves differently in the same situation: the insert leaves both maps empty
    // and does not throw.
    EXPECT_EQ(keyless->members.size(), 0u);
    EXPECT_EQ(keyed->groups.size(), 0u);
    transient->commit(2, 6);
    EXPECT_EQ(linkRows(), 0);
}

TEST_F(BiLinkRecords, ALinkMadeFromEitherEndIsStoredByRoleAndReadBackFromBothEnds) {
    std::unique_ptr<TstDomainGroup> first = stored<TstDomainGroup>("g1");
    std::unique_ptr<TstDomainGroup> second = stored<TstDomainGroup>("g2");
    std::unique_ptr<TstDomain> pushed = stored<TstDomain>("d1");
    std::unique_ptr<TstDomain> given = stored<TstDomain>("d2");
    const CPrstBiLinkKey fromDomain(7, 101);
    const CPrstBiLinkKey fromGroup(8, 102);
    // One link is inserted at the domain, the other at the group. The rows must not show which end
    // made them: the group stands in the SRC columns both times.
    pushed->groups.insert(fromDomain, at(*first));
    second->members.insert(fromGroup, at(*given));
    pushed->commit(2, 6);
    second->commit(2, 6);

    // The two numbers of the key go to two columns: (7, 101) is stored as DEST_EXT_SEQ_KEY 7 and
    // DEST_SEQ_KEY 101.
    EXPECT_EQ(links("SRC_ATTR_NAME, BI_SRC_REF, DEST_ATTR_NAME, BI_DEST_REF, DEST_EXT_SEQ_KEY, DEST_SEQ_KEY"),
              (std::vector<bilink_strings>{
                  {"DOM_MEMBERS", std::to_string(first->pk()), "GROUPDOM", std::to_string(pushed->pk()), "7", "101"},
                  {"DOM_MEMBERS", std::to_string(second->pk()), "GROUPDOM", std::to_string(given->pk()), "8", "102"}}));

    LinkConnection& view = other();
    // The object read is a temporary that lives until the end of the statement, so the name is
    // taken from it within the same expression.
    EXPECT_EQ(view.read<TstDomainGroup>(first->pk())->members[fromDomain]->name.value(), "d1");
    EXPECT_EQ(view.read<TstDomain>(pushed->pk())->groups[fromDomain]->name.value(), "g1");
    EXPECT_EQ(view.read<TstDomainGroup>(second->pk())->members[fromGroup]->name.value(), "d2");
    EXPECT_EQ(view.read<TstDomain>(given->pk())->groups[fromGroup]->name.value(), "g2");
}

TEST_F(BiLinkRecords, PopBackWithTheRemoveFlagLeavesTheOtherEndAtOnceAndDeletesTheRowAtTheCommit) {
    std::unique_ptr<TstSeqGroup> group = stored<TstSeqGroup>("g");
    std::unique_ptr<TstSeqDomain> kept = stored<TstSeqDomain>("kept");
    std::unique_ptr<TstSeqDomain> removed = stored<TstSeqDomain>("removed");
    group->members.push_back(kept.get());
    group->members.push_back(removed.get());
    group->commit(2, 6);
    // Sorted by PK, the first entry is the link to "kept", which was pushed first. The checks
    // below rely on that.
    const std::vector<bilink_strings> keys = links("PK");
    ASSERT_EQ(keys.size(), 2u);

    // The caches of both ends change at once, while the record moves to removedLinks() and waits
    // there for the commit that deletes its row.
    EXPECT_EQ(group->members.pop_back(true).object(), removed.get());
    EXPECT_EQ(removed->groups->size(), 0u);
    EXPECT_EQ(group->members.removedLinks().size(), 1u);
    // With the last link gone, the value falls back to the key of the link before it.
    EXPECT_EQ(group->members.value(), std::stoi(keys[0][0]));
    EXPECT_EQ(linkRows(), 2);
    group->commit(2, 6);
    EXPECT_TRUE(group->members.removedLinks().empty());
    EXPECT_EQ(links("PK"), (std::vector<bilink_strings>{keys[0]}));
    // A group does not remove its domains.
    EXPECT_EQ(stored("hlx_domains", "NAME", removed->pk()), "removed");

    // Without the remove flag the link leaves both ends and nothing is written.
    EXPECT_EQ(group->members.pop_back(false).object(), kept.get());
    // Here the link is only forgotten in memory. It never enters removedLinks(), so no later
    // commit knows of a row to delete, and the row outlives both cache entries.
    EXPECT_EQ(kept->groups->size(), 0u);
    EXPECT_TRUE(group->members.removedLinks().empty());
    recorder().reset();
    group->commit(2, 6);
    kept->commit(2, 6);
    EXPECT_EQ(linkWrites(), 0);
    EXPECT_EQ(links("PK"), (std::vector<bilink_strings>{keys[0]}));
}

TEST_F(BiLinkRecords, ARemovedDomainLeavesItsGroupsAndItsRowsGoAtItsCommitLoadedFirstWhenNeeded) {
    std::unique_ptr<TstDomainGroup> first = stored<TstDomainGroup>("g1");
    std::unique_ptr<TstDomainGroup> second = stored<TstDomainGroup>("g2");
    std::unique_ptr<TstDomain> domain = stored<TstDomain>("d");
    domain->groups.insert(CPrstBiLinkKey(1, 5), at(*first));
    domain->groups.insert(CPrstBiLinkKey(2, 5), at(*second));
    domain->commit(2, 6);
    EXPECT_EQ(linkRows(), 2);
    // Removal empties the domain out of both groups' caches immediately, but the domain's row and
    // its link rows stay until the commit.
    domain->remove();
    EXPECT_EQ(first->members.size(), 0u);
    EXPECT_EQ(second->members.size(), 0u);
    EXPECT_EQ(linkRows(), 2);
    domain->commit(2, 6);
    EXPECT_EQ(linkRows(), 0);
    EXPECT_EQ(stored("hlx_domains", "PK", domain->pk()), "<none>");
    EXPECT_EQ(stored("hlx_domain_groups", "NAME", first->pk()), "g1");

    // A domain read again, whose links were never loaded.
    std::unique_ptr<TstDomain> again = stored<TstDomain>("again");
    first->members.insert(CPrstBiLinkKey(1, 6), at(*again));
    second->members.insert(CPrstBiLinkKey(2, 6), at(*again));
    first->commit(2, 6);
    second->commit(2, 6);
    EXPECT_EQ(linkRows(), 2);
    std::unique_ptr<TstDomain> read = other().read<TstDomain>(again->pk());
    recorder().reset();
    read->remove();
    // To delete its link rows the domain has to know them, so remove() loads them first, with
    // exactly one lookup. Without it the rows would stay behind, pointing to a deleted domain.
    EXPECT_EQ(lookups("bilink.dest.ref_name"), 1);
    read->commit(2, 6);
    EXPECT_EQ(linkRows(), 0);
}

TEST_F(BiLinkRecords, TheTextFormsNameBothEndsAndRefuseToBeRead) {
    std::unique_ptr<TstDomainGroup> group = stored<TstDomainGroup>("g");
    std::unique_ptr<TstDomain> domain = stored<TstDomain>("d");
    group->members.insert(CPrstBiLinkKey(1, 1), at(*domain));
    TstDomainGroup::link_t* record = onlyRecord(group->members);
    hlx::CStringMap text;
    // The text is parsed back as a string map instead of being compared whole, so the test does
    // not depend on its separators or quoting.
    ASSERT_TRUE(text.fromString(record->string()));
    bilink_strings keys;
    for (const auto& entry : text)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (bilink_strings{"DestBiRef", "SrcBiRef"}));
    EXPECT_EQ(text["SrcBiRef"], "group g");
    EXPECT_EQ(text["DestBiRef"], "domain d");
    hlx::CStringMap entries;
    ASSERT_TRUE(entries.fromString(domain->groups.string()));
    // A collection numbers its entries from 0 and shows just the far end, whereas a record names
    // both of its ends.
    EXPECT_EQ(entries["Entry0"], "group g");

    // Writing a text form is supported, reading one is not: the record and both kinds of end
    // refuse it with failure 15 and do not ignore the input silently.
    expectBiLinkFailure<15>([&] { record->fromString("SrcBiRef=x"); }, "Cannot deserialize persistent link objects.",
                            "No support for it.", "CPrstBiLinkMany2Many<SRC,DEST>::string", "CPrstBiLinkMany2Many");
    expectBiLinkFailure<15>([&] { group->members.fromString("Entry0=x"); },
                            "CCannot deserialize persistent link objects.", "No support for it.",
                            "CPrstBiLink2ManyAttr<SRC_CLASS,REF_CLASS>::string", "CPrstBiLink2ManyAttr");
    expectBiLinkFailure<15>([&] { domain->groups.fromString("Entry0=x"); },
                            "CCannot deserialize persistent link objects.", "No support for it.",
                            "CPrstBiLink2ManyAttr<SRC_CLASS,REF_CLASS>::string", "CPrstBiLink2ManyAttr");
}

TEST_F(BiLinkRecords, AnEndWithTheLoadFlagLoadsAtTheEventsAndOneWithoutLoadsAtItsNextAccess) {
    std::unique_ptr<TstDomainGroup> group = stored<TstDomainGroup>("g");
    std::unique_ptr<TstDomain> domain = stored<TstDomain>("d");
    group->members.insert(CPrstBiLinkKey(1, 1), at(*domain));
    group->commit(2, 6);

    std::unique_ptr<TstDomain> readDomain = other().read<TstDomain>(domain->pk());
    ASSERT_TRUE(readDomain->groups.loadFlag());
    // The first access loads the links. Only after that is the recorder reset, so that the lookups
    // counted below are reloads.
    EXPECT_EQ(readDomain->groups.size(), 1u);
    recorder().reset();
    // Event 2 is taken as 3: a reload pending, made by the next access.
    readDomain->groups.afterReload(2, 2);
    EXPECT_EQ(lookups("bilink.dest.ref_name"), 0);
    EXPECT_EQ(farNames(readDomain->groups), (bilink_strings{"g"}));
    EXPECT_EQ(lookups("bilink.dest.ref_name"), 1);
    // Event 1 reloads within the call itself when the load flag is set, so the count rises to 2
    // before anything is accessed.
    readDomain->groups.afterReload(1, 2);
    EXPECT_EQ(lookups("bilink.dest.ref_name"), 2);

    std::unique_ptr<TstDomainGroup> readGroup = other().read<TstDomainGroup>(group->pk());
    ASSERT_FALSE(readGroup->members.loadFlag());
    EXPECT_EQ(readGroup->members.size(), 1u);
    recorder().reset();
    // Without the load flag none of the four events goes to the database. The single lookup that
    // follows is made by the iteration, which shows that the links loaded earlier were marked as
    // out of date.
    for (const int32_t event : {0, 1, 2, 3}) {
        SCOPED_TRACE(event);
        readGroup->members.afterReload(event, 2);
        EXPECT_EQ(lookups("bilink.src.ref_name"), 0);
    }
    EXPECT_EQ(farNames(readGroup->members), (bilink_strings{"d"}));
    EXPECT_EQ(lookups("bilink.src.ref_name"), 1);
}

TEST_F(BiLinkRecords, ARollbackAfterARemovalRestoresTheLinkAndARefreshKeepsTheLinksAndGivesTheTokenBack) {
    std::unique_ptr<TstSeqGroup> group = stored<TstSeqGroup>("g");
    std::unique_ptr<TstSeqDomain> first = stored<TstSeqDomain>("a");
    std::unique_ptr<TstSeqDomain> second = stored<TstSeqDomain>("b");
    group->members.push_back(first.get());
    group->members.push_back(second.get());
    group->commit(2, 6);

    // The refresh must hand back what it takes from the records: the token is 2 again for each
    // link, and the far end is no longer marked busy. Otherwise a later commit would find the
    // record still in use.
    group->refresh(2, 6);
    EXPECT_EQ(farNames(group->members), (bilink_strings{"a", "b"}));
    for (auto it = group->members.begin(); it != group->members.end(); ++it)
        EXPECT_EQ((*it)->token(), 2);
    EXPECT_FALSE(first->groups->isBusy());

    group->members.pop_back(true);
    EXPECT_EQ(group->members.size(), 1u);
    // The removed link returns to the cache and leaves removedLinks(). If it stayed there, the
    // following commit would delete a row whose link is shown as present.
    group->rollback(2, 6);
    EXPECT_EQ(farNames(group->members), (bilink_strings{"a", "b"}));
    EXPECT_TRUE(group->members.removedLinks().empty());
    group->commit(2, 6);
    EXPECT_EQ(linkRows(), 2);
    EXPECT_EQ(farNames(other().read<TstSeqGroup>(group->pk())->members), (bilink_strings{"a", "b"}));
}

TEST_F(BiLinkRecords, ReleasingThePeersClearingAndRebuildingTheCacheWriteNothing) {
    std::unique_ptr<TstSeqGroup> group = stored<TstSeqGroup>("g");
    std::unique_ptr<TstSeqDomain> first = stored<TstSeqDomain>("a");
    std::unique_ptr<TstSeqDomain> second = stored<TstSeqDomain>("b");
    group->members.push_back(first.get());
    group->members.push_back(second.get());
    group->commit(2, 6);

    // Takes the group's links out of the domains' caches only. The group keeps its own entries, so
    // its names can still be listed.
    group->members.releasePeers();
    EXPECT_EQ(first->groups->size(), 0u);
    EXPECT_EQ(second->groups->size(), 0u);
    EXPECT_EQ(farNames(group->members), (bilink_strings{"a", "b"}));

    // Empties this end without recording any removal. The value drops to -1, meaning no link, and
    // the commit has nothing to delete, so both rows survive.
    group->members.clearAll();
    EXPECT_EQ(group->members.size(), 0u);
    EXPECT_EQ(group->members.value(), -1);
    EXPECT_TRUE(group->members.removedLinks().empty());
    recorder().reset();
    group->commit(2, 6);
    EXPECT_EQ(linkWrites(), 0);
    EXPECT_EQ(linkRows(), 2);

    // The rows that clearAll() left alone are the source here, which brings both links back.
    group->members.rebuildCache();
    EXPECT_EQ(farNames(group->members), (bilink_strings{"a", "b"}));
    // The caller chooses the two columns, while the attribute's own name and the owner's key are
    // filled in. The result therefore pairs DEST columns with 'DOM_MEMBERS'.
    EXPECT_EQ(group->members.linkConditionFor("DEST_ATTR_NAME", "BI_DEST_REF"),
              "(hlx_bi_domgrp_links.DEST_ATTR_NAME = 'DOM_MEMBERS' AND hlx_bi_domgrp_links.BI_DEST_REF = " +
                  std::to_string(group->pk()) + ")");
}

TEST_F(BiLinkKeys, KeysOrderByTheFirstNumberThenTheSecondBothUnsigned) {
    // The first number decides alone unless it is equal: (2, 9) comes before (3, 1) although 9 is
    // larger than 1.
    EXPECT_LT(CPrstBiLinkKey(2, 9), CPrstBiLinkKey(3, 1));
    EXPECT_LT(CPrstBiLinkKey(3, 1), CPrstBiLinkKey(3, 2));
    // Compared as unsigned, -1 counts as 4294967295 and is the largest number, above 2147483647. A
    // signed comparison would put such keys first.
    EXPECT_GT(CPrstBiLinkKey(-1, 0), CPrstBiLinkKey(2147483647, 5));
    EXPECT_GT(CPrstBiLinkKey(3, -1), CPrstBiLinkKey(3, 0));
    // Equal keys must be neither smaller nor greater than each other; an ordered map relies on
    // this to recognise a key it already holds.
    EXPECT_FALSE(CPrstBiLinkKey(3, 4) < CPrstBiLinkKey(3, 4));
    EXPECT_FALSE(CPrstBiLinkKey(3, 4) > CPrstBiLinkKey(3, 4));
    EXPECT_EQ(CPrstBiLinkKey(3, 4), CPrstBiLinkKey(3, 4));
    EXPECT_NE(CPrstBiLinkKey(3, 4), CPrstBiLinkKey(4, 3));
    // A key made without numbers is (-1, -1), which is the last one in the order.
    EXPECT_EQ(CPrstBiLinkKey(), CPrstBiLinkKey(-1, -1));
    // first() gives the signed number as it was passed in, firstNumber() the unsigned one that the
    // ordering uses.
    EXPECT_EQ(CPrstBiLinkKey(-1, 0).first(), -1);
    EXPECT_EQ(CPrstBiLinkKey(-1, 0).firstNumber(), 0xFFFFFFFFu);
}

TEST_F(BiLinkKeys, AnInsertStoresTheKeyAndEntersBothMapsAndAKeyThatHoldsALinkReplacesIt) {
    std::unique_ptr<TstDomainGroup> group = stored<TstDomainGroup>("g");
    std::unique_ptr<TstDomain> first = stored<TstDomain>("first");
    std::unique_ptr<TstDomain> replacement = stored<TstDomain>("replacement");
    const CPrstBiLinkKey key(3, 1);
    group->members.insert(key, at(*first));
    // One insert at the group fills the maps of both ends under the same key, and the key is kept
    // in the shared record, where the commit finds it.
    EXPECT_TRUE(group->members.contains(key));
    EXPECT_TRUE(first->groups.contains(key));
    EXPECT_EQ(group->members[key].object(), first.get());
    EXPECT_EQ(first->groups[key].object(), group.get());
    EXPECT_EQ(onlyRecord(group->members)->key(), key);
    group->commit(2, 6);
    const std::vector<bilink_strings> before = links("PK, DEST_EXT_SEQ_KEY, DEST_SEQ_KEY");
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0][1], "3");
    EXPECT_EQ(before[0][2], "1");
    EXPECT_EQ(group->members.value(), std::stoi(before[0][0]));

    // Inserting at a taken key acts as a removal followed by an insert. The old domain loses its
    // entry at once, and the old record waits in removedLinks() for the commit.
    group->members.insert(key, at(*replacement));
    EXPECT_FALSE(first->groups.contains(key));
    EXPECT_EQ(replacement->groups[key].object(), group.get());
    EXPECT_EQ(group->members[key].object(), replacement.get());
    EXPECT_EQ(group->members.removedLinks().size(), 1u);
    group->commit(2, 6);
    const std::vector<bilink_strings> after = links("PK, BI_DEST_REF, DEST_EXT_SEQ_KEY, DEST_SEQ_KEY");
    ASSERT_EQ(after.size(), 1u);
    // A different PK proves that the old row was deleted and a new one written, not that the old
    // row was pointed to another domain.
    EXPECT_NE(after[0][0], before[0][0]);
    EXPECT_EQ(after[0], (bilink_strings{after[0][0], std::to_string(replacement->pk()), "3", "1"}));
    EXPECT_EQ(group->members.value(), std::stoi(after[0][0]));
}

TEST_F(BiLinkKeys, EitherEndIteratesItsFarEndsInKeyOrder) {
    std::unique_ptr<TstDomainGroup> group = stored<TstDomainGroup>("g");
    std::vector<std::unique_ptr<TstDomain>> domains;
    // Deliberately out of order and with a -1, so that neither the order of insertion nor a signed
    // comparison gives the expected list.
    const std::vector<CPrstBiLinkKey> keys{{3, 2}, {2, 9}, {-1, 0}, {3, 1}};
    for (const CPrstBiLinkKey& key : keys) {
        // Objects are named after their key, so the names listed show the order of the keys
        // directly.
        domains.push_back(stored<TstDomain>(key.text()));
        group->members.insert(key, at(*domains.back()));
    }
    const bilink_strings ordered{"<2,9>", "<3,1>", "<3,2>", "<-1,0>"};
    EXPECT_EQ(farNames(group->members), ordered);
    group->commit(2, 6);
    // The order must also hold after loading, when the map is filled from rows and not by
    // insert().
    EXPECT_EQ(farNames(other().read<TstDomainGroup>(group->pk())->members), ordered);

    std::unique_ptr<TstDomain> domain = stored<TstDomain>("d");
    std::vector<std::unique_ptr<TstDomainGroup>> groups;
    for (const CPrstBiLinkKey& key : keys) {
        groups.push_back(stored<TstDomainGroup>(key.text()));
        domain->groups.insert(key, at(*groups.back()));
    }
    EXPECT_EQ(farNames(domain->groups), ordered);
    domain->commit(2, 6);
    EXPECT_EQ(farNames(other().read<TstDomain>(domain->pk())->groups), ordered);
}

TEST_F(BiLinkFailures, MissingKeysAndRemovalsAreRefusedAndLeaveTheMapsAsTheyWere) {
    std::unique_ptr<TstDomainGroup> group = stored<TstDomainGroup>("g");
    std::unique_ptr<TstDomain> first = stored<TstDomain>("a");
    std::unique_ptr<TstDomain> second = stored<TstDomain>("b");
    // The larger key goes in first, so the sorted lists in the messages below differ from the
    // order of insertion.
    group->members.insert(CPrstBiLinkKey(3, 2), at(*second));
    group->members.insert(CPrstBiLinkKey(3, 1), at(*first));
    const int32_t value = group->members.value();
    const CPrstBiLinkKey missing(5, -1);
    // Looking up a missing key through the operator fails and does not add an entry, unlike the
    // operator of a standard map. The message lists the keys present in key order.
    expectBiLinkFailure<14>([&] { group->members[missing]; },
                            "Unable to find element indexed by <5,-1>. Existing elements are: <3,1>, <3,2>.",
                            "Element does not exist.", std::string(kIndexWhere) + "operator[]",
                            "CPrstBiLinkByIndexAttr");
    // The same missing key gives failure 11 here and not 14, and a message that also counts the
    // elements.
    expectBiLinkFailure<11>(
        [&] { group->members.remove(missing, true); },
        "Unable to find element indexed by <5,-1>. There are 2 elements in the cache, which are: <3,1>, <3,2>.",
        "Element deleted or index out of bounds.", std::string(kIndexWhere) + "remove", "CPrstBiLinkByIndexAttr");
    // A map has no last pushed element, so pop_back is refused for it although the map is not
    // empty.
    expectBiLinkFailure<11>([&] { group->members.pop_back(true); }, "Cannot remove element.",
                            "This method is not supported for this container.",
                            std::string(kSequenceWhere) + "pop_back", "CPrstBiLinkByIndexAttr");
    std::unique_ptr<TstDomain> unlinked = stored<TstDomain>("c");
    // Indexing by object finds a domain only if it is linked. For one that is not, the message
    // shows the key (-1, -1), as there is none to report.
    expectBiLinkFailure<11>([&] { group->members[unlinked.get()]; },
                            "Unable to find element indexed by <-1,-1>. Existing elements are: <3,1>, <3,2>.",
                            "The CPrstBiLinkByIndexAttr class does not support this type of indexing.",
                            std::string(kIndexWhere) + "operator[]", "CPrstBiLinkByIndexAttr");
    // The counterpart to the refusal above: a linked domain is found by its pointer. The checks
    // after it make sure that none of the four failures changed a map, the value or the list of
    // removals.
    EXPECT_EQ(group->members[first.get()].object(), first.get());
    EXPECT_EQ(farNames(group->members), (bilink_strings{"a", "b"}));
    EXPECT_EQ(first->groups.size(), 1u);
    EXPECT_EQ(second->groups.size(), 1u);
    EXPECT_EQ(group->members.value(), value);
    EXPECT_TRUE(group->members.removedLinks().empty());

    // A removal takes one link out of both maps; the value is then the largest key's link.
    EXPECT_EQ(group->members.remove(CPrstBiLinkKey(3, 2), true).object(), second.get());
    EXPECT_EQ(second->groups.size(), 0u);
    // Before the removal the value belonged to the link at (3, 2), the larger key. With it gone,
    // the link at (3, 1) is the only one left and supplies the value.
    EXPECT_EQ(group->members.value(), onlyRecord(group->members)->id().topLevel().pk());
}

TEST_F(BiLinkFailures, TheSequenceAccessOfAnEmptyEndIsRefused) {
    std::unique_ptr<TstSeqGroup> group = stored<TstSeqGroup>("g");
    // The four end accesses share this reason, while the message tells removing from referencing.
    const char* empty = "Link cache is empty.";
    const std::string where = kSequenceWhere;
    const std::string file = "CPrstBiLink2ManyAttr";
    expectBiLinkFailure<11>([&] { group->members.pop_back(true); }, "Cannot remove link cache element.", empty,
                            where + "pop_back", file);
    expectBiLinkFailure<11>([&] { group->members.pop_front(false); }, "Cannot remove link cache element.", empty,
                            where + "pop_front", file);
    expectBiLinkFailure<11>([&] { group->members.back(); }, "Cannot reference link cache element.", empty,
                            where + "back", file);
    expectBiLinkFailure<11>([&] { group->members.front(); }, "Cannot reference link cache element.", empty,
                            where + "front", file);
    // Indexing has its own message with the range in it. For an empty end that range reads <0,0>,
    // though 0 is no valid index either.
    expectBiLinkFailure<11>([&] { group->members[-1]; }, "Cannot reference element -1 within range <0,0>.",
                            "Out of bounds.", where + "operator[]", file);
    EXPECT_EQ(group->members.size(), 0u);
    EXPECT_EQ(group->members.value(), -1);
}

TEST_F(BiLinkTokens, TheOtherSidesCommitWhileOneSideHoldsTheRecordDoesNothingAndReportsFalse) {
    std::unique_ptr<TstDomainGroup> group = stored<TstDomainGroup>("g");
    std::unique_ptr<TstDomain> domain = stored<TstDomain>("d");
    domain->groups.insert(CPrstBiLinkKey(1, 1), at(*group));
    TstDomain::link_t* record = onlyRecord(domain->groups);
    // A record at rest has 2 tokens. A commit takes one while it works, and the checks below look
    // for the 1 in between.
    ASSERT_EQ(record->token(), 2);
    // The domain's end carries its commits over to the group, which has a change to write, and whose
    // commit then meets the record.
    domain->groups.setCascade(true);
    group->description = "changed";
    int32_t tokenSeen = -1;
    bool groupBusy = false;
    int32_t answers = 0;
    // Runs inside the group's commit, which itself runs inside the domain's. The record is then
    // already being committed, so the values are captured here and checked after everything has
    // returned.
    group->onCommit = [&] {
        tokenSeen = record->token();
        groupBusy = group->members.isBusy();
        // Commits the record from the group's side while the domain's side is still busy with it.
        // It must answer false, and must not wait, throw or write the row a second time.
        answers += record->commit(0, 2, 6) ? 1 : 0;
    };
    recorder().reset();
    domain->commit(2, 6);
    // The start value of -1 would remain if the hook had never run, so this check also proves that
    // the nested commit took place.
    EXPECT_EQ(tokenSeen, 1);
    EXPECT_TRUE(groupBusy);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(record->token(), 2);
    EXPECT_FALSE(group->members.isBusy());
    EXPECT_FALSE(domain->groups.isBusy());
    EXPECT_EQ(linkRows(), 1);
    // One row alone would not rule out a repeated write of the same record, so the writes are
    // counted too.
    EXPECT_EQ(linkWrites(), 1);

    // From the group's side as well.
    group->onCommit = nullptr;
    group->commit(2, 6);
    EXPECT_EQ(record->token(), 2);
    EXPECT_FALSE(domain->groups.isBusy());
    // The same call that was answered with false in the hook succeeds now that nobody holds the
    // record.
    EXPECT_TRUE(record->commit(0, 2, 6));
}

TEST_F(BiLinkTokens, TheTokenAndTheBusyMarkAreGivenBackWhenTheRecordsCommitFails) {
    {
        SCOPED_TRACE("side 0: the group's commit carries over to a domain whose row fails");
        std::unique_ptr<TstDomainGroup> group = stored<TstDomainGroup>("g");
        // The last argument makes an object whose own row cannot be written. It is created but not
        // committed here, so the failure comes up only inside the commit that is carried over to
        // it.
        std::unique_ptr<TstDomain> broken = db->create(new TstDomain(db->controller(), true, true));
        group->members.insert(CPrstBiLinkKey(1, 1), at(*broken));
        TstDomainGroup::link_t* record = onlyRecord(group->members);
        EXPECT_THROW(group->commit(2, 6), hlx::CException);
        // The exception leaves the commit midway, yet the token has to come back. A record left at
        // 1 would look as if it were still being committed.
        EXPECT_EQ(record->token(), 2);
        EXPECT_FALSE(broken->groups.isBusy());
        EXPECT_EQ(linkRows(), 0);
    }
    {
        // The same from the other end, since each side takes the token and marks its peer on its
        // own path.
        SCOPED_TRACE("side 1: the domain's commit carries over to a new group whose row fails");
        std::unique_ptr<TstDomain> domain = stored<TstDomain>("d");
        std::unique_ptr<TstDomainGroup> broken = db->create(new TstDomainGroup(db->controller(), true, true));
        domain->groups.insert(CPrstBiLinkKey(1, 2), at(*broken));
        TstDomain::link_t* record = onlyRecord(domain->groups);
        EXPECT_THROW(domain->commit(2, 6), hlx::CException);
        EXPECT_EQ(record->token(), 2);
        EXPECT_FALSE(broken->members.isBusy());
        EXPECT_EQ(linkRows(), 0);
    }
}

TEST_F(BiLinkLifetimes, AnEndDestroyedFirstIsReachedByKeyWhenTheOtherEndCommits) {
    for (const bool groupFirst : {true, false}) {
        SCOPED_TRACE(groupFirst ? "group destroyed" : "domain destroyed");
        // Counts of living objects before the round; equal counts at its end show that neither a
        // group nor a domain was leaked.
        const int32_t groups = TstDomainGroup::live;
        const int32_t domains = TstDomain::live;
        std::unique_ptr<TstDomainGroup> group = stored<TstDomainGroup>("g");
        std::unique_ptr<TstDomain> domain = stored<TstDomain>("d");
        const int32_t groupKey = group->pk();
        const int32_t domainKey = domain->pk();
        // The key is made from the primary keys of the two ends, which are therefore read while
        // both objects still exist.
        group->members.insert(CPrstBiLinkKey(groupKey, domainKey), at(*domain));
        TstDomain::link_t* record = onlyRecord(domain->groups);
        if (groupFirst) {
            group.reset();
            // The record does not keep a destroyed end alive. Its pointer becomes null, but the id
            // remains, and that is enough for the other end to write a complete row.
            EXPECT_EQ(record->biSrcRef().pointer().object(), nullptr);
            EXPECT_EQ(record->biSrcRef().pointer().id().topLevel().pk(), groupKey);
            domain->commit(2, 6);
        } else {
            domain.reset();
            EXPECT_EQ(record->biDestRef().pointer().object(), nullptr);
            group->commit(2, 6);
        }
        EXPECT_EQ(links("BI_SRC_REF, BI_DEST_REF"),
                  (std::vector<bilink_strings>{{std::to_string(groupKey), std::to_string(domainKey)}}));
        // Whichever end was destroyed above is already null, and resetting it again does nothing.
        group.reset();
        domain.reset();
        EXPECT_EQ(TstDomainGroup::live, groups);
        EXPECT_EQ(TstDomain::live, domains);
        // Clears the table between the rounds, since the check above expects exactly one row.
        raw().execute("DELETE FROM hlx_bi_domgrp_links");
    }
}

TEST_F(BiLinkLifetimes, EndsDestroyedWithoutACommitFreeTheRecordAndEachEndOnce) {
    for (const bool groupFirst : {true, false}) {
        SCOPED_TRACE(groupFirst ? "group first" : "domain first");
        std::unique_ptr<TstDomainGroup> group = stored<TstDomainGroup>("g");
        std::unique_ptr<TstDomain> domain = stored<TstDomain>("d");
        group->members.insert(CPrstBiLinkKey(1, 1), at(*domain));
        // The record counts one reference for each end, so destroying the first end must leave it
        // valid for the second.
        EXPECT_EQ(onlyRecord(group->members)->refCount(), 2);
        TstDomainGroup::resetCounts();
        TstDomain::resetCounts();
        // Both orders are tried because the record is freed by whichever end goes last.
        if (groupFirst) {
            group.reset();
            domain.reset();
        } else {
            domain.reset();
            group.reset();
        }
        // The counters were reset just before, so 1 means freed exactly once: 0 would be a leak
        // and 2 a double deletion.
        EXPECT_EQ(TstDomainGroup::deleted, 1);
        EXPECT_EQ(TstDomain::deleted, 1);
        // No record let go of an end it still held.
        EXPECT_EQ(TstDomainGroup::hooks, 0);
        EXPECT_EQ(TstDomain::hooks, 0);
    }
    EXPECT_EQ(linkRows(), 0);
}

TEST_F(BiLinkLifetimes, AGroupNeverStoredFailsTheDomainsCommitOnceItIsGone) {
    std::unique_ptr<TstDomain> domain = stored<TstDomain>("d");
    auto group = std::make_unique<TstDomainGroup>(db->controller(), true);
    // The group was never committed, so its key is still -1. This is what separates the test from
    // the one where a destroyed end is reached by its key.
    ASSERT_EQ(group->pk(), -1);
    group->members.insert(CPrstBiLinkKey(1, 1), at(*domain));
    TstDomain::link_t* record = onlyRecord(domain->groups);
    group.reset();
    // The record now has neither an object nor a usable key for the group, so no row can be
    // written and the commit fails instead of storing a link to nothing.
    hlx::CException e = prstFailure<15>([&] { domain->commit(2, 6); });
    EXPECT_EQ(e.message().formatted(), "Cannot dereference persistent object of type 'hlx_domain_groups'.");
    EXPECT_EQ(e.reason().formatted(), "No such object.");
    // The failed commit has given its token back here as well.
    EXPECT_EQ(record->token(), 2);
    EXPECT_EQ(linkRows(), 0);
}

TEST_F(BiLinkLifetimes, AGroupReadWithItsDomainsLeavesNothingBehind) {
    std::unique_ptr<TstDomainGroup> group = stored<TstDomainGroup>("g");
    std::unique_ptr<TstDomain> first = stored<TstDomain>("a");
    std::unique_ptr<TstDomain> second = stored<TstDomain>("b");
    group->members.insert(CPrstBiLinkKey(1, 1), at(*first));
    group->members.insert(CPrstBiLinkKey(1, 2), at(*second));
    group->commit(2, 6);
    // Taken while the three original objects are alive, so only objects read in the block below
    // can change the counts.
    const int32_t groups = TstDomainGroup::live;
    const int32_t domains = TstDomain::live;
    {
        // Everything read belongs to this block, so it is gone before the final comparison.
        std::unique_ptr<TstDomainGroup> read = other().read<TstDomainGroup>(group->pk());
        ASSERT_EQ(read->members.size(), 2u);
        // A record read from the database holds neither end until it needs one.
        TstDomainGroup::link_t* record = (*read->members.begin()).object();
        EXPECT_EQ(record->biSrcRef().pointer().object(), nullptr);
        EXPECT_EQ(record->biDestRef().pointer().object(), nullptr);
        EXPECT_EQ(farNames(read->members), (bilink_strings{"a", "b"}));
        // Listing the names has fetched the two domains, and this count shows that each was
        // created once.
        EXPECT_EQ(TstDomain::live, domains + 2);
        // The domains read through the records load their own ends when asked, without a cycle.
        EXPECT_EQ(farNames(read->members[CPrstBiLinkKey(1, 1)]->groups), (bilink_strings{"g"}));
    }
    // The group read the domains, and one of them read its own links back to a group. If those
    // references formed a cycle, the objects would keep each other alive and the counts would stay
    // higher.
    EXPECT_EQ(TstDomainGroup::live, groups);
    EXPECT_EQ(TstDomain::live, domains);
}
