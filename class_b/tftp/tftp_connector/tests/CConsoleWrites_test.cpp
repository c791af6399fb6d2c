/*
 * Runs the connector's insert, update, delete, select and count operations on a seeded SQLite
 * database and checks both their answers and the rows they leave. The fixture seeds the database
 * through one session, closes it, then starts a host and a connector task on the same files and
 * logs in users with different rights. Results are read in two ways: through the task's own
 * listings, which depend on the caller's token, and through separate read-only SQLite connections,
 * which see committed rows alone. Refusals arrive as exceptions, and the host's exception stack is
 * emptied after them so that the next call starts without their entries.
 */
#include "extended/CAppEvent.h"
#include "extended/CExceptionFacade.h"
#include "extended/CTextCommand.h"
#include "oodb_persistence/CIPrstAbstractFactory.h"
#include "oodb_persistence/CIQuery.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/testing/CIFacadeRecorder.h"
#include "prst_generic/CPrstDomainMemberships.h"
#include "rconsole_database/CCmdUpdatePersistent.h"
#include "security/CDomainID.h"
#include "security/CISecuredObject.h"
#include "security/CTableRights.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "test_support/hlx_test.h"
#include "test_support/sql/hostile_where.h"
#include "tftp_connector/CConsoleRecordTypes.h"
#include "tftp_connector/tests/connector_host.h"
#include "tftp_connector/tests/hostile_seed.h"
#include "tftp_database/CPrstTFTPPolicy.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace connector_test;

