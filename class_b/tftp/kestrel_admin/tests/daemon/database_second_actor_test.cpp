// The console's database in a running daemon while a second actor works on it: listings and dumps
// while another session deletes, the database folder moved or replaced under running sessions, and a
// database file that can no longer be written.
#include "database_files.h"
#include "oodb_persistence/testing/prst_raw_database.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "test_support/hlx_test.h"
#include "tftp_database/CPrstTFTPPolicy.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <mutex>
#include <pwd.h>
#include <random>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using hlx::test::CRawConsoleClient;
using kestrel_admin::test::acked;
using kestrel_admin::test::brokenPolicies;
using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::CSmallFileSystem;
using kestrel_admin::test::listing;
using kestrel_admin::test::names_t;
using kestrel_admin::test::request;
using kestrel_admin::test::storedPolicies;
using kestrel_admin::test::valueOf;

// Named: the daemon tests are built as one unit.
namespace second_actor {

const int kActorWait = 30000 * hlx::test::kSlowdown;

// Every page of a policy listing: the select's, then select-next's up to the first empty page. The
// first reply that does not end with an ack ends the walk; its end record is kept.
struct CWalk {
    names_t names;
    std::string failure;
};

CWalk walk(CRawConsoleClient& client, const std::vector<std::string>& select, const std::function<void()>& afterPage) {
    CWalk out;
    std::string reply = client.request(request("sp", select), kActorWait);
    for (;;) {
        if (!acked(reply)) {
            const size_t end = reply.rfind("code=");
            out.failure = reply.empty() ? "<no reply>" : end == std::string::npos ? reply : reply.substr(end);
            return out;
        }
        afterPage();
        const names_t page = listing(reply).names();
        if (page.empty())
            return out;
        out.names.insert(out.names.end(), page.begin(), page.end());
        reply = client.request(request("snxp"), kActorWait);
    }
}

// How many names the list holds more than once, and how many of the wanted ones it lacks, with the
// first of each.
std::string missingOrRepeated(const names_t& listed, const names_t& wanted) {
    std::map<std::string, int> seen;
    for (const std::string& name : listed)
        ++seen[name];
    std::vector<std::string> repeated;
    for (const auto& [name, times] : seen)
        if (times > 1)
            repeated.push_back(name);
    std::vector<std::string> missing;
    for (const std::string& name : wanted)
        if (seen.count(name) == 0)
            missing.push_back(name);
    if (repeated.empty() && missing.empty())
        return std::string();
    return std::to_string(repeated.size()) + " repeated (" + (repeated.empty() ? "" : repeated.front()) + "), " +
           std::to_string(missing.size()) + " missing (" + (missing.empty() ? "" : missing.front()) + ")";
}

// The second actor: its own administrator session deletes the victims five at a time, one delete for
// each credit it is given, while the test's session reads.
class CDeleter {
public:
    CDeleter(CAdminDaemon& admin, names_t victims) : m_victims(std::move(victims)) {
        m_ready = admin.session(m_client);
        m_thread = std::thread([this] { _run(); });
    }
    ~CDeleter() { finish(); }

    bool ready() const { return m_ready; }
    void allow(int deletes) { m_credits += deletes; }
    // Stops after the delete under way; the victims deleted so far.
    names_t finish() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return names_t(m_victims.begin(), m_victims.begin() + static_cast<long>(m_deleted));
    }
    std::string failure() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_failure;
    }

private:
    void _run() {
        while (m_ready && !m_stop && m_deleted + 5 <= m_victims.size()) {
            if (m_credits <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            --m_credits;
            std::string names;
            for (size_t i = m_deleted; i < m_deleted + 5; ++i)
                names += std::string(names.empty() ? "" : ",") + "'" + m_victims[i] + "'";
            const std::string reply = m_client.request(request("dp", {"where=T.NAME IN (" + names + ")"}), kActorWait);
            if (reply != "count=5\ncode=ack\n\n") {
                std::lock_guard<std::mutex> lock(m_lock);
                m_failure = reply.empty() ? "<no reply>" : reply;
                return;
            }
            m_deleted += 5;
        }
    }

    CRawConsoleClient m_client;
    names_t m_victims;
    bool m_ready = false;
    std::atomic<int> m_credits{0};
    std::atomic<size_t> m_deleted{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::string m_failure;
    std::thread m_thread;
};

} // namespace second_actor

