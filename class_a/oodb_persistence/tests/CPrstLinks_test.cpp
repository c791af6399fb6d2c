#include "oodb_persistence/testing/prst_failure.h"
#include "oodb_persistence/testing/prst_links.h"
#include "standard/CStringMap.h"

#include <cstdio>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace prst_test;

namespace {

using link_strings = std::vector<std::string>;

// Owners with links on the product's link tables, made and read through the fixture's connections.
class LinkGraphs : public ObjectGraphs {
protected:
    static constexpr const char* kQueryLinks = "hlx_sql_target_links";
    static constexpr const char* kRoleLinks = "hlx_role_links";
    static constexpr const char* kDomainLinks = "hlx_domain_mships_links";

    // New destinations on new rows of the first connection.
    TstSQLTarget* target(const std::string& name) {
        std::unique_ptr<TstSQLTarget> made = db->create<TstSQLTarget>();
        made->name = name;
        return made.release();
    }
    TstCapability* capability(const std::string& name) {
        std::unique_ptr<TstCapability> made = db->create<TstCapability>();
        made->targetClass = name;
        return made.release();
    }
    TstDomainID* domain(int32_t id) {
        std::unique_ptr<TstDomainID> made = db->create<TstDomainID>();
        made->domain = id;
        return made.release();
    }
    // A stored query with a target of each name, in that order.
    std::unique_ptr<TstSQLQuery> storedQuery(const link_strings& names) {
        std::unique_ptr<TstSQLQuery> query = db->create<TstSQLQuery>();
        query->name = "query";
        for (const std::string& name : names)
            query->targets.push_back(target(name));
        query->commit(2, 6);
        return query;
    }
    // A stored role with a capability under each name, whose target class is the name.
    std::unique_ptr<TstRole> storedRole(const link_strings& names) {
        std::unique_ptr<TstRole> role = db->create<TstRole>();
        for (const std::string& name : names)
            role->capabilities.insert(name, capability(name));
        role->commit(2, 6);
        return role;
    }

    // The destinations, as the iteration hands them out.
    static link_strings targetNames(TstSQLQuery& query) {
        link_strings names;
        for (auto it = query.targets.begin(); it != query.targets.end(); ++it)
            names.push_back(it.dest()->name.value());
        return names;
    }
    static link_strings capabilityNames(TstRole& role) {
        link_strings names;
        for (auto it = role.capabilities.begin(); it != role.capabilities.end(); ++it)
            names.push_back(it.dest()->targetClass.value());
        return names;
    }
    // The link records, in the order of the collection.
    template <class ATTR>
    static std::vector<const void*> records(ATTR& attribute) {
        std::vector<const void*> found;
        for (auto it = attribute.begin(); it != attribute.end(); ++it)
            found.push_back((*it).object());
        return found;
    }

    // What the second view of the file holds.
    int32_t rows(const std::string& table) { return std::stoi(raw().value("SELECT COUNT(*) FROM " + table)); }
    std::string stored(const std::string& table, const std::string& column, int32_t pk) {
        return raw().value("SELECT " + column + " FROM " + table + " WHERE PK = " + std::to_string(pk));
    }
    link_strings column(const std::string& table, const std::string& name) {
        link_strings values;
        for (const std::vector<std::string>& row : raw().rows("SELECT " + name + " FROM " + table + " ORDER BY PK"))
            values.push_back(row.front());
        return values;
    }
    // The selections of links through the lookup of the spec files.
    int32_t lookups() { return callsNaming("fastSelect", "link2many.src.ref_name"); }
};

class Links : public LinkGraphs {};
class OrderedLinks : public LinkGraphs {};
class LinkFailures : public LinkGraphs {};
class LinkIteration : public LinkGraphs {};
class LinkJoins : public LinkGraphs {};
class GraphCommits : public LinkGraphs {};
class LinkLifetimes : public LinkGraphs {};

std::string queryCondition(int32_t pk) {
    return "(hlx_sql_target_links.SRC_ATTR_NAME = 'TARGET_CLASSES' AND hlx_sql_target_links.SRC_ATTR_REF = " +
           std::to_string(pk) + ")";
}

// A failure of a link template of the kind N, with its texts, place and source file.
template <int N, class F>
void expectLinkFailure(F f, const std::string& message, const std::string& reason, const std::string& where,
                       const std::string& file) {
    expectTemplateFailure(prstFailure<N>(f), message, reason, where, file);
}

} // namespace