namespace writes_test {

// "key=value" pairs separated by blanks; a value may not hold one.
hlx::CStringMap pairs(const std::string& text) {
    hlx::CStringMap arguments(true);
    std::istringstream in(text);
    std::string pair;
    // Extraction skips any run of blanks, so an empty text gives an empty map.
    while (in >> pair) {
        const size_t equals = pair.find('=');
        // The first equals sign alone splits the pair: where=T.NAME='p-new' gives the key where
        // and the value T.NAME='p-new'. A word without an equals sign becomes a key with an empty
        // value.
        arguments.add(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
    }
    return arguments;
}

// The pairs and a where text, which may hold blanks.
hlx::CStringMap where(const std::string& text, const std::string& more = std::string()) {
    hlx::CStringMap arguments = pairs(more);
    // The text goes in directly and not through pairs, which would cut T.PK >= 0 at its blanks.
    arguments.set("where", text);
    return arguments;
}

// The rows of every table of the database file, read past the daemon's stack.
std::map<std::string, int64_t> tableRows(const std::string& folder) {
    // Keyed by table name alone, so if two database files held a table of the same name, the count
    // read last would stay.
    std::map<std::string, int64_t> rows;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string path = entry.path().string();
        // Files that SQLite keeps beside a database, such as a journal or a write-ahead log, end
        // differently and are passed over.
        if (path.size() < 3 || path.compare(path.size() - 3, 3, ".db") != 0)
            continue;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        std::vector<std::string> tables;
        sqlite3_stmt* list = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &list, nullptr);
        // The column text belongs to the statement and is valid only until its next step, so each
        // name is copied into a string at once.
        while (sqlite3_step(list) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
        sqlite3_finalize(list);
        for (const std::string& table : tables) {
            sqlite3_stmt* count = nullptr;
            // A table name cannot be bound as a parameter, so it is put into the statement as a
            // quoted identifier.
            sqlite3_prepare_v2(db, ("SELECT count(*) FROM \"" + table + "\"").c_str(), -1, &count, nullptr);
            if (sqlite3_step(count) == SQLITE_ROW)
                rows[table] = sqlite3_column_int64(count, 0);
            sqlite3_finalize(count);
        }
        sqlite3_close(db);
    }
    // Two empty maps would compare equal, and a before-and-after check would pass without having
    // looked at anything.
    EXPECT_FALSE(rows.empty()) << "no database file in " << folder;
    return rows;
}

// One statement's rows on the database file, each column's text by name.
std::vector<std::map<std::string, std::string>> rowsOf(const std::string& folder, const std::string& statement) {
    std::vector<std::map<std::string, std::string>> rows;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".db")
            continue;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* query = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, statement.c_str(), -1, &query, nullptr), SQLITE_OK) << statement;
        while (sqlite3_step(query) == SQLITE_ROW) {
            // Each cell becomes its SQLite type code, a colon and its text, so the integer 3 reads
            // 1:3. A null has no text and leaves nothing after the colon.
            std::map<std::string, std::string> row;
            for (int column = 0; column < sqlite3_column_count(query); ++column) {
                const unsigned char* text = sqlite3_column_text(query, column);
                // The stored type too: an integer column written as text would differ here.
                row[sqlite3_column_name(query, column)] =
                    std::to_string(sqlite3_column_type(query, column)) + ":" +
                    (text != nullptr ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
    return rows;
}

// The membership rows of a policy with its keys replaced by what they name: the owner, the memberships
// row, the last link. Links come in key order, and their domain-id rows must be in the same order.
std::vector<std::string> membershipRows(const std::string& folder, const std::string& policy) {
    // For statements that must give exactly one row. Any other number is reported with the
    // statement; of several rows the first is used.
    const auto single = [&](const std::string& statement) {
        const auto rows = rowsOf(folder, statement);
        EXPECT_EQ(rows.size(), 1u) << statement;
        return rows.empty() ? std::map<std::string, std::string>() : rows.front();
    };
    // Cuts off the type code that rowsOf puts in front: 1:42 gives 42. The first colon is the one
    // that counts, so a value may hold colons itself.
    const auto value = [](const std::string& text) { return text.substr(text.find(':') + 1); };
    // The helper follows the references from row to row: policy, secured object, memberships row,
    // links, and for each link its domain-id row.
    const auto owner = single("SELECT PK, SECURED_REF FROM tftp_policy WHERE NAME='" + policy + "'");
    const auto secured = single("SELECT * FROM hlx_secured_object WHERE PK=" + value(owner.at("SECURED_REF")));
    const std::string mships = value(secured.at("DOM_MEMBERSHIPS_REF"));
    const auto list = single("SELECT * FROM hlx_domain_mships WHERE PK=" + mships);
    const auto links = rowsOf(folder, "SELECT * FROM hlx_domain_mships_links WHERE SRC_ATTR_REF=" + mships + " ORDER BY PK");
    std::vector<std::string> lines{"secured " + secured.at("DOM_MEMBERSHIPS_REF_CL")};
    std::string condition = list.at("DOM_LIST_SC");
    // The condition contains the memberships key, which differs from record to record, so M takes
    // its place. The last occurrence is replaced because the type code or earlier text may hold
    // the same digits.
    condition.replace(condition.rfind(mships), mships.size(), "M");
    // The list row must point at the link with the highest key. Both sides still carry their type
    // codes, so a reference stored as another type counts as a difference too.
    lines.push_back("list " + std::string(links.empty() || list.at("DOM_LIST") != links.back().at("PK")
                                               ? "not the last link " + list.at("DOM_LIST")
                                               : "the last link") +
                    " " + condition);
    int64_t previousRow = 0;
    for (const auto& link : links) {
        std::string line = "link";
        // The row is a sorted map, so columns come in the same order for every record. PK and
        // DEST_ATTR_REF are left out because these keys differ between equal records; the second
        // is followed to its row below instead.
        for (const auto& [column, text] : link)
            if (column == "SRC_ATTR_REF")
                line += " " + column + (value(text) == mships ? "=M" : "=" + text);
            else if (column != "PK" && column != "DEST_ATTR_REF")
                line += " " + column + "=" + text;
        const auto row = single("SELECT * FROM hlx_domain_id WHERE PK=" + value(link.at("DEST_ATTR_REF")));
        const int64_t rowKey = std::stoll(value(row.at("PK")));
        // Only the order of the keys is recorded, not their values. The comparison starts from 0,
        // so a first positive key is in order.
        line += rowKey > previousRow ? " row" : " row out of order";
        previousRow = rowKey;
        // A reference back to the policy is written as =owner, which makes two policies with
        // different keys comparable; any other value stays visible in the line.
        for (const auto& [column, text] : row)
            if (column == "SRC_PK")
                line += " " + column + (value(text) == value(owner.at("PK")) ? "=owner" : "=" + text);
            else if (column != "PK")
                line += " " + column + "=" + text;
        lines.push_back(line);
    }
    // A policy with n links gives n + 2 lines: one for the secured object, one for the list and
    // one for each link. Callers count on this when they subtract 2 or expect 5 lines for three
    // links.
    return lines;
}

// The last key issued of each table, as the key generators hold them.
std::map<std::string, int64_t> lastKeys(const std::string& folder) {
    std::map<std::string, int64_t> keys;
    for (const auto& row : rowsOf(folder, "SELECT TABLE_NAME, LAST_KEY FROM SCHEMA_GENERATORS")) {
        const std::string table = row.at("TABLE_NAME");
        const std::string last = row.at("LAST_KEY");
        // Both columns come with a type code from rowsOf, which has to go before the name serves
        // as a key and the number is parsed.
        keys[table.substr(table.find(':') + 1)] = std::stoll(last.substr(last.find(':') + 1));
    }
    return keys;
}

// A database seeded before the task starts: "bob" reads policies in "viewers", "alice" reads, writes
// and creates them in "editors", "carol" creates in both of her roles' domains but lists "editors"
// alone to create in, and "root" is a super user.
class Writes : public ::testing::Test {
protected:
    // Does nothing, because a test calls start itself with the seed data and settings it needs.
    void SetUp() override {}

    // Seeds, starts and logs in, and reports an exception with its message, reason and place. FAIL
    // returns from this method, not from the test that called it.
    void start(const std::function<void(CPrstSeedFixture&)>& more = nullptr,
               const std::map<std::string, std::string>& settings = {}) {
        try {
            _start(more, settings);
        } catch (hlx::CException& e) {
            FAIL() << e.message().formatted() << " / " << e.reason().formatted() << " at " << e.where();
        }
    }
    void _start(const std::function<void(CPrstSeedFixture&)>& more,
                const std::map<std::string, std::string>& settings) {
        {
            // The inner block closes and destroys the seed's session before the host opens the
            // same database and storage.
            CPrstSeedFixture seed(folder.file("db"), folder.file("storage"));
            seed.open();
            viewersRole = seed.role("viewers", "policy:read");
            editorsRole = seed.role("editors", "policy:read,write,create");
            seed.role("crafters", "policy:read,write,create");
            seed.user("bob", "bob-pw", {"viewers"});
            seed.user("alice", "alice-pw", {"editors"});
            seed.user("carol", "carol-pw", {"editors", "crafters"}, true, "editors");
            seed.superUser("root", "root-pw");
            // Differs from root by the extra argument; the test of a super user's listed domain
            // relies on it to find a new record in All devices.
            seed.superUser("root2", "root2-pw", "2");
            seed.policy("p-view", "viewers");
            seed.policy("p-alice", "editors");
            seed.deviceAccount("dev1", "tftp", {"Observers"});
            // Runs after the standard roles, users and policies exist, so a test's own seed can
            // refer to the domains viewers and editors.
            if (more)
                more(seed);
            seed.close();
        }
        host = std::make_unique<ConnectorHost>(folder.file("db"), folder.file("storage"));
        // Settings go in before the host is loaded and before the task exists, so that start-up
        // already sees them.
        for (const auto& [key, value] : settings)
            host->settings.set(key, value);
        host->load();
        task = std::make_unique<TestConnector>(host.get());
        ASSERT_EQ(task->run(), 0);
        bob = login("bob");
        alice = login("alice");
        carol = login("carol");
        root = login("root");
        root2 = login("root2");
        // Drops whatever start-up and the logins recorded, so a test's counts cover its own calls.
        host->recorder()->reset();
    }
    // The task holds a pointer to the host, so it is stopped and destroyed first. The null checks
    // cover a start that failed early and tests that have already reset the task.
    void TearDown() override {
        if (task)
            task->stop();
        task.reset();
        if (host)
            host->exceptionFacade()->clear();
    }

    CUserAccessToken login(const std::string& name) { return task->login(name); }

    // The policies a reader lists, by name, and the record of one of them.
    std::vector<std::string> listed(const CUserAccessToken& token, const std::string& where = std::string()) {
        std::vector<std::string> names;
        for (const hlx::CStringMap& record : select(token, where))
            names.push_back(record.get("name", std::string()));
        return names;
    }
    std::vector<hlx::CStringMap> select(const CUserAccessToken& token, const std::string& where) {
        hlx::CStringMap arguments(true);
        // Large enough for one page to hold everything: the biggest seed here adds 450 policies to
        // the standard ones.
        arguments.set("count", "1000");
        if (!where.empty())
            arguments.set("where", where);
        return records(&CConnectorProxyTask::selectPolicy, token, arguments);
    }
    // Reads as root, so that rights do not hide the record. A name that is missing or found twice
    // fails the check, and the caller then gets an empty map or the first record.
    hlx::CStringMap policy(const std::string& name) {
        const std::vector<hlx::CStringMap> found = select(root, "T.NAME='" + name + "'");
        EXPECT_EQ(found.size(), 1u) << name;
        return found.empty() ? hlx::CStringMap() : found.front();
    }
    int32_t count(const CUserAccessToken& token, const std::string& where) {
        hlx::CStringMap arguments(true);
        arguments.set("where", where);
        return task->countPolicy(token, arguments).getLong("count");
    }
    // The outermost failure of the call; the caller's stack is emptied.
    hlx::CException failure(const std::function<void()>& call) {
        hlx::CException e = hlx::test::caught<hlx::CException>(call);
        host->exceptionFacade()->clear();
        return e;
    }
    static void expectRefusal(hlx::CException e, const std::string& message, const std::string& reason) {
        EXPECT_EQ(e.message().formatted(), message);
        EXPECT_EQ(e.reason().formatted(), reason);
    }
    // Creates and commits the policies one at a time, named by the prefix and a three-digit
    // number: off with a count of 450 gives off000 to off449. The text in more is appended as it
    // is and so must begin with a line break. Calls that share a prefix repeat the names from 000.
    static void policies(CPrstSeedFixture& seed, const std::string& prefix, int count, const std::string& domains,
                         const std::string& more = std::string()) {
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<CPrstUserBase> made(
                seed.session()->abstractFactory()->create("CPrstTFTPPolicy", seed.context()));
            char name[32];
            std::snprintf(name, sizeof name, "%s%03d", prefix.c_str(), i);
            made->fromString(std::string("name=") + name + "\ndomains=" + domains + more);
            made->commit(2, 6);
        }
    }

    // The records of a listing operation, each as its text's pairs.
    using listing_t = void (CConnectorProxyTask::*)(CIDirectReplyProxy*, const CUserAccessToken&,
                                                    const hlx::CStringMap&);
    // The listing is passed as a member pointer, so one parser serves policies, domains and
    // capabilities, first pages and next pages alike. A line holding only a dash ends a record;
    // lines starting with code= belong to the reply as a whole and are dropped.
    std::vector<hlx::CStringMap> records(listing_t listing, const CUserAccessToken& token,
                                         const hlx::CStringMap& arguments) {
        RecordingReplyProxy reply;
        (task.get()->*listing)(&reply, token, arguments);
        std::vector<hlx::CStringMap> out;
        std::istringstream in(reply.text());
        std::string line;
        std::string current;
        while (std::getline(in, line)) {
            // A record is added only when its closing dash is met, so text after the last dash is
            // not returned.
            if (line == "-") {
                out.emplace_back(current, "\n");
                current.clear();
            } else if (line.rfind("code=", 0) != 0) {
                current += line + "\n";
            }
        }
        return out;
    }
    hlx::CStringMap domain(const std::string& name) {
        const auto found = records(&CConnectorProxyTask::selectDomain, root, where("T.NAME='" + name + "'"));
        EXPECT_EQ(found.size(), 1u) << name;
        return found.empty() ? hlx::CStringMap() : found.front();
    }
    // Changes the database file directly, past the connector: tests use it to create triggers and
    // to rename a domain unseen.
    void sql(const std::string& statements) { connector_test::runSql(folder.file("db"), statements); }

    // Holds the body of the capability test, so that the test can wrap all of it in one handler
    // and report an exception in full.
    void _capabilities();
    // Both ids are set by the seed and set again in _capabilities from the listed capabilities.
    int32_t viewersRole = -1;
    int32_t editorsRole = -1;
    // Declared before the host and the task and therefore destroyed after them, so the directory
    // outlasts whatever they keep open in it.
    hlx::test::CTempDir folder;
    std::unique_ptr<ConnectorHost> host;
    std::unique_ptr<TestConnector> task;
    CUserAccessToken bob;
    CUserAccessToken alice;
    CUserAccessToken carol;
    CUserAccessToken root;
    CUserAccessToken root2;
};

} // namespace writes_test