using namespace second_actor;

// 1500 policies, half of which a second session deletes five at a time meanwhile: every page of five
// listings by key, five by name (the row pager) and five dumps ends with an ack. Each listing by key
// and each dump holds every policy that nobody deleted exactly once, and the last dump replays into a
// fresh database.
TEST(DatabaseSecondActor, ListingsAndDumpsGoOnWhileAnotherSessionDeletes) {
    CAdminDaemon admin;
    names_t kept;
    names_t victims;
    admin.seed([&](CPrstSeedFixture& seed) {
        // One transaction, rather than a wait for the disk per policy.
        CPrstTFTPPolicy& policies = requiredPrototype<CPrstTFTPPolicy>(seed.session(), HLX_STATIC_SITE("seed"));
        policies._setAccess(0, 0);
        char name[16];
        for (int i = 0; i < 750; ++i) {
            std::snprintf(name, sizeof name, "keep%04d", i);
            seed.policy(kept.emplace_back(name), "Observers");
            std::snprintf(name, sizeof name, "gone%04d", i);
            seed.policy(victims.emplace_back(name), "Observers");
        }
        policies._setWriteAccess();
    });
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient lister;
    ASSERT_TRUE(admin.session(lister)) << admin.daemon.log();
    std::shuffle(victims.begin(), victims.end(), std::mt19937(70));
    CDeleter deleter(admin, victims);
    ASSERT_TRUE(deleter.ready()) << admin.daemon.log();

    // A delete for every third page read and a few for each dump: the deletes last the whole run.
    int pages = 0;
    const auto paced = [&] {
        if (++pages % 3 == 0)
            deleter.allow(1);
    };
    std::string lastDump;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const CWalk byKey = walk(lister, {"count=50"}, paced);
        EXPECT_EQ(byKey.failure, "");
        EXPECT_EQ(missingOrRepeated(byKey.names, kept), "");
        const CWalk byName = walk(lister, {"count=50", "sort_property=name"}, paced);
        EXPECT_EQ(byName.failure, "");
        deleter.allow(8);
        lastDump = lister.request(request("dump"), kActorWait);
        EXPECT_TRUE(acked(lastDump)) << lastDump.substr(lastDump.size() > 400 ? lastDump.size() - 400 : 0);
        EXPECT_EQ(missingOrRepeated(listing(lastDump).names(), kept), "");
    }
    const names_t deleted = deleter.finish();
    EXPECT_EQ(deleter.failure(), "");
    // The deletes went on while the reads did, and were not done before the last of them.
    EXPECT_GT(deleted.size(), 100u);
    EXPECT_LT(deleted.size(), victims.size());
    EXPECT_EQ(admin.daemon.log().find("[error]"), std::string::npos) << admin.daemon.log();
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();

    std::set<std::string> left(kept.begin(), kept.end());
    left.insert(victims.begin() + static_cast<long>(deleted.size()), victims.end());
    EXPECT_EQ(storedPolicies(admin.databaseFile()), left);
    EXPECT_EQ(brokenPolicies(admin.databaseFile()), "0");

    CAdminDaemon target;
    ASSERT_TRUE(target.start()) << target.daemon.log();
    const size_t end = lastDump.rfind("code=ack\n");
    ASSERT_NE(end, std::string::npos);
    hlx::test::CTempDir folder;
    std::ofstream(folder.file("replay.txt")) << lastDump.substr(0, end);
    const ploverctl::test::CRun replayed = target.ctl({"-p=", "--noheader", "--file", folder.file("replay.txt")});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out.find("code=nak"), std::string::npos);
    EXPECT_EQ(target.stop(), 0) << target.daemon.log();
    const names_t dumped = listing(lastDump).names();
    EXPECT_EQ(storedPolicies(target.databaseFile()), std::set<std::string>(dumped.begin(), dumped.end()));
    EXPECT_EQ(brokenPolicies(target.databaseFile()), "0");
}