TEST_F(Links, TheFirstSizeAfterTheOwnersConstructionSelectsTheLinksAndASecondDoesNot) {
    const int32_t pk = storedQuery({"a", "b"})->pk();
    recorder().reset();
    std::unique_ptr<TstSQLQuery> read = other().read<TstSQLQuery>(pk);
    EXPECT_EQ(lookups(), 0);
    EXPECT_EQ(read->targets.size(), 2u);
    EXPECT_EQ(lookups(), 1);
    // The first page brought both, the next one nothing.
    EXPECT_EQ(recorder().calls("fastSelectNext"), 1);
    EXPECT_EQ(read->targets.size(), 2u);
    EXPECT_EQ(lookups(), 1);
    EXPECT_EQ(recorder().calls("fastSelectNext"), 1);
}

TEST_F(Links, AnOwnerWithSixtyLinksByNameLoadsAllOfThemThroughOneSelectAndTwoNextPages) {
    link_strings names;
    for (int32_t i = 0; i < 60; ++i) {
        char name[8];
        std::snprintf(name, sizeof(name), "cap%02d", i);
        names.push_back(name);
    }
    const int32_t pk = storedRole(names)->pk();
    EXPECT_EQ(rows(kRoleLinks), 60);
    recorder().reset();
    std::unique_ptr<TstRole> read = other().read<TstRole>(pk);
    EXPECT_EQ(read->capabilities.size(), 60u);
    // 50 rows, then 10, then none: the empty page ends the selection.
    EXPECT_EQ(lookups(), 1);
    EXPECT_EQ(recorder().calls("fastSelectNext"), 2);
    EXPECT_EQ(capabilityNames(*read), names);
}

TEST_F(Links, APushedBackLinkIsOneRowWithBothKeysAndTheOwnersRowThenHoldsTheLinkCondition) {
    std::unique_ptr<TstSQLQuery> query = db->create<TstSQLQuery>();
    TstSQLTarget* made = target("first");
    const int32_t targetKey = made->pk();
    query->targets.push_back(made);
    query->commit(2, 6);
    const int32_t pk = query->pk();

    const std::vector<link_strings> links =
        raw().rows("SELECT PK, SRC_ATTR_NAME, SRC_ATTR_REF, SRC_ATTR_REF_CL, DEST_ATTR_REF, DEST_ATTR_REF_CL, "
                   "DEST_ATTR_NAME, DEST_SEQ_KEY FROM hlx_sql_target_links");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], (link_strings{links[0][0], "TARGET_CLASSES", std::to_string(pk), "TstSQLQuery[simple]",
                                      std::to_string(targetKey), "TstSQLTarget[simple]", "NO BILINK", "4294967295"}));
    EXPECT_EQ(stored("hlx_sql_query", "TARGET_CLASSES_SC", pk), queryCondition(pk));
    EXPECT_EQ(query->targets.linkCondition(), queryCondition(pk));
    // The attribute's own value: the key of the last link.
    EXPECT_EQ(stored("hlx_sql_query", "TARGET_CLASSES", pk), links[0][0]);
    // What was set on the destination before it was handed over is written with it.
    EXPECT_EQ(stored("hlx_sql_target", "NAME", targetKey), "first");
}

