/*
 * Commits of objects with links are made to fail through the recorder, then repeated on the same
 * objects, and the rows read back must match a first-time success. failThenCommit drives the
 * probes of the first test, where each commit opens and closes its own write access. The later
 * tests open the access themselves through access(), let commits join it, and end it by a cancel
 * or by a second begin. In both ways the removed links that a commit took off an object must
 * return to that object, or its next commit would leave their rows behind.
 */
#include "oodb_persistence/testing/prst_bilinks.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace prst_test;

namespace {

// Commits that the back end rolls back, and the same objects committed again: the rows that the
// retry leaves are those of objects whose commits never failed. The fixture knows the one-way and the
// two-way link classes.
class CancelledCommits : public BiLinkGraphs {
protected:
    // A refusal of the owner's own row (after the removed links' rows went), or of the commit at the
    // end of the transaction (after every row went).
    struct Refusal {
        std::string operation;
        std::string table;
    };
    static std::vector<Refusal> refusals(const std::string& ownerTable) {
        // The row refusal names the owner's table, so writes to link or target tables do not match
        // it. The refusal at the end of the transaction carries no table.
        return {{"commitRecord", ownerTable}, {"setAccessMode", ""}};
    }

    std::unique_ptr<LinkConnection> connect() override {
        // The one-way and two-way tables go into one list before the connection is built, because
        // its constructor takes the complete set.
        std::vector<CPrstProxyArgs> tables = LinkConnection::tables();
        for (const CPrstProxyArgs& table : biTables())
            tables.push_back(table);
        auto connection = std::make_unique<LinkConnection>(host, tables);
        connection->enroll<TstSecuredRecord>();
        connection->enroll<TstPolicy>();
        connection->enroll<TstSQLTarget>();
        connection->enroll<TstSQLQuery>();
        connection->enroll<TstCapability>();
        connection->enroll<TstRole>();
        connection->enroll<TstSeqDomain>();
        connection->enroll<TstSeqGroup>();
        return connection;
    }

    // The commit refused once, the access left closed with nobody in it; then the same commit.
    void failThenCommit(CPrstUserBase& object, const Refusal& refusal) {
        recorder().refuse(refusal.operation, "", refusal.table);
        EXPECT_THROW(object.commit(2, 6), hlx::CException);
        // The refusal has to be lifted here, or the retry below would be refused as well.
        recorder().refuse("");
        // The failed commit had opened the access itself, so it must also have closed it.
        // Otherwise the retry would join a leftover access instead of running in its own.
        EXPECT_FALSE(db->controller()->writeAccessOpen());
        EXPECT_EQ(db->controller()->_participantCount(), 0u);
        object.commit(2, 6);
    }

    // Builds a query with one target per name and commits once; the callers rely on that single
    // commit for the targets and link rows too. release() hands each target to the list, so the
    // caller keeps just the query.
    std::unique_ptr<TstSQLQuery> storedQuery(const std::vector<std::string>& names) {
        std::unique_ptr<TstSQLQuery> query = db->create<TstSQLQuery>();
        query->name = "query";
        for (const std::string& name : names) {
            std::unique_ptr<TstSQLTarget> target = db->create<TstSQLTarget>();
            target->name = name;
            query->targets.push_back(target.release());
        }
        query->commit(2, 6);
        return query;
    }
    // Returns an uncommitted object that the caller must hand on at once, as the role's insert
    // does; its row comes from the commit of the role.
    TstCapability* capability(const std::string& name) {
        std::unique_ptr<TstCapability> made = db->create<TstCapability>();
        made->targetClass = name;
        return made.release();
    }
    template <class T>
    std::unique_ptr<T> stored(const std::string& name) {
        std::unique_ptr<T> made = db->create<T>();
        made->name = name;
        made->commit(2, 6);
        return made;
    }

    // COUNT(*) yields one row even when nothing matches, so stoi gets a number and an empty result
    // reads as 0.
    int32_t count(const std::string& table, const std::string& where) {
        return std::stoi(raw().value("SELECT COUNT(*) FROM " + table + " WHERE " + where));
    }
    int32_t linksOf(const std::string& table, const std::string& column, int32_t owner) {
        return count(table, column + " = " + std::to_string(owner));
    }
    std::string stored(const std::string& table, const std::string& column, int32_t pk) {
        return raw().value("SELECT " + column + " FROM " + table + " WHERE PK = " + std::to_string(pk));
    }
    CPrstDBProxy& access() { return db->context.proxy(TstSQLQuery::kTable); }
};

} // namespace