using namespace writes_test;

TEST(ChangeNotes, AKeptIdIsOneModifyAChangedOneADelThenAnAdd) {
    using update_t = CCmdUpdatePersistent<CPrstTFTPPolicy, CPrstTFTPPolicy>;
    // Both calls add to the same notes. The first passes 1616 twice and yields one entry, the
    // second passes 1616 and 1632 and yields two, which makes three in all.
    CChangeNotes notes;
    update_t::_addChange(1616, 1616, notes);
    update_t::_addChange(1616, 1632, notes);
    const CChangeNotes expected{
        {1616, CAppEvent::modifyName()}, {1616, CAppEvent::delName()}, {1632, CAppEvent::addName()}};
    EXPECT_EQ(notes, expected);
    EXPECT_EQ(CAppEvent::modifyName(), "modify");
}

TEST_F(Writes, AnAdministratorInsertsUpdatesOnlyTheKeysGivenAndDeletesAPolicy) {
    start();
    const CTextCommand inserted = task->insertPolicy(root, pairs("name=p-new description=first data=payload"));
    EXPECT_EQ(inserted.code(), CTextCommand::kAck);
    ASSERT_TRUE(inserted.exists("oid"));
    // The answer to an insert carries the new record's id and no other key.
    EXPECT_EQ(inserted.size(), 1u);
    EXPECT_EQ(policy("p-new").get("oid", std::string()), inserted.get("oid"));

    const CTextCommand updated = task->updatePolicy(root, pairs("where=T.NAME='p-new' description=second"));
    EXPECT_EQ(updated.code(), CTextCommand::kAck);
    EXPECT_EQ(updated.getLong("count"), 1);
    const hlx::CStringMap after = policy("p-new");
    EXPECT_EQ(after.get("description", std::string()), "second");
    // The update did not name data, so the value from the insert has to survive.
    EXPECT_EQ(after.get("data", std::string()), "payload");

    const CTextCommand deleted = task->deletePolicy(root, pairs("where=T.NAME='p-new'"));
    EXPECT_EQ(deleted.code(), CTextCommand::kAck);
    EXPECT_EQ(deleted.getLong("count"), 1);
    EXPECT_EQ(count(root, "T.NAME='p-new'"), 0);
}

TEST_F(Writes, TheWhereOfAnUpdateOrADeleteIsRequiredAndNotEmpty) {
    start();
    struct Case {
        const char* arguments;
        bool update;
        const char* message;
        const char* reason;
    };
    // A missing where and an empty one give different reasons, and the empty one is worded
    // differently for update and delete.
    const Case cases[] = {
        {"description=x", true, "Cannot update package.", "No 'where' clause nor 'query' specified."},
        {"description=x", false, "Cannot delete persistent object of type 'package'.",
         "No 'where' clause nor 'query' specified."},
        {"where= description=x", true, "Cannot update package.", "Empty 'where' clause."},
        {"where=", false, "Cannot delete persistent object of type 'package'.", "Empty 'where' clause specified."},
    };
    for (const Case& c : cases) {
        // A super user gets the same refusal as an ordinary user: no right replaces the where.
        for (const CUserAccessToken* token : {&root, &alice}) {
            SCOPED_TRACE(std::string(c.arguments) + (token == &root ? " root" : " alice"));
            hlx::CException e = failure([&] {
                if (c.update)
                    task->updatePolicy(*token, pairs(c.arguments));
                else
                    task->deletePolicy(*token, pairs(c.arguments));
            });
            expectRefusal(e, c.message, c.reason);
        }
    }
    // The seeded p-view and p-alice are both still there.
    EXPECT_EQ(count(root, "T.PK >= 0"), 2);
}

// Every row is met once in ascending key, so rows that stop matching as they change skip nothing.
TEST_F(Writes, AnUpdateWalksEveryMatchingRowOnceWhileTheyStopMatching) {
    start([](CPrstSeedFixture& seed) { policies(seed, "off", 450, "Observers", "\nenabled=False"); });
    ASSERT_EQ(count(root, "T.ENABLED=0"), 450);
    // Each changed row drops out of T.ENABLED=0. A walk by position would then miss rows: once the
    // first of 450 has changed, the former second is the first, and going on to position two would
    // pass it over.
    const CTextCommand updated = task->updatePolicy(root, pairs("where=T.ENABLED=0 enabled=True bulk=1"));
    EXPECT_EQ(updated.getLong("count"), 450);
    EXPECT_EQ(count(root, "T.ENABLED=0"), 0);
    // Rows that go on matching are not changed twice either, in one batch or in many.
    for (const char* bulk : {"-1", "1", "250"}) {
        SCOPED_TRACE(bulk);
        // The where looks at the name, which this update leaves alone, so a walk that met rows
        // again would count more than 450.
        EXPECT_EQ(task->updatePolicy(root, where("T.NAME LIKE 'off%'", std::string("description=again bulk=") + bulk))
                      .getLong("count"),
                  450);
    }
}

TEST_F(Writes, ADeleteSkipsTheRowsItsUserCannotReadAndAnyBulkRemovesEveryMatch) {
    // Both d batches start at d000, so ten names exist twice, once in viewers and once in editors.
    // The where matches both, and only the rights tell them apart.
    start([](CPrstSeedFixture& seed) {
        policies(seed, "d", 10, "viewers");
        policies(seed, "d", 40, "editors");
        policies(seed, "e", 30, "editors");
    });
    // The ten policies of the lowest keys are bob's, which alice cannot read.
    ASSERT_EQ(count(root, "T.NAME LIKE 'd%'"), 50);
    // With bulk=1 the first rows in key order are ones alice cannot read. The delete has to go
    // past them and not stop there: 50 match, 40 are removed.
    const CTextCommand removed = task->deletePolicy(alice, where("T.NAME LIKE 'd%'", "bulk=1"));
    EXPECT_EQ(removed.getLong("count"), 40);
    EXPECT_EQ(count(root, "T.NAME LIKE 'd%'"), 10);
    // Bob reads viewers, so his ten show that the rows left over are those of that domain.
    EXPECT_EQ(count(bob, "T.NAME LIKE 'd%'"), 10);
    // The names run from e000 to e029, and each prefix covers ten of them, e01 for example e010 to
    // e019. A bulk of zero or below must neither block the delete nor cut it short; e020 to e029
    // are left for the wider pattern below.
    for (const auto& [prefix, bulk] : std::vector<std::pair<std::string, std::string>>{{"e00", "0"}, {"e01", "-5"}}) {
        SCOPED_TRACE(bulk);
        EXPECT_EQ(task->deletePolicy(root, where("T.NAME LIKE '" + prefix + "%'", "bulk=" + bulk)).getLong("count"),
                  10);
    }
    EXPECT_EQ(task->deletePolicy(root, where("T.NAME LIKE 'e%'", "bulk=0")).getLong("count"), 10);
    EXPECT_EQ(count(root, "T.NAME LIKE 'e%'"), 0);
}