TEST_F(Links, TheSecondConnectionLoadsTheSameDestinationsInTheSameOrder) {
    const int32_t pk = storedQuery({"t2", "t0", "t1"})->pk();
    std::unique_ptr<TstSQLQuery> read = other().read<TstSQLQuery>(pk);
    EXPECT_EQ(targetNames(*read), (link_strings{"t2", "t0", "t1"}));
    EXPECT_EQ(read->targets.front()->name.value(), "t2");
    EXPECT_EQ(read->targets.back()->name.value(), "t1");
    EXPECT_EQ(read->targets[1]->name.value(), "t0");
}

TEST_F(Links, ALinkByNameHoldsItsNameInTheNameKeyAndTheSecondConnectionFindsItByName) {
    std::unique_ptr<TstRole> role = db->create<TstRole>();
    role->capabilities.insert("beta", capability("second"));
    role->capabilities.insert("alpha", capability("first"));
    role->commit(2, 6);
    EXPECT_EQ(column(kRoleLinks, "DEST_NAME_KEY"), (link_strings{"beta", "alpha"}));
    EXPECT_EQ(column(kRoleLinks, "SRC_ATTR_NAME"), (link_strings{"CAPABILITIES", "CAPABILITIES"}));
    EXPECT_EQ(column(kRoleLinks, "DEST_ATTR_NAME"), (link_strings{"NO BILINK", "NO BILINK"}));

    std::unique_ptr<TstRole> read = other().read<TstRole>(role->pk());
    EXPECT_EQ(capabilityNames(*read), (link_strings{"first", "second"}));
    EXPECT_EQ(read->capabilities["alpha"]->targetClass.value(), "first");
    EXPECT_EQ((*read->capabilities.begin())->nameKey(), "alpha");
}

TEST_F(Links, PopBackWithoutTheRemoveFlagReturnsTheLastDestinationAndWritesNoLink) {
    std::unique_ptr<TstSQLQuery> query = storedQuery({"a", "b", "c"});
    const link_strings keys = column(kQueryLinks, "PK");
    const TstSQLQuery::targets_t::dest_ptr_t last = query->targets.pop_back(false);
    EXPECT_EQ(last->name.value(), "c");
    EXPECT_EQ(targetNames(*query), (link_strings{"a", "b"}));
    EXPECT_TRUE(query->targets.removedLinks().empty());
    recorder().reset();
    query->commit(2, 6);
    // The owner's commit writes the links it holds; the one taken out is neither written nor deleted.
    link_strings written;
    for (const link_strings& call : recorder().arguments("commitRecord"))
        if (call.back() == kQueryLinks)
            written.push_back(call.front());
    EXPECT_EQ(written, (link_strings{keys[0], keys[1]}));
    EXPECT_EQ(column(kQueryLinks, "PK"), keys);
    EXPECT_EQ(rows("hlx_sql_target"), 3);
}

TEST_F(Links, PopBackWithTheRemoveFlagDeletesTheLinkRowAtTheOwnersNextCommit) {
    std::unique_ptr<TstSQLQuery> query = storedQuery({"a", "b", "c"});
    const link_strings keys = column(kQueryLinks, "PK");
    EXPECT_EQ(query->targets.pop_back(true)->name.value(), "c");
    EXPECT_EQ(query->targets.removedLinks().size(), 1u);
    EXPECT_EQ(query->targets.value(), std::stoi(keys[1]));
    EXPECT_EQ(rows(kQueryLinks), 3);
    query->commit(2, 6);
    EXPECT_TRUE(query->targets.removedLinks().empty());
    EXPECT_EQ(column(kQueryLinks, "PK"), (link_strings{keys[0], keys[1]}));
    EXPECT_EQ(stored("hlx_sql_query", "TARGET_CLASSES", query->pk()), keys[1]);
    // A query does not remove its destinations.
    EXPECT_EQ(rows("hlx_sql_target"), 3);
}