TEST_F(CancelledCommits, WhatARolledBackCommitTookFromItsObjectsIsStoredByTheirNextCommit) {
    struct Probe {
        std::string name;
        std::string ownerTable;
        std::function<void(const Refusal&)> run;
    };
    // Five probes under two refusals give ten runs. Each run makes its own objects and counts rows
    // by their keys, so rows left by earlier runs do not disturb it.
    const std::vector<Probe> probes{
        {"a one-way link popped with the remove flag", TstSQLQuery::kTable,
         [&](const Refusal& refusal) {
             std::unique_ptr<TstSQLQuery> query = storedQuery({"a", "b", "c"});
             // Takes "c" off the list and keeps it as a removed link until a commit deletes its
             // row. Three rows less one leaves 2; if the failed commit had lost the removed link,
             // the retry would leave 3.
             query->targets.pop_back(true);
             failThenCommit(*query, refusal);
             EXPECT_EQ(linksOf(TstSQLQuery::kLinkTable, "SRC_ATTR_REF", query->pk()), 2);
             EXPECT_TRUE(query->targets.removedLinks().empty());
         }},
        {"a link by name replaced under its name", TstRole::kTable,
         [&](const Refusal& refusal) {
             std::unique_ptr<TstRole> role = db->create<TstRole>();
             role->capabilities.insert("x", capability("old"));
             role->commit(2, 6);
             // The old key must be read before the next insert, which puts another capability
             // under "x".
             const int32_t old = role->capabilities["x"]->pk();
             role->capabilities.insert("x", capability("new"));
             failThenCommit(*role, refusal);
             const std::vector<std::vector<std::string>> links =
                 raw().rows("SELECT L.DEST_NAME_KEY, C.TARGET_CLASS FROM hlx_role_links L, hlx_capability C WHERE "
                            "C.PK = L.DEST_ATTR_REF AND L.SRC_ATTR_REF = " +
                            std::to_string(role->pk()));
             EXPECT_EQ(links, (std::vector<std::vector<std::string>>{{"x", "new"}}));
             EXPECT_EQ(linksOf(TstRole::kLinkTable, "SRC_ATTR_REF", role->pk()), 1);
             EXPECT_EQ(stored(TstCapability::kTable, "PK", old), "<none>");
         }},
        {"an owner removed with its links", TstSQLQuery::kTable,
         [&](const Refusal& refusal) {
             std::unique_ptr<TstSQLQuery> query = storedQuery({"a", "b"});
             // The removal takes effect in the database with the commit that follows. The key
             // stays readable on the object afterwards, which the two checks need.
             query->remove();
             failThenCommit(*query, refusal);
             EXPECT_EQ(stored(TstSQLQuery::kTable, "PK", query->pk()), "<none>");
             EXPECT_EQ(linksOf(TstSQLQuery::kLinkTable, "SRC_ATTR_REF", query->pk()), 0);
         }},
        {"a two-way link popped from a group", TstSeqGroup::kTable,
         [&](const Refusal& refusal) {
             std::unique_ptr<TstSeqGroup> group = stored<TstSeqGroup>("g");
             std::unique_ptr<TstSeqDomain> kept = stored<TstSeqDomain>("kept");
             std::unique_ptr<TstSeqDomain> dropped = stored<TstSeqDomain>("dropped");
             // get() rather than release(): the domains stay owned by the test, so the dropped one
             // can still be inspected after it leaves the group.
             group->members.push_back(kept.get());
             group->members.push_back(dropped.get());
             group->commit(2, 6);
             group->members.pop_back(true);
             failThenCommit(*group, refusal);
             EXPECT_EQ(linksOf(kBiLinkTable, "BI_SRC_REF", group->pk()), 1);
             EXPECT_EQ(linksOf(kBiLinkTable, "BI_DEST_REF", dropped->pk()), 0);
             EXPECT_EQ(group->members.size(), 1u);
             // The domain was not committed again itself, yet its own side of the link must be
             // gone in memory as well as in the table.
             EXPECT_EQ(dropped->groups->size(), 0u);
         }},
        {"a new secured record that its policy owns, without cascade", TstPolicy::kTable,
         [&](const Refusal& refusal) {
             std::unique_ptr<TstSecuredRecord> record = db->create<TstSecuredRecord>();
             record->memberships = 7;
             std::unique_ptr<TstPolicy> policy = db->create(new TstPolicy(db->controller(), record.release()));
             // A precondition of the probe: without cascade, the record gets its row because it is
             // new, not because the commit spreads to it. A failed ASSERT leaves just this lambda.
             ASSERT_FALSE(policy->securedRef->cascade());
             policy->name = "p";
             failThenCommit(*policy, refusal);
             const std::string key = stored(TstPolicy::kTable, "SECURED_REF", policy->pk());
             EXPECT_EQ(stored(TstSecuredRecord::kTable, "DOM_MEMBERSHIPS_REF", std::stoi(key)), "7");
         }},
    };
    for (const Probe& probe : probes)
        for (const Refusal& refusal : refusals(probe.ownerTable)) {
            SCOPED_TRACE(probe.name + ", refused at " + refusal.operation);
            probe.run(refusal);
        }
}