namespace second_actor {

// A daemon whose database lives in the folder "db" of its own, which a test can move away, replace
// and put back, with the spec files that belong beside the file.
class MovedDatabase : public ::testing::Test {
protected:
    MovedDatabase() : admin("rconsole.listen_on=127.0.0.1\n" + dbPathLine()) { _makeFolder(folder()); }

    std::string dbPathLine() const { return "system.db.path=" + temp.path() + "/db\n"; }
    std::string folder() const { return temp.path() + "/db"; }
    std::string file() const { return folder() + "/kestrel.db"; }
    std::string movedNak() const {
        return "code=nak\nmessage=Cannot use the database '" + file() +
               "'. (The database file was moved or removed while the service ran.)\n\n";
    }

    // A copy of the database folder as a backup restores it: the file, its spec files.
    void restoreCopyOver() {
        namespace fs = std::filesystem;
        const std::string copy = folder() + ".copy";
        _makeFolder(copy);
        prst_test::RawDatabase(file()).execute("VACUUM INTO '" + copy + "/kestrel.db'");
        fs::rename(folder(), folder() + ".old");
        fs::rename(copy, folder());
    }

    std::string insert(CRawConsoleClient& client, const std::string& name) {
        return client.request(request("ip", {"name=" + name}), kActorWait);
    }
    // The policies a new session lists.
    names_t listed() {
        CRawConsoleClient reader;
        EXPECT_TRUE(admin.session(reader)) << admin.daemon.log();
        return listing(reader.request(request("sp"), kActorWait)).names();
    }

    hlx::test::CTempDir temp;
    CAdminDaemon admin;

private:
    void _makeFolder(const std::string& path) {
        std::filesystem::create_directory(path);
        for (const char* spec : {"sql_statements.spec", "sql_table_groups.spec"})
            std::filesystem::copy_file(admin.daemon.folder().file(spec), path + "/" + spec);
    }
};

} // namespace second_actor

// The folder replaced by a restored copy while a session has the old file open: that session's write
// naks and stores nothing in either file, its next command works on the copy, and a restart shows
// every row a write acknowledged.
TEST_F(MovedDatabase, ASessionOnAReplacedFileNaksItsWriteAndThenUsesTheNewFile) {
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient old;
    ASSERT_TRUE(admin.session(old)) << admin.daemon.log();
    ASSERT_TRUE(acked(insert(old, "before")));
    restoreCopyOver();

    EXPECT_EQ(insert(old, "refused"), movedNak());
    // The log is written behind the answer.
    EXPECT_TRUE(admin.daemon.waitForLog("was moved or removed", std::chrono::milliseconds(kActorWait))) << admin.daemon.log();
    EXPECT_NE(kestrel_admin::test::lineWith(admin.daemon.log(), "[error]").find("was moved or removed"),
              std::string::npos)
        << admin.daemon.log();
    EXPECT_TRUE(acked(insert(old, "after")));
    CRawConsoleClient fresh;
    ASSERT_TRUE(admin.session(fresh)) << admin.daemon.log();
    EXPECT_TRUE(acked(insert(fresh, "fresh")));
    EXPECT_EQ(old.request(request("cp"), kActorWait), "count=3\ncode=ack\n\n");
    EXPECT_TRUE(admin.downloads());
    ASSERT_TRUE(admin.restart()) << admin.daemon.log();
    EXPECT_EQ(listed(), (names_t{"before", "after", "fresh"}));
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
    EXPECT_EQ(storedPolicies(file()), (std::set<std::string>{"before", "after", "fresh"}));
    EXPECT_EQ(storedPolicies(folder() + ".old/kestrel.db"), std::set<std::string>{"before"});
}

