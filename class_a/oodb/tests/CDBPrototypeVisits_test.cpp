/*
 * Checks the calls that run a visitor over a prototype's records, and the session and manager that
 * bring the two together. The manager makes a prototype through the back end on first use, keeps
 * it, and then visits it with the session's current visitor; the cloneSimple calls use a visitor
 * passed in instead. What comes back depends on what the visitor counted and listed. The session
 * makes its visitors per number and hands out clones. Counters in the fakes show how often a visit
 * started and finished and how many objects are alive. The last test opens a tag's index through a
 * prototype.
 */
#include "db_failure.h"
#include "oodb/CDBDataPtr.h"
#include "oodb/CDBPrototypeMgr.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPtr.h"
#include "oodb/CDBTagSpecs.h"
#include "oodb/CDBVisitorTraversal.h"
#include "record_fakes.h"
#include "table_fakes.h"
#include "test_support/hlx_test.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace oodb_test;

namespace {

// A session over the table fakes with a current visitor, and a prototype manager of the session.
class VisitsTest : public ::testing::Test {
protected:
    VisitsTest() { session.setCurrentVisitor(&current); }
    ~VisitsTest() override { manager.reset(); }

    // Records of the prototype under the keys, held by its pool.
    static void fill(CDBResultPrototype& prototype, const std::vector<int32_t>& keys) {
        for (int32_t key : keys)
            prototype.store(key, prototype.newClone(0));
    }

    CTableHarness harness{"hosts"};
    CDBBaseSession& session = *harness.session;
    CFakeVisitor current;
    std::unique_ptr<CDBPrototypeMgr> manager = std::make_unique<CDBPrototypeMgr>(&session);
};

void expectNullVisitor(hlx::CException e) {
    EXPECT_EQ(e.message().text(), "Cannot dereference pointer.");
    EXPECT_EQ(e.reason().text(), "Pointee is null.");
}

} // namespace

TEST_F(VisitsTest, ASessionMakesAVisitorOnceAndHandsOutClonesWithItsSharedContext) {
    int context = 0;
    CFakeVisitorFactory& visitors = *harness.main.visitors;
    visitors.sharedContext = &context;
    const std::unique_ptr<CDBTransactionVisitor> first(session.visitor(5));
    const std::unique_ptr<CDBTransactionVisitor> second(session.visitor(5));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    // The back end was asked once for number 5: the session keeps what it made and gives each
    // caller a clone, which the caller owns.
    EXPECT_EQ(visitors.numbers, std::vector<int32_t>{5});
    ASSERT_EQ(visitors.made.size(), 1u);
    EXPECT_NE(first.get(), visitors.made.front());
    EXPECT_EQ(visitors.made.front()->clones, 2);
    EXPECT_EQ(first->sharedContext(), &context);
    EXPECT_EQ(second->sharedContext(), &context);

    // Another number makes another one.
    const std::unique_ptr<CDBTransactionVisitor> other(session.visitor(6));
    EXPECT_EQ(visitors.numbers, (std::vector<int32_t>{5, 6}));
    // Two originals, for 5 and 6, and three clones are alive: 2 + 3 = 5.
    EXPECT_EQ(visitors.products.alive(), 5);
}

TEST_F(VisitsTest, ABackEndWithoutAVisitorLeavesNothingToCloneFrom) {
    CFakeVisitorFactory& visitors = *harness.main.visitors;
    visitors.makesNone = true;
    EXPECT_EQ(session.visitor(5), nullptr);
    // A null result is not remembered, so each call asks the back end again, and a visitor that
    // becomes available later is still found.
    EXPECT_EQ(session.visitor(5), nullptr);
    EXPECT_EQ(visitors.numbers, (std::vector<int32_t>{5, 5}));
    visitors.makesNone = false;
    const std::unique_ptr<CDBTransactionVisitor> made(session.visitor(5));
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(visitors.numbers, (std::vector<int32_t>{5, 5, 5}));
}

TEST_F(VisitsTest, APrototypeIsMadeOnceAndVisitedEachTime) {
    CFakePrototypeFactory& prototypes = *harness.main.prototypes;
    CDBResultPrototype* hosts = manager->prototype("hosts");
    ASSERT_NE(hosts, nullptr);
    EXPECT_EQ(hosts->tableName(), "hosts");
    EXPECT_EQ(hosts->context(), &session);
    EXPECT_EQ(current.starts, 1);
    EXPECT_EQ(current.finishes, 1);
    EXPECT_EQ(manager->prototype("hosts"), hosts);
    EXPECT_EQ(prototypes.products.made.load(), 1);
    EXPECT_EQ(current.starts, 2);
    EXPECT_EQ(current.finishes, 2);
    EXPECT_EQ(manager->size(), 1u);

    // The visit goes over the prototype's records.
    fill(*hosts, {1, 2, 3});
    // The count runs on from visit to visit, so it is cleared to show this visit alone.
    current.setCount(0);
    manager->prototype("hosts");
    EXPECT_EQ(current.count(), 3);
}