TEST_F(Links, InsertingANameThatHoldsALinkReplacesItAndDeletesTheOldRowAtTheCommit) {
    std::unique_ptr<TstRole> role = storedRole({"x"});
    const int32_t oldLink = role->capabilities.value();
    const int32_t oldCapability = role->capabilities["x"]->pk();
    TstCapability* replacement = capability("x2");
    const int32_t newCapability = replacement->pk();
    role->capabilities.insert("x", replacement);
    EXPECT_EQ(role->capabilities.size(), 1u);
    EXPECT_EQ(role->capabilities["x"]->targetClass.value(), "x2");
    EXPECT_EQ(role->capabilities.removedLinks().size(), 1u);
    role->commit(2, 6);

    EXPECT_EQ(stored(kRoleLinks, "PK", oldLink), "<none>");
    const std::vector<link_strings> links = raw().rows("SELECT PK, DEST_NAME_KEY, DEST_ATTR_REF FROM hlx_role_links");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], (link_strings{std::to_string(role->capabilities.value()), "x", std::to_string(newCapability)}));
    // The role removes the destinations of the links it removes.
    EXPECT_EQ(stored("hlx_capability", "PK", oldCapability), "<none>");
    EXPECT_EQ(stored("hlx_capability", "TARGET_CLASS", newCapability), "x2");
}

TEST_F(Links, WithRemoveDestinationsAndCascadeARemovedLinkTakesItsDestinationsRowAlong) {
    std::unique_ptr<TstRole> role = storedRole({"a", "b", "c"});
    const int32_t a = role->capabilities["a"]->pk();
    const int32_t b = role->capabilities["b"]->pk();
    const int32_t c = role->capabilities["c"]->pk();
    ASSERT_TRUE(role->capabilities.removeDestinations());
    ASSERT_TRUE(role->capabilities.cascade());
    EXPECT_EQ(role->capabilities.remove("a", true)->pk(), a);
    // Without the remove flag the link and its destination stay stored.
    EXPECT_EQ(role->capabilities.remove("b", false)->pk(), b);
    role->commit(2, 6);
    EXPECT_EQ(stored("hlx_capability", "PK", a), "<none>");
    EXPECT_EQ(stored("hlx_capability", "PK", b), std::to_string(b));
    EXPECT_EQ(column(kRoleLinks, "DEST_NAME_KEY"), (link_strings{"b", "c"}));

    // Without cascade the destination stays.
    role->capabilities.setCascade(false);
    role->capabilities.remove("c", true);
    role->commit(2, 6);
    EXPECT_EQ(column(kRoleLinks, "DEST_NAME_KEY"), (link_strings{"b"}));
    EXPECT_EQ(stored("hlx_capability", "PK", c), std::to_string(c));
}

TEST_F(Links, ARefreshKeepsACachedLinkWithUnsavedChangesAndReplacesAnUnchangedOneByTheStoredRecord) {
    std::unique_ptr<TstSQLQuery> query = storedQuery({"a", "b"});
    const std::vector<const void*> before = records(query->targets);
    // The refresh does not reach the destinations: the change stays unsaved.
    query->targets.setCascade(false);
    query->targets[0]->name = "unsaved";
    query->refresh(2, 6);
    const std::vector<const void*> after = records(query->targets);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(targetNames(*query), (link_strings{"unsaved", "b"}));
}

TEST_F(Links, ARollbackAfterPopBackWithTheRemoveFlagRestoresTheLinkAndTheNextCommitDeletesNothing) {
    std::unique_ptr<TstSQLQuery> query = storedQuery({"a", "b", "c"});
    query->targets.pop_back(true);
    EXPECT_EQ(query->targets.size(), 2u);
    query->rollback(2, 6);
    EXPECT_EQ(targetNames(*query), (link_strings{"a", "b", "c"}));
    EXPECT_TRUE(query->targets.removedLinks().empty());
    query->commit(2, 6);
    EXPECT_EQ(rows(kQueryLinks), 3);
    EXPECT_EQ(targetNames(*other().read<TstSQLQuery>(query->pk())), (link_strings{"a", "b", "c"}));
}