// The folder removed while a session has its file open: the session's write naks, its database
// commands then fail to start their task while the folder is missing, and work again once it is
// back; no acknowledged row is lost.
TEST_F(MovedDatabase, ASessionOnARemovedFileNaksUntilTheFolderIsBack) {
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient old;
    ASSERT_TRUE(admin.session(old)) << admin.daemon.log();
    ASSERT_TRUE(acked(insert(old, "before")));
    std::filesystem::rename(folder(), folder() + ".gone");

    EXPECT_EQ(insert(old, "refused"), movedNak());
    const std::string missing = old.request(request("cp"), kActorWait);
    EXPECT_NE(missing.find("\ncode=nak\nmessage=Failed to start the proxy task. (Task failed to run.)\n\n"),
              std::string::npos)
        << missing;
    EXPECT_EQ(valueOf(missing, "cause"),
              "Cannot open the database '" + file() + "': No such file or directory (No such file or directory)");
    EXPECT_TRUE(admin.downloads());
    std::filesystem::rename(folder() + ".gone", folder());
    EXPECT_EQ(old.request(request("cp"), kActorWait), "count=1\ncode=ack\n\n");
    EXPECT_TRUE(acked(insert(old, "after")));
    ASSERT_TRUE(admin.restart()) << admin.daemon.log();
    EXPECT_EQ(listed(), (names_t{"before", "after"}));
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
    EXPECT_EQ(storedPolicies(file()), (std::set<std::string>{"before", "after"}));
}