TEST_F(Writes, RightsDecideEveryWriteAndAFailedOneChangesNothing) {
    start();
    // Read beforehand because the refusal names the record by its id.
    const std::string viewOID = policy("p-view").get("oid");
    // Bob reads p-view but may not write it.
    hlx::CException e = failure([&] { task->updatePolicy(bob, where("T.NAME='p-view'", "description=hit")); });
    expectRefusal(e, "Cannot commit record " + viewOID + " of class CPrstTFTPPolicy.", "Access denied.");
    EXPECT_EQ(policy("p-view").get("description", std::string()), "");
    e = failure([&] { task->insertPolicy(bob, pairs("name=x")); });
    EXPECT_EQ(e.reason().formatted(), "Access denied.");
    EXPECT_EQ(count(root, "T.NAME='x'"), 0);

    // Alice may place records in her own domain only.
    e = failure([&] { task->insertPolicy(alice, pairs("name=placed domains=viewers")); });
    // The message goes on with the id of a record that was never stored, which the test cannot
    // know, so only its beginning is compared.
    EXPECT_EQ(e.message().formatted().rfind("Cannot commit record ", 0), 0u) << e.message().formatted();
    EXPECT_EQ(e.reason().formatted(), "Access denied.");
    EXPECT_EQ(count(root, "T.NAME='placed'"), 0);
    // The update would add viewers, a domain in which alice has no rights, to a record she may
    // otherwise write. Bob's listing afterwards shows that p-alice did not arrive there.
    e = failure([&] { task->updatePolicy(alice, where("T.NAME='p-alice'", "domains=viewers,editors")); });
    EXPECT_EQ(e.reason().formatted(), "Access denied.");
    EXPECT_EQ(listed(bob), (std::vector<std::string>{"p-view"}));

    // Alice's new policies join her domain and Observers, which every token reads; Observers, where
    // she only reads, stays.
    EXPECT_EQ(task->insertPolicy(alice, pairs("name=fresh")).code(), CTextCommand::kAck);
    EXPECT_EQ(listed(bob), (std::vector<std::string>{"p-view", "fresh"}));
    // This update would take Observers away from the record. Removing a domain without the right
    // to write there is refused just as adding one is.
    e = failure([&] { task->updatePolicy(alice, where("T.NAME='fresh'", "domains=editors")); });
    EXPECT_EQ(e.reason().formatted(), "Access denied.");
    EXPECT_EQ(listed(bob), (std::vector<std::string>{"p-view", "fresh"}));
    EXPECT_EQ(count(alice, "T.NAME='fresh'"), 1);

    // A user whose minimum-create list names one of her role domains inserts there, and in Observers.
    ASSERT_EQ(task->insertPolicy(carol, pairs("name=carols")).code(), CTextCommand::kAck);
    const std::string domains = policy("carols").get("domains", std::string());
    EXPECT_NE(domains.find("editors"), std::string::npos) << domains;
    EXPECT_EQ(domains.find("crafters"), std::string::npos) << domains;
}

TEST_F(Writes, OnlyAnAdministratorGivesAFreeRecordIdInRangeAndNoUpdateChangesOne) {
    start();
    const std::string used = policy("p-view").get("oid");
    struct Case {
        const char* who;
        std::string oid;
        // Null marks the case whose reason contains the id of p-view; that text is put together in
        // the loop, since the id is known only at run time.
        const char* reason;
    };
    const std::vector<Case> cases{
        {"alice", "900000", "Only an administrator may give an 'oid'."},
        {"root", used, nullptr},
        {"root", "2147483632", "Record id 2147483632 is out of range."},
        {"root", "-1", "Record id -1 is out of range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.who) + " " + c.oid);
        const CUserAccessToken& token = std::string(c.who) == "root" ? root : alice;
        // All cases use the same name, so the one count after the loop shows that none of them
        // stored a record.
        hlx::CException e = failure([&] { task->insertPolicy(token, pairs("name=given oid=" + c.oid)); });
        expectRefusal(e, "Cannot insert persistent object of type 'package'.",
                      c.reason != nullptr ? c.reason : "Record id " + used + " is already in use.");
    }
    EXPECT_EQ(count(root, "T.NAME='given'"), 0);
    const CTextCommand kept = task->insertPolicy(root, pairs("name=given oid=900000"));
    EXPECT_EQ(kept.get("oid"), "900000");
    EXPECT_EQ(policy("given").get("oid"), "900000");
    // The key generator went past it.
    EXPECT_GT(task->insertPolicy(root, pairs("name=after")).getLong("oid"), 900000);

    hlx::CException e = failure([&] { task->updatePolicy(root, where("T.NAME='given'", "oid=5")); });
    expectRefusal(e, "Cannot update package.", "The 'oid' of a record cannot be changed.");
    EXPECT_EQ(policy("given").get("oid"), "900000");
}

TEST_F(Writes, PrivilegedWritesAreASuperUsersAndLeaveThePagersOtherwise) {
    start();
    const hlx::CStringMap entry = pairs("account=dev1 domain=editors");
    // Alice may write policies but is no super user, and all six writes on access-control entries
    // and capabilities must refuse her in the same words.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { task->insertAccessControl(alice, entry); },
             [&] { task->updateAccessControl(alice, where("T.PK>0", "domain=editors")); },
             [&] { task->deleteAccessControl(alice, where("T.PK>0")); },
             [&] { task->insertCapability(alice, pairs("target_class=policy rights=read role_id=1")); },
             [&] { task->updateCapability(alice, where("T.PK>0", "rights=read")); },
             [&] { task->deleteCapability(alice, where("T.PK>0")); }}) {
        hlx::CException e = failure(call);
        expectRefusal(e, "Unable to execute privileged command.",
                      "You need to become a 'super user' to execute this command");
        // The six calls are different methods, so only the class in front of the method name is
        // compared.
        EXPECT_EQ(e.where().rfind("CConnectorProxyTask::", 0), 0u) << e.where();
    }
    // The baseline for three checks. The seed gave dev1 one entry and this test adds a second;
    // deleting the account removes both. Starting from 3 entries, the counts would be 3, then 4,
    // then 2.
    const int32_t entries = task->countAccessControl(root, hlx::CStringMap(true)).getLong("count");
    EXPECT_EQ(task->insertAccessControl(root, entry).code(), CTextCommand::kAck);
    EXPECT_EQ(task->countAccessControl(root, hlx::CStringMap(true)).getLong("count"), entries + 1);
    // Removing the account takes its entries with it.
    EXPECT_EQ(task->deleteAccount(root, where("T.NAME='dev1'")).getLong("count"), 1);
    EXPECT_EQ(task->countAccessControl(root, hlx::CStringMap(true)).getLong("count"), entries - 1);
}