TEST_F(Links, RemovingTheOwnerDeletesItsLinkRowsAtTheCommit) {
    std::unique_ptr<TstSQLQuery> query = storedQuery({"a", "b"});
    const std::unique_ptr<TstSQLQuery> kept = storedQuery({"k"});
    query->remove();
    EXPECT_EQ(rows(kQueryLinks), 3);
    query->commit(2, 6);
    EXPECT_EQ(stored("hlx_sql_query", "PK", query->pk()), "<none>");
    EXPECT_EQ(column(kQueryLinks, "SRC_ATTR_REF"), (link_strings{std::to_string(kept->pk())}));
    EXPECT_EQ(rows("hlx_sql_target"), 3);
}

TEST_F(OrderedLinks, SequenceNumbersAreStoredIndexTheLinksAndOrderTheIteration) {
    std::unique_ptr<TstMemberships> set = db->create<TstMemberships>();
    for (const uint32_t number : {5u, 2u, 9u})
        set->domains.insert(number, domain(static_cast<int32_t>(number) * 10));
    set->commit(2, 6);
    EXPECT_EQ(column(kDomainLinks, "DEST_SEQ_KEY"), (link_strings{"5", "2", "9"}));
    EXPECT_EQ(set->domains[2u]->domain.value(), 20);
    std::vector<int32_t> domains;
    for (auto it = set->domains.begin(); it != set->domains.end(); ++it)
        domains.push_back(it.dest()->domain.value());
    EXPECT_EQ(domains, (std::vector<int32_t>{20, 50, 90}));

    std::unique_ptr<TstMemberships> read = other().read<TstMemberships>(set->pk());
    std::vector<uint32_t> numbers;
    domains.clear();
    for (auto it = read->domains.begin(); it != read->domains.end(); ++it) {
        numbers.push_back((*it)->seqNr());
        domains.push_back(it.dest()->domain.value());
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 5, 9}));
    EXPECT_EQ(domains, (std::vector<int32_t>{20, 50, 90}));
    EXPECT_EQ(read->domains[9u]->domain.value(), 90);
    // A position is taken as a sequence number.
    EXPECT_EQ(read->domains[5]->domain.value(), 50);

    expectLinkFailure<14>([&] { read->domains[7u]; }, "Unable to find element indexed by 7.", "No such element.",
                          "CPrstLinkByIndexAttr<SRC_CLASS,REF_CLASS>::operator[]", "CPrstLinkByIndexAttr");
    expectLinkFailure<11>([&] { read->domains.remove(7u, true); }, "Unable to find element 7 in cache with size 3.",
                          "Element deleted or index out of bounds.",
                          "CPrstLinkByIndexAttr<SRC_CLASS,REF_CLASS>::remove", "CPrstLinkByIndexAttr");
    EXPECT_EQ(read->domains.size(), 3u);
    EXPECT_EQ(read->domains.remove(5u, true)->domain.value(), 50);
    read->commit(2, 6);
    EXPECT_EQ(column(kDomainLinks, "DEST_SEQ_KEY"), (link_strings{"2", "9"}));
}