namespace second_actor {

// The database folder "db" of a daemon that runs as the account nobody, which owns the folder: a
// daemon running as root could write even a file without write permission.
class CUnprivilegedDatabase {
public:
    CUnprivilegedDatabase() {
        const passwd* nobody = ::getpwnam("nobody");
        m_usable = ::geteuid() == 0 && nobody != nullptr;
        if (!m_usable)
            return;
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
    }
    bool usable() const { return m_usable; }
    std::string settings(const std::string& folder) const {
        return "rconsole.listen_on=127.0.0.1\nsystem.priv.uid=" + std::to_string(m_uid) +
               "\nsystem.priv.gid=" + std::to_string(m_gid) + "\nsystem.db.path=" + folder + "\n";
    }
    // The daemon's folder (the storage folder), its log and the database folder the account's own, with
    // the spec files.
    void prepare(CAdminDaemon& admin, const std::string& folder) const {
        ::chmod(admin.daemon.folder().path().c_str(), 0755);
        EXPECT_EQ(::chown(admin.daemon.folder().path().c_str(), m_uid, m_gid), 0);
        admin.daemon.folder().write("kestreld.log", "");
        EXPECT_EQ(::chown(admin.daemon.logPath().c_str(), m_uid, m_gid), 0);
        std::filesystem::create_directories(folder);
        for (const char* spec : {"sql_statements.spec", "sql_table_groups.spec"}) {
            std::filesystem::copy_file(admin.daemon.folder().file(spec), folder + "/" + spec);
            EXPECT_EQ(::chown((folder + "/" + spec).c_str(), m_uid, m_gid), 0);
        }
        EXPECT_EQ(::chown(folder.c_str(), m_uid, m_gid), 0);
        EXPECT_EQ(::chmod(folder.c_str(), 0700), 0);
    }

private:
    bool m_usable = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// A database that can no longer be written, and what each check of it expects.
struct CUnwritable {
    const char* name;
    // What makes the file unwritable; called once a session has the file open, and again after each
    // restart.
    std::function<void()> block;
    const char* reason;
};

// A new session on the unwritable database counts, lists and dumps its records; its insert naks
// with the database's own reason; TFTP still serves.
void expectReadsOnly(CAdminDaemon& admin, const CUnwritable& unwritable) {
    CRawConsoleClient session;
    ASSERT_TRUE(admin.session(session)) << admin.daemon.log();
    EXPECT_EQ(session.request(request("cp"), kActorWait), "count=2\ncode=ack\n\n");
    EXPECT_EQ(listing(session.request(request("sp"), kActorWait)).names(), (names_t{"first", "second"}));
    const std::string dump = session.request(request("dump"), kActorWait);
    EXPECT_TRUE(acked(dump)) << dump;
    EXPECT_EQ(listing(dump).names(), (names_t{"first", "second"}));
    const std::string refused = session.request(request("ip", {"name=third"}), kActorWait);
    EXPECT_EQ(refused.rfind("code=nak\n", 0), 0u) << refused;
    EXPECT_NE(refused.find(unwritable.reason), std::string::npos) << refused;
    EXPECT_TRUE(admin.downloads());
}

} // namespace second_actor

// A database file made read-only under the running daemon, or its file system filled: new sessions
// start, and read; writes nak with the database's reason; the same after a restart, and the file holds
// what it held.
TEST(DatabaseSecondActor, AReadOnlyOrFullDatabaseStillReads) {
    const CUnprivilegedDatabase account;
    if (!account.usable())
        GTEST_SKIP() << "needs root and the account nobody";
    for (const char* kind : {"read-only", "full"}) {
        SCOPED_TRACE(kind);
        const std::string full = kind;
        hlx::test::CTempDir place;
        ::chmod(place.path().c_str(), 0755);
        const std::string folder = place.path() + "/db";
        CSmallFileSystem disk(folder);
        if (full == "full" && !disk.mounted()) {
            std::cout << "[ SKIPPED  ] a full file system: mounting a tmpfs is not allowed here\n";
            continue;
        }
        CAdminDaemon admin(account.settings(folder));
        account.prepare(admin, folder);
        const std::string file = folder + "/kestrel.db";
        const CUnwritable unwritable =
            full == "full"
                ? CUnwritable{kind, [&] { disk.fill(); }, "database or disk is full"}
                : CUnwritable{kind, [&] { ::chmod(file.c_str(), 0400); }, "attempt to write a readonly database"};
        ASSERT_TRUE(admin.start()) << admin.daemon.log();
        CRawConsoleClient writer;
        ASSERT_TRUE(admin.session(writer)) << admin.daemon.log();
        ASSERT_TRUE(acked(writer.request(request("ip", {"name=first"}), kActorWait)));
        ASSERT_TRUE(acked(writer.request(request("ip", {"name=second"}), kActorWait)));
        const std::string rows = kestrel_admin::test::everyRow(file);
        unwritable.block();
        expectReadsOnly(admin, unwritable);

        ASSERT_TRUE(admin.restart()) << admin.daemon.log() << admin.daemon.err();
        // A file system that the stop gave some room again is filled anew once a session has the file.
        CRawConsoleClient opener;
        ASSERT_TRUE(admin.session(opener)) << admin.daemon.log();
        EXPECT_EQ(opener.request(request("cp"), kActorWait), "count=2\ncode=ack\n\n");
        unwritable.block();
        expectReadsOnly(admin, unwritable);
        EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
        EXPECT_EQ(kestrel_admin::test::everyRow(file), rows);
    }
}

// A count reads in a snapshot: a writer that holds the database's write lock does not make it wait.
TEST(DatabaseSecondActor, ACountDoesNotWaitBehindAWriter) {
    CAdminDaemon admin;
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    CRawConsoleClient session;
    ASSERT_TRUE(admin.session(session)) << admin.daemon.log();
    ASSERT_TRUE(acked(session.request(request("ip", {"name=counted"}), kActorWait)));
    prst_test::RawDatabase writer(admin.databaseFile());
    writer.execute("BEGIN IMMEDIATE; INSERT INTO tftp_policy (PK, NAME) VALUES (2000000000, 'uncommitted')");
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(session.request(request("cp"), kActorWait), "count=1\ncode=ack\n\n");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    writer.execute("ROLLBACK");
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
}