TEST_F(VisitsTest, WithoutACurrentVisitorAVisitThrows) {
    session.setCurrentVisitor(nullptr);
    // The visitor is needed only after the prototype has been made and inserted, so the throw
    // leaves the manager changed. A later call finds the prototype loaded and does not make it
    // again.
    expectNullVisitor(hlx::test::caught([&] { manager->prototype("hosts"); }));
    // The prototype was made before its visit and stays loaded.
    EXPECT_EQ(manager->size(), 1u);
    expectNullVisitor(hlx::test::caught([&] { manager->create("others"); }));
    EXPECT_EQ(manager->size(), 2u);
    session.setCurrentVisitor(&current);
    manager->prototype("hosts");
    EXPECT_EQ(harness.main.prototypes->products.made.load(), 2);
    EXPECT_EQ(current.starts, 1);

    // A manager without a session has no current visitor to take, and fails in the same way.
    CDBPrototypeMgr alone;
    expectNullVisitor(hlx::test::caught([&] { alone.prototype("hosts"); }));
    expectNullVisitor(hlx::test::caught([] { CDBVisitorTraversal::require(nullptr); }));
}

TEST_F(VisitsTest, CreatingAgainLeavesOnlyTheSecondPrototypeLoaded) {
    CDBResultPrototype* first = manager->create("hosts");
    CDBResultPrototype* second = manager->create("hosts");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(manager->size(), 1u);
    EXPECT_EQ(manager->prototype("hosts"), second);
    // Each of the two creations visited its prototype, and so did the lookup: 2 + 1 = 3.
    EXPECT_EQ(current.starts, 3);
    // The first one is the caller's again.
    EXPECT_EQ(harness.main.prototypes->products.alive(), 2);
    delete first;
    // The manager still owns the second prototype, so it has to go before the count of living ones
    // can reach zero.
    manager.reset();
    EXPECT_EQ(harness.main.prototypes->products.alive(), 0);
}

TEST_F(VisitsTest, CloningFromANameNotLoadedThrows) {
    // Neither form loads a missing prototype the way prototype() does. Both report the same place,
    // cloneSimple, and fail before the visitor is started.
    for (const auto& clone : std::vector<std::function<void()>>{[&] { manager->cloneSimple("hosts", current); },
                                                                [&] { manager->cloneSimpleList("hosts", current); }})
        expectRaised(dbFailure<3>(clone), "Failed to find a prototype for 'hosts'.", "No such prototype.",
                     "CDBPrototypeMgr::cloneSimple");
    EXPECT_EQ(current.starts, 0);
}

TEST_F(VisitsTest, TheRecordFormOfCloneSimpleTakesTheFirstRecordListed) {
    CDBResultPrototype* hosts = manager->prototype("hosts");
    CFakeVisitor counting;
    // With no records the visitor counts nothing, and both forms answer null.
    EXPECT_EQ(manager->cloneSimple("hosts", counting), nullptr);
    EXPECT_EQ(manager->cloneSimpleList("hosts", counting), nullptr);
    fill(*hosts, {4, 5});

    // Counting without listing gives nothing.
    EXPECT_EQ(manager->cloneSimple("hosts", counting), nullptr);
    EXPECT_EQ(counting.count(), 2);

    CListingVisitor listing;
    // The caller gets a new holder of the first record, pk 4, and deletes it; the list with both
    // records stays with the visitor.
    const std::unique_ptr<CDBResultPtr> first(manager->cloneSimple("hosts", listing));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((*first)->pk(), 4u);
    EXPECT_EQ(listing.resultList()->size(), 2);
    EXPECT_EQ(listing.starts, 1);
    EXPECT_EQ(listing.finishes, 1);

    CListingVisitor listed;
    CDBResultList* list = manager->cloneSimpleList("hosts", listed);
    EXPECT_EQ(list, listed.resultList());
    EXPECT_EQ(list->size(), 2);
    // A count without a list still hands out the visitor's list.
    CFakeVisitor unlisted;
    // The list form goes by the count, which is 2 here, and so returns the list even when it is
    // empty. The record form needs a listed record and gives null in the same case.
    EXPECT_EQ(manager->cloneSimpleList("hosts", unlisted), unlisted.resultList());
    EXPECT_TRUE(unlisted.resultList()->empty());
}