TEST_F(LinkFailures, EachRefusalLeavesTheCacheAsItWas) {
    std::unique_ptr<TstSQLQuery> empty = storedQuery({});
    const char* emptyCache = "Link cache is empty.";
    expectLinkFailure<11>([&] { empty->targets.pop_back(true); }, "Cannot remove link cache element.", emptyCache,
                          "CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::pop_back", "CPrstLink2ManyAttr");
    expectLinkFailure<11>([&] { empty->targets.pop_front(false); }, "Cannot remove link cache element.", emptyCache,
                          "CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::pop_front", "CPrstLink2ManyAttr");
    expectLinkFailure<11>([&] { empty->targets.back(); }, "Cannot reference link cache element.", emptyCache,
                          "CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::back", "CPrstLink2ManyAttr");
    expectLinkFailure<11>([&] { empty->targets.front(); }, "Cannot reference link cache element.", emptyCache,
                          "CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::front", "CPrstLink2ManyAttr");
    EXPECT_EQ(empty->targets.size(), 0u);
    EXPECT_EQ(empty->targets.value(), -1);

    std::unique_ptr<TstSQLQuery> three = storedQuery({"a", "b", "c"});
    const std::vector<const void*> links = records(three->targets);
    expectLinkFailure<11>([&] { three->targets[3]; }, "Cannot reference element 3 within range <0,3>.",
                          "Out of bounds.", "CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::operator[]",
                          "CPrstLink2ManyAttr");
    expectLinkFailure<11>([&] { three->targets[-1]; }, "Cannot reference element -1 within range <0,0>.",
                          "Out of bounds.", "CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::operator[]",
                          "CPrstLink2ManyAttr");
    EXPECT_EQ(records(three->targets), links);

    std::unique_ptr<TstRole> role = storedRole({"a", "b"});
    const std::vector<const void*> named = records(role->capabilities);
    expectLinkFailure<11>([&] { role->capabilities.remove("zz", true); },
                          "Unable to find element 'zz' in cache with size 2.",
                          "Element deleted or index out of bounds.", "CPrstLinkByNameAttr<SRC_CLASS,REF_CLASS>::remove",
                          "CPrstLinkByNameAttr");
    expectLinkFailure<14>([&] { role->capabilities["zz"]; }, "Unable to find element indexed by 'zz'.",
                          "No such element.", "CPrstLinkByNameAttr<SRC_CLASS,REF_CLASS>::operator[]",
                          "CPrstLinkByNameAttr");
    expectLinkFailure<14>([&] { role->capabilities[1]; }, "Unable to find element indexed by 1.",
                          "The 'CPrstLinkByNameAttr' class does not support this type of indexing.",
                          "CPrstLinkByNameAttr<SRC_CLASS,REF_CLASS>::operator[]", "CPrstLinkByNameAttr");
    EXPECT_EQ(records(role->capabilities), named);
    EXPECT_TRUE(role->capabilities.removedLinks().empty());
    role->commit(2, 6);
    EXPECT_EQ(rows(kRoleLinks), 2);
}

TEST_F(LinkFailures, ALinkRecordRefusesTheWrongKeyAndTextAndItsTextNamesBothEnds) {
    std::unique_ptr<TstRole> role = storedRole({"a"});
    const TstRole::capabilities_t::link_ptr_t link = *role->capabilities.begin();
    const hlx::CException sequence = prstFailure<10>([&] { link->seqNr(); });
    expectRaised(sequence, "Illegal sequence number '-1'.",
                 "Method requires an instance of CPrstLinkOrderedMany<SRC,DEST>.", "CPrstLink2Many::seqNr");
    expectLinkFailure<15>([&] { link->fromString("SrcRef=x"); }, "Cannot deserialize persistent link objects.",
                          "No support for it.", "CPrstLink2Many<SRC,DEST>::string", "CPrstLink2Many");
    expectLinkFailure<15>([&] { role->capabilities.fromString("Entry0=x"); },
                          "Cannot deserialize persistent collections.", "No support for it.",
                          "CPrstLink2ManyAttr<SRC_CLASS,REF_CLASS>::string", "CPrstLink2ManyAttr");

    hlx::CStringMap text;
    ASSERT_TRUE(text.fromString(link->string()));
    link_strings keys;
    for (const auto& entry : text)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (link_strings{"DestRef", "SrcRef"}));
    EXPECT_EQ(text["DestRef"], "capability a");
    EXPECT_EQ(text["SrcRef"], "role");
}