// A caller's write access that two commits joined: the second is refused and the caller cancels.
// The first object is committed again on its own, whole; one that went before the cancel is simply
// forgotten (its rows were rolled back with the rest).
TEST_F(CancelledCommits, ACancelledCallersAccessGivesEveryObjectThatJoinedItBackWhatItsCommitTook) {
    for (const bool destroyFirst : {false, true}) {
        SCOPED_TRACE(destroyFirst ? "the first object destroyed before the cancel" : "both objects kept");
        std::unique_ptr<TstSQLQuery> first = storedQuery({"a", "b", "c"});
        // Saved now because the first query may be destroyed before its links are counted.
        const int32_t firstKey = first->pk();
        std::unique_ptr<TstSQLQuery> second = storedQuery({"d"});
        first->targets.pop_back(true);
        second->name = "renamed";

        // Opened by the test, so the commits below join this access and neither of them ends it.
        access().setAccess(0, false);
        first->commit(2, 6);
        // Both queries live in this table, so the refusal may be set only after the first commit
        // has passed.
        recorder().refuse("commitRecord", "", TstSQLQuery::kTable);
        EXPECT_THROW(second->commit(2, 6), hlx::CException);
        recorder().refuse("");
        EXPECT_TRUE(db->controller()->writeAccessOpen());
        // A destroyed object must leave the participants, since the cancel below would otherwise
        // hand state back to an object that no longer exists.
        if (destroyFirst)
            first.reset();
        access().cancelAccess();
        EXPECT_EQ(db->controller()->_participantCount(), 0u);
        // The first commit had deleted the row of "c"; the cancel brings it back, so the count is
        // 3 and not 2.
        EXPECT_EQ(linksOf(TstSQLQuery::kLinkTable, "SRC_ATTR_REF", firstKey), 3);

        second->commit(2, 6);
        EXPECT_EQ(stored(TstSQLQuery::kTable, "NAME", second->pk()), "renamed");
        if (destroyFirst)
            continue;
        first->commit(2, 6);
        EXPECT_EQ(linksOf(TstSQLQuery::kLinkTable, "SRC_ATTR_REF", firstKey), 2);
    }
}

TEST_F(CancelledCommits, AnObjectCommittedTwiceInOneCancelledAccessGetsBackWhatBothCommitsTook) {
    std::unique_ptr<TstSQLQuery> query = storedQuery({"a", "b", "c"});
    access().setAccess(0, false);
    query->targets.pop_back(true);
    query->commit(2, 6);
    // The first pop removes "c" and the second "b", each taken by its own commit. After the cancel
    // both must be back among the removed links, not just those of the latest commit, so the retry
    // goes from 3 rows to 1.
    query->targets.pop_back(true);
    query->commit(2, 6);
    access().cancelAccess();
    EXPECT_EQ(linksOf(TstSQLQuery::kLinkTable, "SRC_ATTR_REF", query->pk()), 3);
    EXPECT_EQ(query->targets.removedLinks().size(), 2u);

    query->commit(2, 6);
    EXPECT_EQ(linksOf(TstSQLQuery::kLinkTable, "SRC_ATTR_REF", query->pk()), 1);
    EXPECT_EQ(query->targets.size(), 1u);
}

// A new access that begins while one is still open rolls the old one back in the back end: its
// objects get their state back as at a cancel.
TEST_F(CancelledCommits, AnAccessBegunOverAnOpenOneGivesTheOpenOnesObjectsTheirStateBack) {
    std::unique_ptr<TstSQLQuery> query = storedQuery({"a", "b"});
    access().setAccess(0, false);
    query->targets.pop_back(true);
    query->commit(2, 6);
    // No cancel or end comes before this second begin; the removed link must already be back when
    // it returns.
    access().setAccess(0, false);
    EXPECT_EQ(query->targets.removedLinks().size(), 1u);
    // Ends the new access so that the last commit runs in one of its own.
    access().cancelAccess();
    query->commit(2, 6);
    EXPECT_EQ(linksOf(TstSQLQuery::kLinkTable, "SRC_ATTR_REF", query->pk()), 1);
}