// A refusal of the back end in the middle of an insert rolls the whole insert back: a later commit
// of the session stores none of it.
TEST_F(Writes, AnInsertRefusedAfterItsFirstRecordLeavesNothingForTheNextCommit) {
    // With this setting the select further down commits the session, so anything the failed insert
    // had left pending would reach the file and show in the counts.
    start(nullptr, {{"rconsole.force_commit_after_select", "true"}});
    const std::map<std::string, int64_t> before = tableRows(folder.file("db"));
    // The 2 lets the first commitRecord through and refuses the second, so the insert fails with
    // one record already handed over.
    host->recorder()->refuse("commitRecord", std::string(), std::string(), 2);
    hlx::CException e = failure([&] { task->insertPolicy(alice, pairs("name=half description=x")); });
    // The refusal is lifted before the select, whose commit has to be free to store any leftovers.
    host->recorder()->refuse(std::string());
    EXPECT_FALSE(e.message().formatted().empty());
    // The failed insert must have cancelled its access at the back end; otherwise its first record
    // would still be waiting for the next commit.
    EXPECT_GE(host->recorder()->calls("cancelAccess"), 1);
    // A full page in mode 4 commits.
    RecordingReplyProxy reply;
    task->selectPolicy(&reply, root, pairs("count=1"));
    // Every table is compared, not just the policies, because an insert also writes a secured
    // object, memberships, links and domain ids.
    EXPECT_EQ(tableRows(folder.file("db")), before);
    EXPECT_EQ(count(root, "T.NAME='half'"), 0);
}

TEST_F(Writes, AnInsertReadsItsNamedDomainsTogetherAsTheyAreWhenItRuns) {
    start();
    ASSERT_EQ(task->insertDomain(root, pairs("name=edge")).code(), CTextCommand::kAck);
    const std::string edge = domain("edge").get("oid", std::string());

    // One select finds every named domain; a name given twice is one membership.
    host->recorder()->reset();
    ASSERT_EQ(task->insertPolicy(root, pairs("name=p-twice domains=edge,Observers,edge")).code(), CTextCommand::kAck);
    int32_t byOneName = 0;
    int32_t byNames = 0;
    int32_t membershipLinks = 0;
    // Both kinds of select are searched, argument by argument. The exact text domain.name marks a
    // lookup of a single domain, and a text beginning with domain.names a lookup of several at
    // once.
    for (const char* operation : {"fastSelect", "fastSelectValues"})
        for (const std::vector<std::string>& call : host->recorder()->arguments(operation))
            for (const std::string& argument : call) {
                byOneName += argument == "domain.name" ? 1 : 0;
                byNames += argument.rfind("domain.names", 0) == 0 ? 1 : 0;
                membershipLinks += argument.find("hlx_domain_mships_links") != std::string::npos ? 1 : 0;
            }
    // The call names three domains, two of them different: they must cost one joint lookup and no
    // single one.
    EXPECT_EQ(byOneName, 0);
    EXPECT_EQ(byNames, 1);
    // The new record's memberships have no stored links to read.
    EXPECT_EQ(membershipLinks, 0);
    // Administrators is added although the call did not name it, edge appears once, and the names
    // are in an order that ignores case.
    EXPECT_EQ(policy("p-twice").get("domains", std::string()), "Administrators,edge,Observers");

    // A missing domain refuses the insert and writes nothing, whatever comes before it.
    const std::map<std::string, int64_t> before = tableRows(folder.file("db"));
    // The domain that exists comes first in the text, so an insert that stored memberships while
    // still looking up names would leave rows behind when it reaches nowhere.
    expectRefusal(failure([&] { task->insertPolicy(root, pairs("name=p-missing domains=edge,nowhere")); }),
                  "Cannot serialize secured object from text.", "Domain 'nowhere' does not exist.");
    EXPECT_EQ(tableRows(folder.file("db")), before);

    // Renamed past this stack between two inserts: the old name is gone, the new one is the same domain.
    sql("UPDATE hlx_domains SET NAME = 'rim' WHERE NAME = 'edge'; "
        "UPDATE hlx_domain_name_id SET NAME = 'rim' WHERE NAME = 'edge'");
    // A connector that remembered the name from the first insert would still find edge here.
    expectRefusal(failure([&] { task->insertPolicy(root, pairs("name=p-old domains=edge")); }),
                  "Cannot serialize secured object from text.", "Domain 'edge' does not exist.");
    EXPECT_EQ(count(root, "T.NAME='p-old'"), 0);
    ASSERT_EQ(task->insertPolicy(root, pairs("name=p-new domains=rim")).code(), CTextCommand::kAck);
    EXPECT_EQ(policy("p-new").get("domains", std::string()), "Administrators,rim");
    // The id read before the rename is found again under the new name.
    EXPECT_EQ(domain("rim").get("oid", std::string()), edge);
}

TEST_F(Writes, ADomainGetsItsDefaultsMovesAndWhenDeletedLeavesPoliciesAndEntries) {
    start();
    ASSERT_EQ(task->insertDomain(root, pairs("name=edge")).code(), CTextCommand::kAck);
    hlx::CStringMap edge = domain("edge");
    EXPECT_EQ(edge.get("groups", std::string()), "All");
    EXPECT_EQ(edge.get("priority", std::string()), "1000");
    EXPECT_EQ(edge.get("type", std::string()), "device");
    EXPECT_EQ(task->insertPolicy(root, pairs("name=p-edge domains=edge,Observers")).code(), CTextCommand::kAck);
    // The baseline for the entry added next: the count must rise by one, and fall back to this
    // value once the domain it names is deleted.
    const int32_t entries = task->countAccessControl(root, hlx::CStringMap(true)).getLong("count");
    // The entry gains no domains of its own.
    ASSERT_EQ(task->insertAccessControl(root, pairs("account=dev1 domain=edge")).code(), CTextCommand::kAck);
    EXPECT_EQ(task->countAccessControl(root, hlx::CStringMap(true)).getLong("count"), entries + 1);

    EXPECT_EQ(task->updateDomain(root, where("T.NAME='edge'", "groups=Operators")).getLong("count"), 1);
    EXPECT_EQ(domain("edge").get("groups", std::string()), "Operators");
    EXPECT_EQ(domain("edge").get("priority", std::string()), "1000");

    EXPECT_EQ(task->deleteDomain(root, where("T.NAME='edge'")).getLong("count"), 1);
    // policy() itself expects exactly one p-edge, so this line also shows that the policy outlived
    // its domain and lost the membership alone.
    EXPECT_EQ(policy("p-edge").get("domains", std::string()).find("edge"), std::string::npos);
    EXPECT_EQ(task->countAccessControl(root, hlx::CStringMap(true)).getLong("count"), entries);

    struct Case {
        const char* title;
        std::function<CTextCommand()> call;
        const char* reason;
    };
    const std::vector<Case> refused{
        {"a built-in domain", [&] { return task->deleteDomain(root, where("T.NAME='Observers'")); },
         "Built-in records cannot be removed."},
        {"a role's domain", [&] { return task->deleteDomain(root, where("T.NAME='editors'")); },
         "The domain of a role is removed with its role."},
        {"a built-in group", [&] { return task->deleteDomainGroup(root, where("T.NAME='All'")); },
         "Built-in records cannot be removed."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.title);
        hlx::CException e = failure([&] { c.call(); });
        EXPECT_EQ(e.reason().formatted(), c.reason);
    }
    // Reads refused targets back, since a right reason alone would not prove that the record is
    // still there.
    EXPECT_EQ(domain("editors").get("name", std::string()), "editors");
    EXPECT_EQ(task->countDomainGroup(root, where("T.NAME='All'")).getLong("count"), 1);
}