TEST_F(LinkIteration, AnEmptyCollectionBeginsAtItsEndAndAnEndStaysWhereItIs) {
    std::unique_ptr<TstSQLQuery> query = db->create<TstSQLQuery>();
    EXPECT_TRUE(query->targets.begin() == query->targets.end());
    query->targets.push_back(target("only"));
    auto it = query->targets.end();
    ++it;
    EXPECT_TRUE(it == query->targets.end());
    EXPECT_EQ(it.position(), 1u);
    it++;
    EXPECT_TRUE(it == query->targets.end());
}

TEST_F(LinkIteration, ALoopVisitsTheLinksInCacheOrder) {
    std::unique_ptr<TstSQLQuery> query = storedQuery({"d", "b", "a", "c"});
    EXPECT_EQ(targetNames(*query), (link_strings{"d", "b", "a", "c"}));
    EXPECT_EQ(targetNames(*other().read<TstSQLQuery>(query->pk())), (link_strings{"d", "b", "a", "c"}));
}

TEST_F(LinkIteration, ALoopThatAppendsALinkOnTheWayVisitsItToo) {
    std::unique_ptr<TstSQLQuery> query = storedQuery({"a", "b", "c"});
    link_strings visited;
    for (auto it = query->targets.begin(); it != query->targets.end(); ++it) {
        visited.push_back(it.dest()->name.value());
        // The append invalidates every iterator of the queue itself.
        if (it.position() == 0)
            query->targets.push_back(target("d"));
    }
    EXPECT_EQ(visited, (link_strings{"a", "b", "c", "d"}));
}

TEST_F(LinkJoins, ASelectWithAnExemplarHandsTheLinkTableToTheBackEndAsTheJoinText) {
    storedQuery({"a"});
    TstSQLQuery exemplar(db->controller(), true);
    CPrstUserClassFactory<TstSQLQuery> factory(db->session());
    for (const std::string& join : {std::string(), std::string("hlx_sql_target")}) {
        SCOPED_TRACE(join);
        CPrstSelectArgs args;
        args.setWhere(join);
        recorder().reset();
        std::unique_ptr<std::deque<TstSQLQuery*>> found(
            factory.selectBySimpleID(TstSQLQuery::classNameConstant(), CPrstSimpleID(TstSQLQuery::kTable, -1),
                                     "T.PK > 0", args, 2, &exemplar, 6, 50));
        for (TstSQLQuery* query : *found)
            delete query;
        ASSERT_EQ(recorder().calls("selectTraverse"), 1);
        EXPECT_EQ(recorder().lastArguments("selectTraverse").at(2),
                  join.empty() ? "hlx_sql_target_links" : "hlx_sql_target,hlx_sql_target_links");
    }
}

TEST_F(GraphCommits, AnOwnerWhoseOwnRowFailsAfterItsTargetsRowLeavesNoneOfTheGraphsRows) {
    std::unique_ptr<TstSecuredRecord> record = db->create<TstSecuredRecord>();
    record->memberships = 3;
    std::unique_ptr<TstRole> role = db->create(new TstRole(db->controller(), record.release(), true));
    role->capabilities.insert("a", capability("a"));
    role->capabilities.insert("b", capability("b"));
    recorder().reset();
    EXPECT_THROW(role->commit(2, 6), hlx::CException);
    const link_strings written = writtenTables();
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written.front(), "hlx_secured_object");
    EXPECT_EQ(written.back(), "hlx_roles");
    for (const char* table : {"hlx_roles", "hlx_secured_object", kRoleLinks, "hlx_capability"})
        EXPECT_EQ(rows(table), 0) << table;
}