TEST_F(VisitsTest, SelectingAllRegistersThePrototypeUnderItsTableName) {
    CDBResultPrototype hosts("hosts", &session);
    hosts.setName("alias");
    fill(hosts, {1, 2});
    CListingVisitor listing;
    session.setCurrentVisitor(&listing);
    CDBResultList* all = hosts.selectAll();
    EXPECT_EQ(all, listing.resultList());
    EXPECT_EQ(all->size(), 2);
    // The table name is used for the entry, not the name "alias", and registering renames the
    // prototype to match.
    EXPECT_EQ(session["hosts"], &hosts);
    EXPECT_EQ(hosts.name(), "hosts");
    session.unregisterPrototype("hosts");

    session.setCurrentVisitor(nullptr);
    // The visitor is required before anything is registered, so the failed call leaves no entry
    // behind, as the last check shows.
    expectNullVisitor(hlx::test::caught([&] { hosts.selectAll(); }));
    CDBResultPrototype loose("hosts", nullptr);
    expectNullVisitor(hlx::test::caught([&] { loose.selectAll(); }));
    EXPECT_EQ(session.unregisterPrototype("hosts"), nullptr);
}

TEST_F(VisitsTest, RegisteringInTheSessionSelectsAllOfALoadedPrototype) {
    manager->registerInSession("hosts");
    // The name is not loaded, so nothing is made, visited or registered, and nothing is thrown.
    EXPECT_EQ(current.starts, 0);
    EXPECT_EQ(session.unregisterPrototype("hosts"), nullptr);

    manager->insert("alias", new CDBResultPrototype("hosts", &session));
    manager->registerInSession("alias");
    EXPECT_EQ(current.starts, 1);
    EXPECT_EQ(session["hosts"]->tableName(), "hosts");
    // The manager and the registry both hold this prototype, under "alias" and "hosts". It must
    // leave the manager before it is deleted, or the manager would delete it a second time.
    manager->remove("alias");
    delete session.unregisterPrototype("hosts");
}

TEST_F(VisitsTest, ApplyingAPrototypeToARecordChangesNothing) {
    CDBResultPrototype* hosts = manager->prototype("hosts");
    const CDBResultPtr record(hosts->newClone(0));
    record->set("NAME", "a");
    // Clears the mark first, so that a change made by applying the prototype would show.
    record->setModified(false);
    EXPECT_FALSE(manager->applyToRecord(*record, 1));
    EXPECT_EQ(record->get("NAME"), "a");
    EXPECT_FALSE(record->isModified());
    EXPECT_FALSE(record->applyPrototype(hosts, 1));

    CDBResultPrototype unloaded("others", nullptr);
    const CDBResultPtr loose(unloaded.newClone(0));
    EXPECT_FALSE(manager->applyToRecord(*loose, 1));
    EXPECT_FALSE(manager->applyToRecord(*hosts, 1));
}

TEST(PrototypeTag, OpeningATagHandsTheIndexFileAndTheHolderToTheTable) {
    CTableHarness harness("hosts");
    CFakeAccessor& accessor = *harness.accessor;
    const CDBTypeStringMap fields{hlx::CStringMap("PK=[__DB_TYPE_LONG__]")};
    accessor.describe(fields, fields);
    accessor.registerThread(fields, harness.session.get());
    CDBDataPtr data(&accessor, true, nullptr);
    CDBResultPrototype hosts("hosts", harness.session.get());
    const CDBTagSpecs tags("TAG_NAME", 1);
    harness.script.take();

    EXPECT_TRUE(hosts.openTag(&data, tags));
    // The file name is made of table name, underscore, tag and ending: hosts and TAG_NAME give
    // hosts_TAG_NAME.mdx.
    EXPECT_EQ(harness.script.take(), "openIndex hosts_TAG_NAME.mdx TAG_NAME");
    EXPECT_EQ(CTableHarness::table(*accessor.currentProxy()).openedTags, &tags);
    // The table's own answer is passed on: a refused index gives false, whereas a null data
    // pointer throws.
    harness.script.openIndexAnswer = false;
    EXPECT_FALSE(hosts.openTag(&data, tags));

    expectNullVisitor(hlx::test::caught([&] { hosts.openTag(nullptr, tags); }));
    accessor.deregisterThread();
}