TEST_F(Writes, ADomainGroupsDeleteContinuesThePagerAndADomainsStartsItAfresh) {
    start();
    const hlx::CStringMap page = pairs("count=1");
    // The first page opens the query that selectNextDomain goes on with.
    const auto first = records(&CConnectorProxyTask::selectDomain, root, page);
    ASSERT_EQ(first.size(), 1u);
    // The delete matches no group but still runs its own search between two pages. The next page
    // must go on behind the first, which the differing names show.
    EXPECT_EQ(task->deleteDomainGroup(root, where("T.NAME='none'")).getLong("count"), 0);
    const auto second = records(&CConnectorProxyTask::selectNextDomain, root, hlx::CStringMap(true));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second.front().get("name"), first.front().get("name"));
    ASSERT_NE(task->_currentQuery(), nullptr);
    // Kept because _currentQuery returns null after the domain delete, and the test still has to
    // ask this query whether it is started. It relies on the query object outliving its time as
    // the current one.
    CIQuery* pager = task->_currentQuery();
    EXPECT_TRUE(pager->isStarted());
    EXPECT_EQ(task->deleteDomain(root, where("T.NAME='none'")).getLong("count"), 0);
    EXPECT_FALSE(pager->isStarted());
    EXPECT_EQ(task->_currentQuery(), nullptr);
}

TEST_F(Writes, ACapabilityJoinsItsRoleAtOnceAndALinkedOneDoesNotMove) {
    start();
    try {
        _capabilities();
    } catch (hlx::CException& e) {
        FAIL() << e.message().formatted() << " / " << e.reason().formatted();
    }
}
void Writes::_capabilities() {
    // The roles as their capabilities name them: viewers read, editors also write.
    for (const hlx::CStringMap& capability : records(&CConnectorProxyTask::selectCapability, root, pairs(""))) {
        // Rights that include write set editorsRole, other rights set viewersRole. Where several
        // capabilities are of one kind, the last one listed decides.
        const bool writes = capability.get("rights", std::string()).find("write") != std::string::npos;
        (writes ? editorsRole : viewersRole) = capability.getLong("role_id");
    }
    // The target class Domain is not among the accepted ones. The reason goes on to list the set,
    // so only its beginning is compared.
    hlx::CException unknown = failure([&] {
        task->insertCapability(root, pairs("target_class=Domain rights=read role_id=" + std::to_string(viewersRole)));
    });
    EXPECT_EQ(unknown.reason().formatted().rfind("Target classes must be a set of '", 0), 0u)
        << unknown.reason().formatted();
    const int32_t before = task->countCapability(root, hlx::CStringMap(true)).getLong("count");
    // Bob's role lets him create from his next login on, on every table for which it has no line of
    // its own: domain groups, but not policies, whose line says read.
    EXPECT_EQ(task->insertCapability(
                      root, pairs("target_class=* rights=read,write,create role_id=" + std::to_string(viewersRole)))
                  .code(),
              CTextCommand::kAck);
    EXPECT_EQ(task->countCapability(root, hlx::CStringMap(true)).getLong("count"), before + 1);
    // A new token is needed, because the one that start obtained for bob dates from before the new
    // capability.
    const CUserAccessToken again = login("bob");
    EXPECT_EQ(task->insertDomainGroup(again, pairs("name=bobs")).code(), CTextCommand::kAck);
    EXPECT_EQ(failure([&] { task->insertPolicy(again, pairs("name=bobs")); }).reason().formatted(), "Access denied.");

    // The update tries to hand a capability of one role over to another by changing its role_id.
    hlx::CException moved = failure([&] {
        task->updateCapability(
            root, where("T.ROLE_ID=" + std::to_string(editorsRole), "role_id=" + std::to_string(viewersRole)));
    });
    EXPECT_EQ(moved.reason().formatted(), "Delete the capability and insert it again to move it.");
    // The condition asks for the role and the target class * together, so a count of 1 means that
    // the viewers' own line for policies was not matched as well.
    EXPECT_EQ(
        task->deleteCapability(root, where("T.ROLE_ID=" + std::to_string(viewersRole) + " AND T.TARGET_CLASS='*'"))
            .getLong("count"),
        1);
    EXPECT_EQ(task->countCapability(root, hlx::CStringMap(true)).getLong("count"), before);
    // The role's other capability stays linked: bob still reads his policy.
    EXPECT_EQ(count(login("bob"), "T.NAME='p-view'"), 1);
}

