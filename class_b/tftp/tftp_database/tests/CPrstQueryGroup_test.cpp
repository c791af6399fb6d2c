/*
 * Runs one set of tests on two kinds of stored query and their groups, SQL and SNMP; a kind struct
 * supplies the classes, tables, expected texts and the calls that differ. Objects are made and
 * committed in the session db, then mostly read back through other(), so that the comparison is
 * with what was stored and not with what is in memory. A membership is one link row that both ends
 * share, and much of the testing is about which end's commit, rollback or removal touches that row
 * or the far end. The recorder tells which tables were read or written since its last reset. Tests
 * of the SNMP query alone follow at the end.
 */
#include "oodb_persistence/CPrstException.h"
#include "prst_generic/CPrstSNMPQuery.h"
#include "prst_generic/CPrstSNMPQueryGroup.h"
#include "prst_generic/CPrstSQLQuery.h"
#include "prst_generic/CPrstSQLQueryGroup.h"
#include "security/CAccessRights.h"
#include "security/CISecuredObject.h"
#include "security/CSecurityException.h"
#include "security/CUserAccessToken.h"
#include "tftp_database/tests/domain_sessions.h"

#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace domain_test;

namespace {

// The two instances of the shared group code: the stored SQL queries and the SNMP queries.
struct SQLKind {
    using query_t = CPrstSQLQuery;
    using group_t = CPrstSQLQueryGroup;
    // The class name is what a session's factory knows, the table is where rows are read and
    // counted, and the console name is what access rights are granted on.
    static constexpr const char* queryClass = "CPrstSQLQuery";
    static constexpr const char* queryTable = "hlx_sql_query";
    static constexpr const char* queryConsole = "sql_query";
    static constexpr const char* groupClass = "CPrstSQLQueryGroup";
    static constexpr const char* groupTable = "hlx_query_groups";
    static constexpr const char* groupConsole = "sql_query_group";
    static constexpr const char* linkTable = "hlx_query_grp_links";
    // The attribute name that a link row holds for the query's end. It differs between the kinds,
    // while the group's end is QUERY_MEMBERS for both.
    static constexpr const char* queryEnd = "QUERY_GROUPS";
    static constexpr const char* groupText = "Failed to set a query group record from text.";
    // The %1 and %2 in these texts are filled in by withArg before a comparison.
    static constexpr const char* noQuery = "Cannot find sql query with id '%1'.";
    static constexpr const char* noQueryReason = "No such query.";
    static constexpr const char* noGroup = "Cannot find sql query group with id '%1'.";
    // Kept apart from noTarget because the SQL texts differ in the case of one word; for SNMP the
    // two are equal.
    static constexpr const char* noSource = "Cannot find sql query group %1.";
    static constexpr const char* noTarget = "Cannot find SQL query group %1.";
    static constexpr const char* noGroupReason = "No such group.";
    static constexpr const char* notInSource = "Cannot find sql query %1 in sql query group %2.";
    static std::string queryText(const std::string& name) { return "name=" + name + "\ntag=t\n"; }
    static std::string label(query_t& query) { return query.name(); }
    static void join(query_t& query, CPrstLinkUserClassPtr<group_t> group) { query.joinGroup(group, true); }
    // SQL queries take group ids wrapped in CSQLQueryGroupID and SNMP queries take plain integers;
    // leave and move hide that from the shared tests.
    static void leave(query_t& query, int32_t group) { query.leaveGroup(CSQLQueryGroupID(group), true); }
    static void move(query_t& query, int32_t from, int32_t to) {
        query.move(CSQLQueryGroupID(from), CSQLQueryGroupID(to), true);
    }
};

// Has the same member names as SQLKind. The shared tests are compiled against both, so a member
// added for one kind is needed in the other too.
struct SNMPKind {
    using query_t = CPrstSNMPQuery;
    using group_t = CPrstSNMPQueryGroup;
    static constexpr const char* queryClass = "CPrstSNMPQuery";
    static constexpr const char* queryTable = "hlx_snmp_query";
    static constexpr const char* queryConsole = "snmp_query";
    static constexpr const char* groupClass = "CPrstSNMPQueryGroup";
    static constexpr const char* groupTable = "hlx_snmp_groups";
    static constexpr const char* groupConsole = "snmp_query_group";
    static constexpr const char* linkTable = "hlx_snmp_grp_links";
    static constexpr const char* queryEnd = "GROUP_MEMBERS";
    static constexpr const char* groupText = "Failed to set a SNMP query group record from text.";
    static constexpr const char* noQuery = "Cannot find SNMP query with id '%1'.";
    static constexpr const char* noQueryReason = "No such SNMP query.";
    static constexpr const char* noGroup = "Cannot find SNMP query group with id '%1'.";
    static constexpr const char* noSource = "Cannot find SNMP query group %1.";
    static constexpr const char* noTarget = "Cannot find SNMP query group %1.";
    // This is the reason when a move cannot find a group. A group list in a query's text fails
    // with "No such group." for both kinds, so that test spells it out.
    static constexpr const char* noGroupReason = "No such SNMP query group.";
    static constexpr const char* notInSource = "Cannot find SNMP query %1 in SNMP query group %2.";
    static std::string queryText(const std::string& name) {
        // The object name repeats the query's name, so the query q has the identifier IF-MIB:q.
        return "name=" + name + "\nprefix_name=IF-MIB\nobject_name=" + name + "\n";
    }
    // A failed move names an SNMP query by its identifier, such as IF-MIB:q, and an SQL query by
    // its name.
    static std::string label(query_t& query) { return query.objectIdentifier(); }
    static void join(query_t& query, CPrstLinkUserClassPtr<group_t> group) { query._addGroup(group, true); }
    static void leave(query_t& query, int32_t group) { query._removeGroup(group, true); }
    static void move(query_t& query, int32_t from, int32_t to) { query.move(from, to, true); }
};

// Names the classes of both kinds, so one list serves either instance of the suite. The list is
// built on the first call and the reference stays valid from then on.
inline const std::deque<std::string>& queryGroupClasses() {
    static const std::deque<std::string> names{"CPrstSecuredObjectImpl", "CPrstDomain",    "CPrstDomainGroup",
                                               "CPrstSQLQuery",          "CPrstSQLQueryGroup", "CPrstSNMPQuery",
                                               "CPrstSNMPQueryGroup",    "CPrstTFTPPolicy"};
    return names;
}

// Replaces the first placeholder and returns a text without one unchanged. Exactly two characters
// are replaced, so a placeholder must be two long, as %1 and %2 are. The text is taken by value,
// which lets calls be nested to fill both.
std::string withArg(std::string text, const std::string& value, const char* placeholder = "%1") {
    const size_t at = text.find(placeholder);
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

// The rights of an end that the user may store, used for queries and groups alike.
const int32_t kGroupAll = CAccessRights::read | CAccessRights::write | CAccessRights::create;

template <class K>
class QueryGroups : public DomainSessions {
protected:
    using query_t = typename K::query_t;
    using group_t = typename K::group_t;

    void SetUp() override {
        // Set before the base SetUp runs, because db is opened below with this file's own class
        // list.
        openFirst = false;
        DomainSessions::SetUp();
        db = std::make_unique<PolicySession>(host, queryGroupClasses());
    }
    // Objects read through the session outlive the statement that opened it, so the reference has
    // to stay good for the rest of the test.
    PolicySession& other() { return another(queryGroupClasses()); }

    std::unique_ptr<query_t> newQuery(PolicySession& session) { return session.make<query_t>(K::queryClass); }
    std::unique_ptr<group_t> newGroup(PolicySession& session) { return session.make<group_t>(K::groupClass); }
    // pk is the row's PK column, which keyOf gives. It is not the uniqueID that stands as oid in
    // the text form and in the keys of members.
    std::unique_ptr<query_t> readQuery(PolicySession& session, int32_t pk) {
        return session.read<query_t>(K::queryClass, K::queryTable, pk);
    }
    std::unique_ptr<group_t> readGroup(PolicySession& session, int32_t pk) {
        return session.read<group_t>(K::groupClass, K::groupTable, pk);
    }
    // more is appended to the kind's text, so it must consist of whole lines. The query is
    // committed before it is returned, so its row exists and other sessions can read it.
    std::unique_ptr<query_t> storedQuery(const std::string& name, const std::string& more = std::string()) {
        std::unique_ptr<query_t> query = newQuery(*db);
        query->fromString(K::queryText(name) + more);
        query->commit(2, 6);
        return query;
    }
    std::unique_ptr<group_t> storedGroup(const std::string& text) {
        std::unique_ptr<group_t> group = newGroup(*db);
        group->fromString(text);
        group->commit(2, 6);
        return group;
    }
    // The members' query ids in the group's order.
    static std::vector<int32_t> memberIDs(group_t& group) {
        std::vector<int32_t> ids;
        for (auto it = group.membersBegin(); it != group.membersEnd(); ++it)
            ids.push_back(static_cast<int32_t>((*it)->key().second()));
        return ids;
    }
    // Counts stored rows, so a join or leave shows here once it has been committed.
    int32_t links() { return count(K::linkTable); }
    // A commit that fails is a test failure with its texts.
    static void commitOrReport(CPrstUserBase& object) {
        // Catching here turns the exception into a reported failure and lets the checks after the
        // commit still run.
        try {
            object.commit(2, 6);
        } catch (hlx::CException& e) {
            ADD_FAILURE() << e.message().formatted() << " (" << e.reason().formatted() << ") at " << e.where();
        }
    }
    // The selects of the table since the recorder was reset.
    int32_t reads(const std::string& table) {
        // Adds up all three kinds of select, so that a read of the table cannot slip by through
        // another operation.
        int32_t found = 0;
        for (const char* operation : {"select", "selectTraverse", "fastSelect"})
            found += ::callsNaming(recorder(), operation, table);
        return found;
    }
    // The records of the table written since the recorder was reset.
    int32_t writes(const std::string& table) {
        int32_t written = 0;
        // The last argument of a recorded commitRecord is the table's name; the check for an empty
        // call guards back().
        for (const std::vector<std::string>& call : recorder().arguments("commitRecord"))
            written += !call.empty() && call.back() == table ? 1 : 0;
        return written;
    }
    template <class F>
    hlx::CException failure(F f) {
        try {
            f();
        } catch (hlx::CException& e) {
            return e;
        }
        // The test goes on after this, so expectText also reports the empty exception's texts as
        // mismatches.
        ADD_FAILURE() << "no exception";
        return hlx::CException();
    }
    template <class F>
    void expectText(F f, const std::string& message, const std::string& reason) {
        hlx::CException e = failure(f);
        EXPECT_EQ(e.message().formatted(), message);
        EXPECT_EQ(e.reason().formatted(), reason);
    }
};

using Kinds = ::testing::Types<SQLKind, SNMPKind>;
// Each TYPED_TEST below is built and run once for each kind. The fixture depends on the type
// parameter there, so its members have to be reached through this->.
TYPED_TEST_SUITE(QueryGroups, Kinds);

} // namespace

TYPED_TEST(QueryGroups, AGroupsTextFormHasFiveKeysAndReadsBackUnchanged) {
    using K = TypeParam;
    auto group = this->newGroup(*this->db);
    const std::string text = group->string();
    EXPECT_EQ(textKeys(text), (std::vector<std::string>{"description", "domains", "mod_time", "name", "oid"}));
    // A group that was never committed has a modification time of 0, which is written as the start
    // of 1970.
    EXPECT_EQ(textValue(text, "mod_time"), "Thu Jan 01 00:00:00 1970");
    EXPECT_EQ(textValue(text, "oid"), std::to_string(group->uniqueID()));
    EXPECT_EQ(textValue(text, "name"), "");

    auto stored = this->storedGroup("name=g\ndescription=first");
    const std::string storedText = stored->string();
    auto loaded = this->readGroup(this->other(), keyOf(*stored));
    loaded->fromString(storedText);
    // The text also carries the id and the modification time, so equality here means that reading
    // it back alters neither.
    EXPECT_EQ(loaded->string(), storedText);

    struct Case {
        const char* what;
        const char* text;
    };
    for (const Case& c : {Case{"missing", "oid=4711\ndescription=x"}, Case{"empty", "oid=4711\nname="},
                          Case{"capitalised", "oid=4711\nName=x"}}) {
        auto g = this->newGroup(*this->db);
        this->expectText([&] { g->fromString(c.text); }, K::groupText, "Missing 'name' key.");
        // The oid is taken over before the name is checked, so a group whose text is refused has
        // already changed its id.
        EXPECT_EQ(g->uniqueID(), 4711) << c.what;
    }

    // A missing description clears it; missing domains and mod_time stay; an unreadable time is 0.
    stored->fromString("name=g\ndescription=d\nmod_time=Fri Feb 13 23:31:30 2009");
    const std::string domains = textValue(stored->string(), "domains");
    stored->fromString("name=h");
    EXPECT_EQ(stored->description(), "");
    EXPECT_EQ(textValue(stored->string(), "mod_time"), "Fri Feb 13 23:31:30 2009");
    EXPECT_EQ(textValue(stored->string(), "domains"), domains);
    stored->fromString("name=h\nmod_time=not a time");
    EXPECT_EQ(stored->modTimeValue().value(), 0);
}

TYPED_TEST(QueryGroups, MembersAreSetFromNamesOrIdsAndListedInIdOrder) {
    using K = TypeParam;
    auto a = this->storedQuery("a");
    auto b = this->storedQuery("b");
    auto c = this->storedQuery("c");
    auto group = this->storedGroup("name=g");
    const std::string idA = std::to_string(a->uniqueID());

    group->_members("", true);
    EXPECT_EQ(group->memberCount(), 0u);
    // The comma at the end adds no entry. The list comes back as a,c although c was given first,
    // because members are kept by id and a was stored before c.
    group->_members("c,a,", true);
    EXPECT_EQ(this->memberIDs(*group), (std::vector<int32_t>{a->uniqueID(), c->uniqueID()}));
    EXPECT_EQ(group->membersString(), "a,c");
    // With numeric set, lists are written as ids instead of names. It is set back below because
    // the rest of the test shares this context.
    this->db->context()->setNumeric(1);
    EXPECT_EQ(group->membersString(), idA + "," + std::to_string(c->uniqueID()));
    this->db->context()->setNumeric(0);

    // Blanks before an id are accepted, and the new list replaces a and c instead of adding to
    // them.
    group->_members("  " + std::to_string(b->uniqueID()), true);
    EXPECT_EQ(this->memberIDs(*group), (std::vector<int32_t>{b->uniqueID()}));
    // A blank after the id or a sign before it makes the entry unknown, and the message repeats
    // the entry exactly as given, blank included.
    for (const std::string& bad : {idA + " ", "+" + idA, "-" + idA, std::string("x")})
        this->expectText([&] { group->_members(bad, true); }, withArg(K::noQuery, bad), K::noQueryReason);

    // A query named like another's id wins over that id.
    auto numbered = this->storedQuery(idA);
    group->_members(idA, true);
    EXPECT_EQ(this->memberIDs(*group), (std::vector<int32_t>{numbered->uniqueID()}));

    // The third entry fails after two were added.
    this->expectText([&] { group->_members("a,b,nothing", true); }, withArg(K::noQuery, "nothing"),
                     K::noQueryReason);
    // The query numbered, the sole member before the call, is gone while a and b are in: the old
    // list is dropped first, and a failure midway does not bring it back.
    EXPECT_EQ(this->memberIDs(*group), (std::vector<int32_t>{a->uniqueID(), b->uniqueID()}));
    EXPECT_TRUE(group->contains(a->uniqueID()));
    EXPECT_FALSE(group->contains(c->uniqueID()));
    // c is not a member, so the removal fails and the text lists the keys that the group does
    // hold, each as <group id,query id>.
    this->expectText([&] { group->removeMember(c->uniqueID(), true); },
                     "Unable to find element indexed by <" + std::to_string(group->uniqueID()) + "," +
                         std::to_string(c->uniqueID()) + ">. There are 2 elements in the cache, which are: " +
                         "<" + std::to_string(group->uniqueID()) + "," + idA + ">, <" +
                         std::to_string(group->uniqueID()) + "," + std::to_string(b->uniqueID()) + ">.",
                     "Element deleted or index out of bounds.");
}

TYPED_TEST(QueryGroups, MembershipRowsAreSharedByBothEndsAndOutliveNeitherEnd) {
    using K = TypeParam;
    auto query = this->storedQuery("q");
    auto group = this->storedGroup("name=g");
    K::join(*query, this->at(*this->db, *group));
    // Seen from the group at once, under the same key.
    EXPECT_TRUE(group->contains(query->uniqueID()));
    query->commit(2, 6);
    // The group is the source of the row and the query its destination, although the join was made
    // and committed from the query's side.
    EXPECT_EQ(this->rows(std::string("SELECT SRC_ATTR_NAME, DEST_ATTR_NAME, BI_SRC_REF, BI_DEST_REF FROM ") +
                         K::linkTable),
              (table_t{{"QUERY_MEMBERS", K::queryEnd, std::to_string(keyOf(*group)), std::to_string(keyOf(*query))}}));

    // Reloaded, either end lists the other.
    EXPECT_EQ(textValue(this->readQuery(this->other(), keyOf(*query))->string(), "groups"), "g");
    EXPECT_EQ(this->readGroup(this->other(), keyOf(*group))->membersString(), "q");

    // Removing the member and committing deletes the row and keeps the query.
    {
        // From here on each step loads its objects in a session of its own, so it starts from the
        // rows that the step before it left.
        PolicySession& session = this->other();
        auto loadedGroup = this->readGroup(session, keyOf(*group));
        loadedGroup->removeMember(query->uniqueID(), true);
        loadedGroup->commit(2, 6);
    }
    EXPECT_EQ(this->links(), 0);
    EXPECT_EQ(this->count(K::queryTable, "PK = " + std::to_string(keyOf(*query))), 1);

    // Removing a group or a query leaves the other end.
    {
        PolicySession& session = this->other();
        auto loadedQuery = this->readQuery(session, keyOf(*query));
        auto loadedGroup = this->readGroup(session, keyOf(*group));
        K::join(*loadedQuery, this->at(session, *loadedGroup));
        loadedQuery->commit(2, 6);
        EXPECT_EQ(this->links(), 1);
        // The removal reaches the tables with the commit that follows. That commit takes the link
        // row along and must leave the query's row alone.
        loadedGroup->remove();
        loadedGroup->commit(2, 6);
    }
    EXPECT_EQ(this->count(K::queryTable, "PK = " + std::to_string(keyOf(*query))), 1);
    EXPECT_EQ(this->count(K::groupTable), 0);
    {
        PolicySession& session = this->other();
        auto second = this->newGroup(session);
        second->fromString("name=h");
        second->commit(2, 6);
        auto loadedQuery = this->readQuery(session, keyOf(*query));
        K::join(*loadedQuery, this->at(session, *second));
        loadedQuery->commit(2, 6);
        // The same from the other side: the query's row goes and the group that it had joined
        // stays.
        loadedQuery->remove();
        loadedQuery->commit(2, 6);
        EXPECT_EQ(this->count(K::groupTable, "PK = " + std::to_string(keyOf(*second))), 1);
        EXPECT_EQ(this->count(K::queryTable), 0);
    }
}

// A session holds one end of a membership while another session removes the far end: the held end's
// next commit stores its own change and loads nothing for the removed end.
TYPED_TEST(QueryGroups, AHeldEndStaysCommittableAfterAnotherSessionRemovesTheFarEnd) {
    using K = TypeParam;
    for (const bool holdQuery : {true, false}) {
        SCOPED_TRACE(holdQuery ? "the query held, its group removed" : "the group held, its query removed");
        auto query = this->storedQuery(holdQuery ? "q1" : "q2");
        auto group = this->storedGroup(holdQuery ? "name=g1" : "name=g2");
        K::join(*query, this->at(*this->db, *group));
        query->commit(2, 6);
        const int32_t queryKey = keyOf(*query);
        const int32_t groupKey = keyOf(*group);
        // The handles in db are let go, so that the test works with the one end that holder loads
        // below.
        query.reset();
        group.reset();

        PolicySession& holder = this->other();
        auto heldQuery = holdQuery ? this->readQuery(holder, queryKey) : nullptr;
        auto heldGroup = holdQuery ? nullptr : this->readGroup(holder, groupKey);
        // Writing the list makes the held end read its membership while the link row still exists.
        // Without this the list would first be read after the removal, and there would be no
        // outdated link to test.
        if (holdQuery)
            EXPECT_EQ(textValue(heldQuery->string(), "groups"), "g1");
        else
            EXPECT_EQ(heldGroup->membersString(), "q2");
        {
            PolicySession& remover = this->other();
            if (holdQuery) {
                auto removed = this->readGroup(remover, groupKey);
                removed->remove();
                removed->commit(2, 6);
            } else {
                auto removed = this->readQuery(remover, queryKey);
                removed->remove();
                removed->commit(2, 6);
            }
        }
        // The remover loaded just the far end, and committing its removal was enough to delete the
        // link row.
        EXPECT_EQ(this->links(), 0);

        // Reset after the removal, so that the counts below cover the held end's commit alone.
        this->recorder().reset();
        // Generic in its first parameter because the held end is a query in one pass and a group
        // in the other.
        const auto change = [&](auto& held, const std::string& table, int32_t key, const std::string& removedTable) {
            held.setDescription("changed");
            this->commitOrReport(held);
            EXPECT_EQ(this->value("SELECT DESCRIPTION FROM " + table + " WHERE PK = " + std::to_string(key)),
                      "changed");
            // Nothing of the removed end is written or read.
            EXPECT_EQ(this->writes(removedTable), 0);
            EXPECT_EQ(this->reads(removedTable), 0);
        };
        if (holdQuery)
            change(*heldQuery, K::queryTable, queryKey, K::groupTable);
        else
            change(*heldGroup, K::groupTable, groupKey, K::queryTable);
        // The held end still had the link in memory; its commit must not write the row back.
        EXPECT_EQ(this->links(), 0);
        if (holdQuery)
            EXPECT_EQ(textValue(this->readQuery(this->other(), queryKey)->string(), "groups"), "");
        else
            EXPECT_EQ(this->readGroup(this->other(), groupKey)->membersString(), "");
    }
}

// A query's commit and rollback reach a joined group that is in memory; leaving, removing the group
// and removing the query, each committed, remove nothing at the other end.
TYPED_TEST(QueryGroups, AQuerysCommitAndRollbackReachItsGroupsButNoRemovalReachesTheOtherEnd) {
    using K = TypeParam;
    auto query = this->storedQuery("q");
    auto group = this->storedGroup("name=g");
    K::join(*query, this->at(*this->db, *group));
    query->commit(2, 6);
    // Both fragments start at FROM, so each can follow a column or a COUNT(*).
    const std::string groupRow = std::string(" FROM ") + K::groupTable + " WHERE PK = " + std::to_string(keyOf(*group));
    const std::string queryRow = std::string(" FROM ") + K::queryTable + " WHERE PK = " + std::to_string(keyOf(*query));

    group->setDescription("changed");
    // Nothing was changed in the query itself. Its commit stores the group's new description
    // because the group is joined and in memory.
    query->commit(2, 6);
    EXPECT_EQ(this->value("SELECT DESCRIPTION" + groupRow), "changed");
    group->setDescription("not stored");
    query->rollback(2, 6);
    // The rollback goes back to the last committed description, which is "changed" and not the one
    // that the group was first stored with.
    EXPECT_EQ(group->description(), "changed");

    K::leave(*query, group->uniqueID());
    // Leaving deletes the link row at the query's commit, and the two counts show that both ends
    // keep their own rows.
    query->commit(2, 6);
    EXPECT_EQ(this->links(), 0);
    EXPECT_EQ(this->value("SELECT COUNT(*)" + groupRow), "1");
    EXPECT_EQ(this->value("SELECT COUNT(*)" + queryRow), "1");

    K::join(*query, this->at(*this->db, *group));
    query->commit(2, 6);
    EXPECT_EQ(this->links(), 1);
    group->remove();
    // This time the group commits its own removal, and the query's row must survive it.
    group->commit(2, 6);
    EXPECT_EQ(this->links(), 0);
    EXPECT_EQ(this->value("SELECT COUNT(*)" + groupRow), "0");
    EXPECT_EQ(this->value("SELECT COUNT(*)" + queryRow), "1");

    auto kept = this->storedGroup("name=kept");
    K::join(*query, this->at(*this->db, *kept));
    query->commit(2, 6);
    // A new group is joined first, so that the query is removed while it still has a membership.
    query->remove();
    query->commit(2, 6);
    EXPECT_EQ(this->links(), 0);
    EXPECT_EQ(this->value("SELECT COUNT(*)" + queryRow), "0");
    EXPECT_EQ(this->count(K::groupTable, "PK = " + std::to_string(keyOf(*kept))), 1);
}

TYPED_TEST(QueryGroups, TheBiLinkRefusesWhatItDoesNotSupport) {
    auto query = this->storedQuery("q");
    auto group = this->storedGroup("name=g");
    this->expectText([&] { group->members().pop_back(true); }, "Cannot remove element.",
                     "This method is not supported for this container.");
    // The group has no members, so nothing stands between the colon and the full stop in the
    // expected text. This wording also differs from the one that removeMember gives.
    this->expectText([&] { group->memberAt(query->uniqueID()); },
                     "Unable to find element indexed by <" + std::to_string(group->uniqueID()) + "," +
                         std::to_string(query->uniqueID()) + ">. Existing elements are: .",
                     "Element does not exist.");
    // The expected reason is taken from a second failure of the same call, so the message is
    // compared with a fixed text and the reason only with itself.
    this->expectText([&] { group->members().fromString("x"); }, "CCannot deserialize persistent link objects.",
                     this->failure([&] { group->members().fromString("x"); }).reason().formatted());
}

TYPED_TEST(QueryGroups, AQuerysGroupsComeFromNamesOrUnsignedIdsAndRoundTrip) {
    using K = TypeParam;
    auto g1 = this->storedGroup("name=g1");
    auto g2 = this->storedGroup("name=g2");
    const std::string id2 = std::to_string(g2->uniqueID());
    auto query = this->storedQuery("q", "groups=g1," + id2 + "\n");
    // One entry was a name and the other an id, yet both are written as names while numeric is
    // off.
    EXPECT_EQ(textValue(query->string(), "groups"), "g1,g2");
    query->commit(2, 6);
    PolicySession& numeric = this->other();
    numeric.context()->setNumeric(1);
    auto loaded = this->readQuery(numeric, keyOf(*query));
    EXPECT_EQ(textValue(loaded->string(), "groups"), std::to_string(g1->uniqueID()) + "," + id2);

    // A sign is refused after the earlier groups were joined; an empty list leaves every group.
    this->expectText([&] { query->fromString(K::queryText("q") + "groups=g1,+" + id2 + "\n"); },
                     withArg(K::noGroup, "+" + id2), "No such group.");
    // The query was in g1 and g2 before. Only g1 is left, so the old groups were dropped and the
    // entries ahead of the refused one stay joined.
    EXPECT_EQ(textValue(query->string(), "groups"), "g1");
    // An empty entry between two commas is refused, and so is a blank before a name. The comma at
    // the end of the next text is accepted.
    for (const std::string& bad : {std::string("g1,,g2"), std::string("g1, g2")})
        EXPECT_THROW(query->fromString(K::queryText("q") + "groups=" + bad + "\n"), CPrstException<14>) << bad;
    query->fromString(K::queryText("q") + "groups=g2,\n");
    EXPECT_EQ(textValue(query->string(), "groups"), "g2");
    query->fromString(K::queryText("q") + "groups=\n");
    EXPECT_EQ(textValue(query->string(), "groups"), "");
    // A group named like a number wins over the group of that id.
    auto numbered = this->storedGroup("name=" + std::to_string(g1->uniqueID()));
    query->fromString(K::queryText("q") + "groups=" + std::to_string(g1->uniqueID()) + "\n");
    // The key has the group's id first even when the link is looked up from the query's side.
    EXPECT_TRUE(query->groups().contains(CPrstBiLinkKey(numbered->uniqueID(), query->uniqueID())));
}

TYPED_TEST(QueryGroups, AMoveFindsBothGroupsBeforeTheQueryLeavesOne) {
    using K = TypeParam;
    auto source = this->storedGroup("name=source");
    auto target = this->storedGroup("name=target");
    auto query = this->storedQuery("q");
    // Both groups exist but the query is in neither. The inner withArg fills %1 with the query's
    // label and the outer one fills %2 with the group's name.
    this->expectText([&] { K::move(*query, source->uniqueID(), target->uniqueID()); },
                     withArg(withArg(K::notInSource, K::label(*query)), "source", "%2"),
                     std::is_same_v<K, SQLKind> ? "No such query." : "No such SNMP query.");
    // A group that cannot be found is reported by the id given, since there is no name to show.
    this->expectText([&] { K::move(*query, 99999, target->uniqueID()); }, withArg(K::noSource, "99999"),
                     K::noGroupReason);

    K::join(*query, this->at(*this->db, *source));
    query->commit(2, 6);
    this->expectText([&] { K::move(*query, source->uniqueID(), 99999); }, withArg(K::noTarget, "99999"),
                     K::noGroupReason);
    EXPECT_TRUE(source->contains(query->uniqueID()));
    // Commits after the failed move on purpose: had the query already left its source, this would
    // store the loss, and the reload below would not list q.
    query->commit(2, 6);
    EXPECT_EQ(this->readGroup(this->other(), keyOf(*source))->membersString(), "q");

    K::move(*query, source->uniqueID(), target->uniqueID());
    query->commit(2, 6);
    EXPECT_EQ(this->readGroup(this->other(), keyOf(*source))->membersString(), "");
    EXPECT_EQ(this->readGroup(this->other(), keyOf(*target))->membersString(), "q");
}

TYPED_TEST(QueryGroups, AUsersCommitWritesNoFarEndItMayNotWrite) {
    using K = TypeParam;
    auto scope = this->storedDomain(*this->db, "name=scope");
    // Puts an object into the scope domain and commits it. This happens before a token is set on
    // the object, so the setup itself is not subject to the rights under test.
    const auto inScope = [&](auto& object) {
        {
            CDomainMembershipsProxy memberships = object.domainMemberships();
            memberships->add(scope->uniqueID(), CDomainID::device);
        }
        object.commit(2, 6);
    };
    // Grants rights on queries and on groups separately within the one domain, so a test can allow
    // writing one end and only reading the other.
    const auto token = [&](int32_t queryRights, int32_t groupRights) {
        CUserAccessToken made(CDomainID(scope->uniqueID()), K::queryConsole, CAccessRights(queryRights));
        if (groupRights != 0)
            made.grantAccess(CDomainID(scope->uniqueID()), K::groupConsole, groupRights);
        return made;
    };
    const auto give = [](CISecuredObject& object, const CUserAccessToken& t, const std::string& table) {
        object.setAccessToken(t);
        object.setTableName(table, CISecuredObject::derivedRights);
        // Comes last, because the effective rights are worked out for the token and table name set
        // just above.
        object.setAccessRights(object.effectiveRights(table));
    };
    auto group = this->storedGroup("name=g");
    inScope(*group);
    auto query = this->storedQuery("q");
    inScope(*query);
    const std::string groupRow = std::string("SELECT MOD_TIME, DESCRIPTION FROM ") + K::groupTable;
    // Taken before the first join. Comparing the time as well as the description shows whether a
    // commit has rewritten the group's row.
    const table_t before = this->rows(groupRow);

    // Write on the query only: joining and leaving an unchanged group pass and leave its row.
    give(*query, token(kGroupAll, CAccessRights::read), K::queryConsole);
    K::join(*query, this->at(*this->db, *group));
    // The link row is stored although the user may only read the group: an unchanged far end does
    // not need to be written.
    query->commit(2, 6);
    EXPECT_EQ(this->links(), 1);
    K::leave(*query, group->uniqueID());
    query->commit(2, 6);
    EXPECT_EQ(this->links(), 0);
    EXPECT_EQ(this->rows(groupRow), before);

    // A changed group refuses the commit that joins it, naming it; nothing is stored.
    group->setDescription("changed in memory");
    K::join(*query, this->at(*this->db, *group));
    try {
        query->commit(2, 6);
        ADD_FAILURE() << "no refusal";
    } catch (CSecurityException& e) {
        // The text names the group, whose change was refused, and not the query on which commit
        // was called.
        EXPECT_EQ(e.message().formatted(),
                  "Cannot commit record " + std::to_string(group->uniqueID()) + " of class " + K::groupClass + ".");
        EXPECT_EQ(e.reason().formatted(), "Access denied.");
    }
    EXPECT_EQ(this->links(), 0);
    EXPECT_EQ(this->rows(groupRow), before);

    // From the group's side with a changed query.
    auto loaded = this->readGroup(*this->db, keyOf(*group));
    give(*loaded, token(CAccessRights::read, kGroupAll), K::groupConsole);
    auto other = this->storedQuery("other");
    inScope(*other);
    other->setDescription("changed in memory");
    loaded->appendMember(this->at(*this->db, *other), true);
    // The token allows only reading queries, and the appended query has an unsaved change, so the
    // group's commit is refused and the link is not stored.
    EXPECT_THROW(loaded->commit(2, 6), CSecurityException);
    EXPECT_EQ(this->links(), 0);

    // Write on both passes.
    give(*loaded, token(kGroupAll, kGroupAll), K::groupConsole);
    // The same object is committed again without a new append: the refused commit left the member
    // pending, and it goes through once the rights suffice.
    loaded->commit(2, 6);
    EXPECT_EQ(this->links(), 1);
}

TYPED_TEST(QueryGroups, TheInitializerRegistersBothClassesAndTheLinkPrototypeOnce) {
    using K = TypeParam;
    // Both orders are tried because either class may be the first that a session creates, and the
    // registration must be complete either way.
    for (const bool groupFirst : {true, false}) {
        PolicySession& session = this->other();
        std::unique_ptr<CPrstUserBase> first;
        std::unique_ptr<CPrstUserBase> second;
        if (groupFirst) {
            first = this->newGroup(session);
            second = this->newQuery(session);
        } else {
            first = this->newQuery(session);
            second = this->newGroup(session);
        }
        // Makes a further object after both classes have been created, so a repeated registration
        // would have its chance to fail here.
        auto third = this->newQuery(session);
        EXPECT_TRUE(session.factory()->hasPrototype(K::queryClass));
        EXPECT_TRUE(session.factory()->hasPrototype(K::groupClass));
        using link_t = typename K::group_t::link_t;
        // Asks for the link's prototype by name through a factory of the link type; a prototype
        // that is not registered would throw.
        CPrstUserClassFactory<link_t> links(session.session);
        EXPECT_NO_THROW(links._prototype("CPrstBiLink2OrderedMany")) << groupFirst;
    }
}

// The assignment copies the first-class part, the secured record, the name and the description, and
// of the members attribute its description: the links stay the target's. The rights become none.
TYPED_TEST(QueryGroups, AnAssignedGroupTakesTheOthersValuesAndIdButKeepsItsOwnMembers) {
    using K = TypeParam;
    auto a = this->storedQuery("a");
    auto b = this->storedQuery("b");
    auto source = this->storedGroup("name=src\ndescription=about");
    auto target = this->storedGroup("name=dst");
    // Gives the target a time of its own. Were the two times equal already, the later comparison
    // could not show that the assignment copies it, which the ASSERT makes sure of.
    target->fromString("name=dst\nmod_time=Fri Feb 13 23:31:30 2009");
    ASSERT_NE(target->modTimeValue().value(), source->modTimeValue().value());
    K::join(*a, this->at(*this->db, *source));
    K::join(*b, this->at(*this->db, *target));
    a->commit(2, 6);
    b->commit(2, 6);
    {
        // Adds a domain to the source alone, so that the domain texts being equal afterwards is
        // due to the assignment.
        CDomainMembershipsProxy memberships = source->domainMemberships();
        memberships->add(CDomainID(1), CDomainID::user_role);
    }

    *target = *source;
    EXPECT_EQ(target->uniqueID(), source->uniqueID());
    EXPECT_EQ(target->name(), "src");
    EXPECT_EQ(target->description(), "about");
    EXPECT_EQ(target->modTimeValue().value(), source->modTimeValue().value());
    EXPECT_EQ(textValue(target->string(), "domains"), textValue(source->string(), "domains"));
    EXPECT_EQ(target->accessRights().mask(), CAccessRights::none);
    EXPECT_EQ(target->members().value(), source->members().value());
    // The source has a as its member and the target had b. After the assignment the target still
    // lists b, under the id that it took from the source.
    EXPECT_EQ(this->memberIDs(*target), std::vector<int32_t>{b->uniqueID()});

    // Assigning a group to itself must not clear a value before it is copied.
    const std::string before = target->string();
    *target = *target;
    EXPECT_EQ(target->string(), before);
}

// The SNMP query alone.
class SNMPQueries : public QueryGroups<SNMPKind> {};

TEST_F(SNMPQueries, TheGroupCountIsTheGroupListsSizeBroughtUpToDateFirst) {
    // This fixture is an ordinary class with the kind fixed, so the helpers can be called without
    // this->.
    auto first = storedGroup("name=g1");
    auto second = storedGroup("name=g2");
    auto query = storedQuery("q", "groups=g1,g2\n");
    EXPECT_EQ(query->groupCount(), 2u);
    query->commit(2, 6);
    // A loaded query reads its list on the first count.
    auto loaded = readQuery(other(), keyOf(*query));
    EXPECT_EQ(loaded->groupCount(), 2u);
    // The count drops at once; the removal has not been committed yet.
    query->_removeGroup(first->uniqueID(), true);
    EXPECT_EQ(query->groupCount(), 1u);
}

TEST_F(SNMPQueries, TheTextFormListsItsKeysAndSetsAnotherQueryBack) {
    auto group = storedGroup("name=g");
    auto query = storedQuery("q", "description=d\ngroups=g\n");
    const std::string text = query->string();
    EXPECT_EQ(textKeys(text), (std::vector<std::string>{"description", "domains", "groups", "mod_time", "name",
                                                        "object_name", "oid", "prefix_name"}));
    EXPECT_EQ(textValue(text, "groups"), "g");
    query->commit(2, 6);

    // The copy takes its id from the text, so two objects in db now carry the same id. The copy is
    // never committed.
    auto copy = newQuery(*db);
    copy->fromString(text);
    EXPECT_EQ(copy->uniqueID(), query->uniqueID());
    EXPECT_EQ(copy->objectIdentifier(), "IF-MIB:q");
    EXPECT_EQ(textValue(copy->string(), "domains"), textValue(text, "domains"));
    EXPECT_EQ(textValue(copy->string(), "groups"), "g");

    // The key is matched by case, so NAME counts as missing. As with groups, the oid has been
    // taken over by the time the text is refused.
    for (const char* bad : {"oid=4711\ndescription=x", "oid=4711\nname=", "oid=4711\nNAME=x"}) {
        auto q = newQuery(*db);
        expectText([&] { q->fromString(bad); }, "Failed to set an SMP query record from text.", "Missing 'name'.");
        EXPECT_EQ(q->uniqueID(), 4711);
    }
    // A missing description is cleared, while a missing prefix, object name or group list keeps
    // its value. Leaving every group takes an empty groups= line.
    query->fromString("name=q");
    EXPECT_EQ(query->description(), "");
    EXPECT_EQ(query->objectIdentifier(), "IF-MIB:q");
    EXPECT_EQ(textValue(query->string(), "groups"), "g");
}

TEST_F(SNMPQueries, TheObjectIdentifierIsCutAtItsFirstColon) {
    auto query = newQuery(*db);
    struct Case {
        const char* text;
        const char* prefix;
        const char* object;
    };
    // Blanks around the whole text are dropped and those beside the colon are kept: "  a:b:c "
    // gives a and b:c, while "a : b" gives "a " and " b". Without a colon the whole text is the
    // prefix.
    for (const Case& c : {Case{"  a:b:c ", "a", "b:c"}, Case{"plain", "plain", ""}, Case{"a : b", "a ", " b"},
                          Case{"", "", ""}}) {
        query->setObjectIdentifier(c.text);
        EXPECT_EQ(query->prefixName(), c.prefix) << c.text;
        EXPECT_EQ(query->objectName(), c.object) << c.text;
    }
    // The last case left both parts empty, and the colon between them is written all the same.
    EXPECT_EQ(query->objectIdentifier(), ":");
}

TEST_F(SNMPQueries, ANewQueryJoinsAllDevicesAndALoadedOneKeepsItsDomains) {
    auto query = newQuery(*db);
    EXPECT_EQ(query->domainMemberships()->ids().count(2), 1u);
    {
        // Takes the new query out of domain 2 before it is stored, so a loaded copy that is in
        // this domain could only have joined it while being loaded.
        CDomainMembershipsProxy memberships = query->domainMemberships();
        memberships->erase(2, true);
    }
    query->fromString("name=q");
    query->commit(2, 6);
    auto loaded = readQuery(other(), keyOf(*query));
    EXPECT_EQ(loaded->domainMemberships()->ids().count(2), 0u);
    auto& sample = db->sample<CPrstSNMPQuery>("CPrstSNMPQuery");
    // The sample that selects go through must not have joined the domain either.
    EXPECT_EQ(sample.domainMemberships()->ids().count(2), 0u);

    // Without write a changed or removed query is refused; an unchanged one commits.
    loaded->setAccessRights(CAccessRights(CAccessRights::read));
    // Read access is enough for this commit because nothing has changed; the description set next
    // is what makes it a write.
    EXPECT_NO_THROW(loaded->commit(2, 6));
    loaded->setDescription("x");
    expectText([&] { loaded->commit(2, 6); },
               "Cannot commit record " + std::to_string(loaded->uniqueID()) + " of class CPrstSNMPQuery.",
               "Access denied.");
}

// Every class of the default list of a console session has its registration.
TEST_F(SNMPQueries, TheInitializerInModeTwoRegistersEveryDefaultClass) {
    // The class names are written out here, so a class added to the console's default list is
    // covered once it is added here too.
    const std::deque<std::string> defaults{"CPrstSecuredObjectImpl", "CPrstDeviceAccount",   "CPrstUserAccount",
                                           "CPrstDomain",            "CPrstDomainGroup",     "CPrstDeviceAccessControl",
                                           "CPrstUserAccessControl", "CPrstKeyValue",        "CPrstSample",
                                           "CPrstSQLQuery",          "CPrstSQLQueryGroup",   "CPrstSNMPQuery",
                                           "CPrstSNMPQueryGroup",    "CPrstCapability",      "CPrstRole",
                                           "CPrstTFTPPolicy"};
    PolicySession& session = another(defaults);
    // EXPECT lets the loop go on, so one run names every class that has no prototype.
    for (const std::string& name : defaults)
        EXPECT_TRUE(session.factory()->hasPrototype(name)) << name;
}