TEST_F(GraphCommits, TheSameOwnerWithoutTheFailingAttributeStoresTheWholeGraph) {
    std::unique_ptr<TstSecuredRecord> record = db->create<TstSecuredRecord>();
    record->memberships = 3;
    const int32_t recordKey = record->pk();
    std::unique_ptr<TstRole> role = db->create(new TstRole(db->controller(), record.release(), false));
    role->capabilities.insert("a", capability("a"));
    role->capabilities.insert("b", capability("b"));
    role->commit(2, 6);
    EXPECT_EQ(rows("hlx_roles"), 1);
    EXPECT_EQ(rows("hlx_secured_object"), 1);
    EXPECT_EQ(rows(kRoleLinks), 2);
    EXPECT_EQ(rows("hlx_capability"), 2);

    std::unique_ptr<TstRole> read = other().read<TstRole>(role->pk());
    EXPECT_EQ(capabilityNames(*read), (link_strings{"a", "b"}));
    EXPECT_EQ(stored("hlx_roles", "SECURED_REF", role->pk()), std::to_string(recordKey));
    EXPECT_EQ(stored("hlx_secured_object", "DOM_MEMBERSHIPS_REF", recordKey), "3");
}

TEST_F(LinkLifetimes, AnOwnerDestroyedDeletesEachRecordAndDestinationOnceAndItselfOnce) {
    const int32_t capabilities = TstCapability::live;
    const int32_t roles = TstRole::live;
    {
        std::unique_ptr<TstRole> role = storedRole({"a", "b", "c"});
        EXPECT_EQ(TstCapability::live, capabilities + 3);
        TstCapability::resetCounts();
        TstRole::resetCounts();
    }
    EXPECT_EQ(TstCapability::deleted, 3);
    // Each destination was let go once, by its record.
    EXPECT_EQ(TstCapability::hooks, 3);
    EXPECT_EQ(TstCapability::live, capabilities);
    EXPECT_EQ(TstRole::deleted, 1);
    EXPECT_EQ(TstRole::live, roles);
}

TEST_F(LinkLifetimes, ARecordReadFromTheDatabaseLoadsItsSourceOnceForItsTextAndFreesItWithItself) {
    const int32_t pk = storedRole({"a"})->pk();
    const int32_t roles = TstRole::live;
    std::unique_ptr<TstRole> read = other().read<TstRole>(pk);
    TstRole::capabilities_t::link_t* record = (*read->capabilities.begin()).object();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->srcRef().pointer().isLoading());
    EXPECT_EQ(record->srcRef().pointer().object(), nullptr);
    EXPECT_EQ(TstRole::live, roles + 1);
    EXPECT_NE(record->string().find("role"), std::string::npos);
    EXPECT_EQ(TstRole::live, roles + 2);
    record->string();
    EXPECT_EQ(TstRole::live, roles + 2);
    EXPECT_NE(record->srcRef().pointer().object(), read.get());
    read.reset();
    EXPECT_EQ(TstRole::live, roles);
}

TEST_F(LinkLifetimes, ACopyOfALinkPointerKeptAfterItsOwnerIsDestroyedReachesTheOwnerByKey) {
    std::unique_ptr<TstSQLQuery> query = storedQuery({"a"});
    const int32_t pk = query->pk();
    std::optional<TstSQLQuery::targets_t::link_ptr_t> kept(*query->targets.begin());
    EXPECT_FALSE((*kept)->srcRef().pointer().isLoading());
    EXPECT_EQ((*kept)->srcRef().pointer().object(), query.get());
    const int32_t queries = TstSQLQuery::live;
    query.reset();
    EXPECT_EQ(TstSQLQuery::live, queries - 1);
    EXPECT_TRUE((*kept)->srcRef().pointer().isLoading());
    EXPECT_EQ((*kept)->srcRef().pointer().object(), nullptr);
    EXPECT_EQ((*kept)->srcRef().pointer()->pk(), pk);
    EXPECT_EQ((*kept)->srcRef().pointer()->name.value(), "query");
    EXPECT_EQ(TstSQLQuery::live, queries);
    EXPECT_EQ((*kept)->dest()->name.value(), "a");
    kept.reset();
    EXPECT_EQ(TstSQLQuery::live, queries - 1);
}