// A write that the back end refuses on its third row stores none of its rows, and the session's
// next write commits only itself.
TEST_F(Writes, AWriteRefusedByATriggerOnItsThirdRowChangesNothing) {
    start([](CPrstSeedFixture& seed) { policies(seed, "r", 5, "Observers"); });
    // The task is stopped and destroyed before the triggers are created, so the connector is not
    // using the database while its schema changes. A new task on the same host then works with the
    // triggers in place.
    task->stop();
    task.reset();
    // The policies are r000 to r004, so in key order two rows are already written when r002 is
    // refused. The update trigger also looks for the description x and leaves other updates of
    // that row alone.
    sql("CREATE TRIGGER refuse_update BEFORE UPDATE ON tftp_policy WHEN NEW.NAME='r002' AND NEW.DESCRIPTION='x' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
        "CREATE TRIGGER refuse_delete BEFORE DELETE ON tftp_policy WHEN OLD.NAME='r002' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
        "CREATE TRIGGER refuse_insert BEFORE INSERT ON tftp_policy WHEN NEW.NAME='refused' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    task = std::make_unique<TestConnector>(host.get());
    ASSERT_EQ(task->run(), 0);
    const std::map<std::string, int64_t> before = tableRows(folder.file("db"));
    struct Case {
        const char* title;
        std::function<void()> call;
    };
    const std::vector<Case> cases{
        {"update", [&] { task->updatePolicy(root, where("T.NAME LIKE 'r%'", "description=x")); }},
        {"delete", [&] { task->deletePolicy(root, where("T.NAME LIKE 'r%'")); }},
        {"insert", [&] { task->insertPolicy(root, pairs("name=refused")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        failure(c.call);
        // This is the session's next commit. Rows still pending from the refused write would be
        // stored along with it and show in the three counts below.
        EXPECT_EQ(task->insertPolicy(root, pairs(std::string("name=after-") + c.title)).code(), CTextCommand::kAck);
        EXPECT_EQ(count(root, "T.NAME LIKE 'r%'"), 5);
        EXPECT_EQ(count(root, "T.DESCRIPTION='x'"), 0);
        EXPECT_EQ(count(root, "T.NAME='refused'"), 0);
    }
    // The task ends before the file is counted, so the numbers are what it leaves for good.
    task->stop();
    task.reset();
    std::map<std::string, int64_t> after = tableRows(folder.file("db"));
    // Only the three inserts that followed are stored.
    EXPECT_EQ(after["tftp_policy"], before.at("tftp_policy") + 3);
}

// The corpus of hostile where texts through the writes of a user who reads and writes policies in
// Observers only: a refused text changes and removes nothing, and an accepted one marks exactly the
// policies it lists, never one of another domain.
TEST(ConsoleHostileWrites, EveryTextIsRefusedOrMarksExactlyItsPolicies) {
    hlx::test::CTempDir folder;
    const hlx::test::CHostileWhere corpus = listing_test::seededHostileWhere(folder);
    // The writer's token below is built for Observers, so the expected names of the corpus must
    // have been worked out for a reader of that one domain.
    ASSERT_EQ(corpus.reads, std::vector<std::string>{"Observers"});
    ConnectorHost host(folder.file("db"), folder.file("storage"));
    host.load();
    TestConnector task(&host);
    ASSERT_EQ(task.run(), 0);
    // Built directly and not by a login, so the writer holds exactly the rights written here and
    // no role adds others.
    const CUserAccessToken writer(CDomainID::observers(), "policy",
                                  CAccessRights(CAccessRights::read | CAccessRights::write));
    const CUserAccessToken administrator(CDomainID::administrators(), "*", CAccessRights(CAccessRights::all));
    // Lists policy names as the administrator, so that a change outside the writer's domain would
    // be seen too. An unexpected refusal is recorded as a failure, and whatever the reply holds by
    // then is still read.
    const auto namesOf = [&](const std::string& text) {
        RecordingReplyProxy reply;
        std::set<std::string> names;
        try {
            task.selectPolicy(&reply, administrator, where(text));
        } catch (hlx::CException& e) {
            host.exceptionFacade()->clear();
            ADD_FAILURE() << "the administrator's select: " << e.message().formatted() << " / "
                          << e.reason().formatted();
        }
        std::istringstream in(reply.text());
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("name=", 0) == 0)
                names.insert(line.substr(5));
        return names;
    };
    // The description hit is the mark: the writer's updates set it, and this listing shows which
    // policies they reached.
    const auto marked = [&] { return namesOf("T.DESCRIPTION='hit'"); };
    // The seeded policies of Observers, used to narrow the administrator's results to those the
    // writer may change.
    std::set<std::string> writable;
    for (const auto& policy : corpus.seeds)
        if (policy.domain == "Observers")
            writable.insert(policy.policy);
    const std::map<std::string, int64_t> before = tableRows(folder.file("db"));
    size_t refused = 0;
    for (const auto& c : corpus.cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.text);
        hlx::CStringMap arguments(true);
        // Set as it stands, because pairs would split a text at its blanks and distort it.
        arguments.set("where", c.text);
        arguments.set("description", "hit");
        // A write has no domain condition: a text about the memberships selects among every policy
        // (as the administrator's select shows), the rights among those.
        std::set<std::string> expected = c.names;
        if (!c.refused && hlx::test::aboutMemberships(c.text)) {
            // If the administrator's select finds three policies and two of them lie in Observers,
            // those two are expected.
            expected.clear();
            for (const std::string& name : namesOf(c.text))
                if (writable.count(name) != 0)
                    expected.insert(name);
        }
        const bool blank = c.text.find_first_not_of(" \t") == std::string::npos;
        // A text of blanks and tabs alone is refused with a reason of its own before it is
        // processed as a query, so it is checked here and not counted among the refused texts.
        if (blank) {
            hlx::CException e = hlx::test::caught<hlx::CException>([&] { task.updatePolicy(writer, arguments); });
            host.exceptionFacade()->clear();
            EXPECT_EQ(e.reason().formatted(), "Empty 'where' clause.");
            continue;
        }
        try {
            const CTextCommand updated = task.updatePolicy(writer, arguments);
            // Reaching this line means that the text was accepted; if the corpus says it must be
            // refused, the test ends here.
            ASSERT_FALSE(c.refused);
            EXPECT_EQ(updated.getLong("count"), static_cast<int32_t>(expected.size()));
            EXPECT_EQ(marked(), expected);
            // The administrator clears the mark from every policy, so that the next text starts
            // with none marked.
            task.updatePolicy(administrator, where("T.PK >= 0", "description="));
        } catch (hlx::CException& e) {
            host.exceptionFacade()->clear();
            EXPECT_TRUE(c.refused) << e.message().formatted() << " / " << e.reason().formatted();
            EXPECT_EQ(e.message().formatted(), "Cannot process query.");
            // A refusal has to come before any row is changed, so no policy may carry the mark.
            EXPECT_TRUE(marked().empty());
            hlx::CStringMap removal(true);
            removal.set("where", c.text);
            // The same text goes to a delete, which must refuse it with the same message; the row
            // counts at the end show that nothing was removed.
            hlx::CException removed = hlx::test::caught<hlx::CException>([&] { task.deletePolicy(writer, removal); });
            host.exceptionFacade()->clear();
            EXPECT_EQ(removed.message().formatted(), "Cannot process query.");
            ++refused;
        }
    }
    // Makes sure that the refusal branch really ran: a corpus that was empty or accepted
    // throughout would otherwise pass.
    EXPECT_GT(refused, 50u);
    task.stop();
    host.exceptionFacade()->clear();
    std::map<std::string, int64_t> after = tableRows(folder.file("db"));
    // The updates change descriptions in place and every delete was refused, so the number of rows
    // in each table has to be the same as at the start.
    EXPECT_EQ(after, before);
}

// A super user's minimum-create list names a domain that is none of its roles': a new record joins it.
TEST_F(Writes, ASuperUsersListedDomainTakesItsNewRecords) {
    start();
    ASSERT_EQ(task->insertPolicy(root2, pairs("name=listed")).code(), CTextCommand::kAck);
    const std::string domains = policy("listed").get("domains", std::string());
    EXPECT_NE(domains.find("All devices"), std::string::npos) << domains;
}

// The memberships of a console insert are the rows that the seed's link objects write for the same
// domains, keys in the same order, one key per row and none ahead.
TEST_F(Writes, AnInsertWritesTheMembershipRowsOfTheLinkObjects) {
    struct Case {
        const char* name;
        const char* domains;
    };
    const std::vector<Case> cases{
        {"one", "Observers"},
        {"several", "Observers,editors,viewers"},
        {"given-twice", "viewers,Observers,viewers"},
    };
    // The seed's policies serve as the model. The helper adds a number to each name, so
    // old-one-000 is what new-one is compared with later.
    start([&](CPrstSeedFixture& seed) {
        for (const Case& c : cases)
            policies(seed, std::string("old-") + c.name + "-", 1, c.domains);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, so that the difference is what this one insert took from the
        // generators.
        const std::map<std::string, int64_t> before = lastKeys(folder.file("db"));
        const std::string name = std::string("new-") + c.name;
        ASSERT_EQ(task->insertPolicy(root, pairs("name=" + name + " domains=" + c.domains)).code(), CTextCommand::kAck);
        const std::vector<std::string> written = membershipRows(folder.file("db"), name);
        EXPECT_EQ(written, membershipRows(folder.file("db"), std::string("old-") + c.name + "-000"));
        const std::map<std::string, int64_t> after = lastKeys(folder.file("db"));
        // The first two lines describe the secured object and the list; the rest are links.
        // Observers alone also brings Administrators, so its 4 lines mean 2 links, and each of the
        // two generators must have moved by exactly 2.
        const int64_t links = static_cast<int64_t>(written.size()) - 2;
        EXPECT_EQ(after.at("hlx_domain_id") - before.at("hlx_domain_id"), links);
        EXPECT_EQ(after.at("hlx_domain_mships_links") - before.at("hlx_domain_mships_links"), links);
    }
    EXPECT_EQ(policy("new-several").get("domains", std::string()), "Administrators,editors,Observers,viewers");
    // The written links are the record's as read back, and a later change removes some of them.
    EXPECT_EQ(task->updatePolicy(root, where("T.NAME='new-several'", "domains=Observers")).getLong("count"), 1);
    EXPECT_EQ(policy("new-several").get("domains", std::string()), "Administrators,Observers");
    // Administrators and Observers remain, and two links with the two leading lines make 4. The
    // links to editors and viewers are gone from the table as well as from the record's text.
    EXPECT_EQ(membershipRows(folder.file("db"), "new-several").size(), 4u);
}

// A membership row that the back end refuses fails the insert and leaves no row of it behind; the
// session's next insert commits only itself.
TEST_F(Writes, AnInsertWhoseMembershipRowIsRefusedStoresNothing) {
    start();
    // As in the other trigger test, the schema is changed while no task is running.
    task->stop();
    task.reset();
    // Refuses the link to Observers, recognised by its domain id. The insert below names viewers
    // as well, so the failure hits one of several links of the same record.
    sql("CREATE TRIGGER refuse_link BEFORE INSERT ON hlx_domain_mships_links WHEN NEW.DEST_SEQ_KEY = " +
        std::to_string(CDomainID::observers().id()) + " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    task = std::make_unique<TestConnector>(host.get());
    ASSERT_EQ(task->run(), 0);
    const std::map<std::string, int64_t> before = tableRows(folder.file("db"));
    failure([&] { task->insertPolicy(root, pairs("name=refused domains=viewers,Observers")); });
    EXPECT_EQ(count(root, "T.NAME='refused'"), 0);
    // This insert makes no link to Observers, so the trigger lets it pass, and its commit would
    // carry along anything left from the refused one.
    ASSERT_EQ(task->insertPolicy(root, pairs("name=after domains=viewers")).code(), CTextCommand::kAck);
    task->stop();
    task.reset();
    std::map<std::string, int64_t> after = tableRows(folder.file("db"));
    // The second insert accounts for one policy, one secured object, one memberships row, and two
    // links with two domain-id rows, for viewers and Administrators. A row left by the refused
    // insert would raise one of these counts.
    EXPECT_EQ(after["tftp_policy"], before.at("tftp_policy") + 1);
    EXPECT_EQ(after["hlx_secured_object"], before.at("hlx_secured_object") + 1);
    EXPECT_EQ(after["hlx_domain_mships"], before.at("hlx_domain_mships") + 1);
    EXPECT_EQ(after["hlx_domain_mships_links"], before.at("hlx_domain_mships_links") + 2);
    EXPECT_EQ(after["hlx_domain_id"], before.at("hlx_domain_id") + 2);
}

// Another program holds the write lock, and writes a membership row past the key generator, while an
// insert waits for it: the insert then takes keys above that row and writes whole memberships.
TEST_F(Writes, AnInsertThatWaitsForAnotherWriterTakesKeysPastItsRows) {
    start();
    std::string file;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("db")))
        if (entry.path().extension() == ".db")
            file = entry.path().string();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once. The new row lies 50 above the highest key and
    // SCHEMA_GENERATORS is not touched, so the key generator has no record of it.
    ASSERT_EQ(sqlite3_exec(other,
                           "BEGIN IMMEDIATE; INSERT INTO hlx_domain_id (PK, DOMAIN_ID, SRC_PK, SRC_TABLE, DOMAIN_TYPE) "
                           "SELECT max(PK) + 50, 0, 0, 'other', 0 FROM hlx_domain_id",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Releases the lock after 300 milliseconds while the main thread is in the insert. The
    // connection passes to this thread, and the main thread uses it again only after the join, to
    // close it.
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    const CTextCommand inserted = task->insertPolicy(root, pairs("name=waited domains=viewers,Observers"));
    // Joined before the next ASSERT, which may return from the test: destroying a thread that is
    // still joinable would end the whole program.
    holder.join();
    sqlite3_close(other);
    ASSERT_EQ(inserted.code(), CTextCommand::kAck);
    const std::vector<std::string> rows = membershipRows(folder.file("db"), "waited");
    // Two leading lines and the links to Administrators, Observers and viewers; checked first
    // because rows[1] is read next.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].rfind("list the last link", 0), 0u) << rows[1];
    const auto above = rowsOf(folder.file("db"), "SELECT count(*) AS N FROM hlx_domain_id WHERE PK > "
                                                 "(SELECT PK FROM hlx_domain_id WHERE SRC_TABLE='other')");
    ASSERT_EQ(above.size(), 1u);
    // The 1 is the type code of an integer and the 3 the number of rows. With a highest key of 100
    // the other program's row gets 150, and all three new domain-id rows must lie above that.
    EXPECT_EQ(above.front().at("N"), "1:3");
}

// A record that keeps its memberships as plain rows and is read, or has a membership taken away,
// before its commit turns them into link objects: its rows and the keys it takes are those of a
// record made without plain rows.
TEST_F(Writes, PlainMembershipRowsThatAreReadOrChangedBeforeTheCommitBecomeLinkObjects) {
    struct Case {
        const char* name;
        // Runs on the filled record just before its commit, the point at which plain rows have to
        // be turned into objects.
        std::function<void(CPrstUserBase&, const std::string& name)> before;
        // The memberships added after the others became objects are plain rows again.
        size_t plainAfter;
    };
    const std::vector<Case> cases{
        {"read",
         [](CPrstUserBase& made, const std::string&) {
             EXPECT_NE(made.string().find("Observers"), std::string::npos);
         },
         0},
        {"changed",
         [](CPrstUserBase& made, const std::string& name) {
             made.fromString("name=" + name + "\ndomains=viewers,editors");
         },
         2},
    };
    std::map<std::string, std::map<std::string, int64_t>> used;
    start([&](CPrstSeedFixture& seed) {
        for (const Case& c : cases)
            for (const bool plain : {false, true}) {
                // Read around the inner block, which holds the record's whole life including its
                // commit, so the difference is the number of keys that this one record took.
                const std::map<std::string, int64_t> before = lastKeys(folder.file("db"));
                {
                    // While such a scope exists, memberships are kept as plain rows; a null
                    // pointer gives the run without them for comparison. It is declared before the
                    // record and so is destroyed after it.
                    std::unique_ptr<CPrstDomainMemberships::CBoundRows> scope(
                        plain ? new CPrstDomainMemberships::CBoundRows : nullptr);
                    std::unique_ptr<CPrstUserBase> made(
                        seed.session()->abstractFactory()->create("CPrstTFTPPolicy", seed.context()));
                    const std::string name = std::string(c.name) + (plain ? "-plain" : "-objects");
                    made->fromString("name=" + name + "\ndomains=Observers,viewers");
                    // The interface is cast to its concrete class to reach boundRows. Another
                    // class would give null, and the ASSERT would then leave this lambda.
                    auto* memberships = dynamic_cast<CPrstDomainMemberships*>(
                        &*dynamic_cast<CISecuredObject&>(*made).domainMemberships());
                    ASSERT_NE(memberships, nullptr);
                    // Three rows for two named domains, because Administrators joins Observers and
                    // viewers.
                    EXPECT_EQ(memberships->boundRows(), plain ? 3u : 0u);
                    c.before(*made, name);
                    EXPECT_EQ(memberships->boundRows(), plain ? c.plainAfter : 0u);
                    made->commit(2, 6);
                }
                const std::map<std::string, int64_t> after = lastKeys(folder.file("db"));
                // Stored under names such as read-plain and read-objects, so that the two runs of
                // a case can be compared once the seed is finished.
                for (const char* table : {"hlx_domain_id", "hlx_domain_mships_links"})
                    used[std::string(c.name) + (plain ? "-plain" : "-objects")][table] = after.at(table) - before.at(table);
            }
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name(c.name);
        const std::vector<std::string> plain = membershipRows(folder.file("db"), name + "-plain");
        EXPECT_EQ(plain, membershipRows(folder.file("db"), name + "-objects"));
        EXPECT_EQ(plain.size(), 5u);
        // Equal rows are not enough: turning plain rows into objects must not use up additional
        // keys, so both runs must have moved each generator by the same amount.
        EXPECT_EQ(used[name + "-plain"], used[name + "-objects"]);
    }
    // Observers was replaced by editors before the commit, and the connector reads the record back
    // that way.
    EXPECT_EQ(policy("changed-plain").get("domains", std::string()), "Administrators,editors,viewers");
}
