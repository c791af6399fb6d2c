// The README's backing up and restoring of the console's database, its commands run as written beside
// a running daemon: the live copy (VACUUM INTO) ends whole under writers that never pause; the live
// restore (sqlite3's .restore) is one transaction under SQLite's locks, under writers and sessions
// that hold a listing, a snapshot or an object across it; a copy of another page size or schema
// version changes nothing; and a restore with the service stopped. Each reads the file back with
// libsqlite3 after a clean stop and after a kill and a start.
#include "database_files.h"
#include "oodb_persistence/testing/prst_raw_database.h"
#include "test_support/hlx_test.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

// Named, and the tests within it: the daemon tests are built as one unit.
namespace backup_test {

using hlx::test::CRawConsoleClient;
using kestrel_admin::test::acked;
using kestrel_admin::test::brokenPolicies;
using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::CCommandRun;
using kestrel_admin::test::counted;
using kestrel_admin::test::CWriters;
using kestrel_admin::test::kReadmeLiveCopy;
using kestrel_admin::test::kReadmeLiveRestore;
using kestrel_admin::test::kReadmeStoppedRestore;
using kestrel_admin::test::listing;
using kestrel_admin::test::problems;
using kestrel_admin::test::request;
using kestrel_admin::test::runReadme;
using kestrel_admin::test::storedPolicies;
using kestrel_admin::test::valueOf;

using namespace std::chrono_literals;

const int kCopyWait = 30000 * hlx::test::kSlowdown;
constexpr int kCopySeeded = 300;
// What the shell's .restore says when it gets no turn to write within its time-out.
const std::string kRestoreBusy = "Error: source database is busy\n";

// How a test ends the daemon before it reads the file back.
enum class CEnd { stop, kill };
std::string endName(CEnd end) {
    return end == CEnd::stop ? "stop" : "kill";
}
void PrintTo(CEnd end, std::ostream* os) {
    *os << endName(end);
}

// The policies' names and descriptions in the file, as libsqlite3 reads them.
std::map<std::string, std::string> policyDescriptions(const std::string& file) {
    std::map<std::string, std::string> found;
    for (const auto& row : prst_test::RawDatabase(file).rows("SELECT NAME, DESCRIPTION FROM tftp_policy"))
        found[row.at(0)] = row.at(1);
    return found;
}

// The names of one set that the other lacks.
std::set<std::string> namesWithout(const std::set<std::string>& names, const std::set<std::string>& other) {
    std::set<std::string> left;
    std::set_difference(names.begin(), names.end(), other.begin(), other.end(), std::inserter(left, left.end()));
    return left;
}

std::string nameList(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text.empty() ? "<none>" : text;
}

// A daemon on 300 policies named seed-1 to seed-300, its database kestrel.db in the daemon's folder,
// beside which the README's commands put their copies.
class BackedUpDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        // A session whose daemon was killed fails the test's next write instead of ending the program.
        ::signal(SIGPIPE, SIG_IGN);
        admin.seed([](CPrstSeedFixture& seed) {
            for (int i = 1; i <= kCopySeeded; ++i)
                seed.policy("seed-" + std::to_string(i), "All devices");
        });
        ASSERT_TRUE(admin.start()) << admin.daemon.log();
    }

    std::string file() const { return admin.databaseFile(); }
    std::string folder() const { return admin.daemon.folder().path(); }
    std::string copyOf(const std::string& name) const { return folder() + "/" + name; }

    // The README's commands, the copy the folder's file of the name.
    CCommandRun liveCopy(const std::string& copy) { return runReadme(kReadmeLiveCopy, folder(), copy); }
    CCommandRun liveRestore(const std::string& copy) { return runReadme(kReadmeLiveRestore, folder(), copy); }
    // The live restore under sessions that write without pause, run again as the README says while it
    // gets no turn within its time-out ("source database is busy", nothing changed): four runs at most.
    CCommandRun liveRestoreUnderWriters(const std::string& copy) {
        CCommandRun run = liveRestore(copy);
        for (int again = 1; again <= 3 && run.status == 1 && run.output == kRestoreBusy; ++again)
            run = liveRestore(copy);
        return run;
    }

    // The daemon stopped, or killed and started again, a session's count there, and stopped: whether
    // the start came and the count was the one given (any when negative).
    void end(CEnd how, int count = -1) {
        if (how == CEnd::kill) {
            kestrel_admin::test::killAndStart(admin);
            CRawConsoleClient after;
            ASSERT_TRUE(admin.session(after)) << problems(admin.daemon.log());
            const std::string reply = after.request(request("cp"), kCopyWait);
            if (count >= 0)
                EXPECT_EQ(reply, counted(count));
            else
                EXPECT_TRUE(acked(reply)) << reply;
        }
        EXPECT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
        prst_test::RawDatabase raw(file());
        EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(brokenPolicies(file()), "0");
    }

    CAdminDaemon admin;
};

// The same tests ended by a clean stop and by a kill and a start.
class LiveRestore : public BackedUpDatabase, public ::testing::WithParamInterface<CEnd> {};

} // namespace backup_test

using namespace backup_test;

// The README's live copy, made again and again while 24 sessions insert policies of 32 KiB without
// pause, until the file has grown past 50 MB and three copies were made of it there, and three more
// while another program also commits an update of one policy without pause, so that the file changes
// between any two steps a copy could take (SQLite's online backup starts again at each, and never
// ends): each ends with 0 within 30 s (the release build's took under half a second at 60 MB on two
// cores), is whole, and holds every policy that was acknowledged before it began. A kill of the
// daemon under the writers and a start keep every acknowledged policy; the last copy restored with
// the service stopped, the README's way, is what the next start reads.
TEST_F(BackedUpDatabase, TheLiveCopyEndsWholeUnderWritersThatNeverPause) {
    constexpr uintmax_t kGrown = 50'000'000;
    CWriters writers(admin, "w", 24, 32 * 1024);
    ASSERT_TRUE(writers.waitForMore(24)) << writers.failures();
    const auto size = [&] {
        std::error_code none;
        return std::filesystem::file_size(file(), none) + std::filesystem::file_size(file() + "-wal", none);
    };
    int copies = 0;
    std::chrono::milliseconds longest{0};
    std::string last;
    // A copy made and checked; whether it ended.
    const auto copyOnce = [&] {
        last = "copy-" + std::to_string(++copies) + ".db";
        const auto began = CWriters::clock::now();
        const CCommandRun copy = liveCopy(last);
        EXPECT_EQ(copy.status, 0) << last << ": " << copy.output;
        if (copy.status != 0)
            return false;
        EXPECT_LT(copy.took, std::chrono::milliseconds(kCopyWait)) << last;
        longest = std::max(longest, copy.took);
        prst_test::RawDatabase raw(copyOf(last));
        EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok") << last;
        const std::set<std::string> missing = namesWithout(writers.ackedBefore(began), storedPolicies(copyOf(last)));
        EXPECT_TRUE(missing.empty()) << last << " lacks " << nameList(missing);
        return true;
    };
    int pastGrown = 0;
    while (pastGrown < 3 && copies < 200) {
        const bool grown = size() > kGrown;
        ASSERT_TRUE(copyOnce());
        pastGrown += grown ? 1 : 0;
        if (!grown)
            std::filesystem::remove(copyOf(last));
    }
    EXPECT_EQ(pastGrown, 3) << "the file never grew past 50 MB";
    {
        std::atomic<bool> done{false};
        std::atomic<int> commits{0};
        std::thread outside([&] {
            prst_test::RawDatabase raw(file());
            raw.execute("PRAGMA synchronous = FULL");
            for (int n = 1; !done; ++n) {
                raw.execute("UPDATE tftp_policy SET DESCRIPTION = 'outside-" + std::to_string(n) +
                            "' WHERE NAME = 'seed-1'");
                ++commits;
            }
        });
        EXPECT_TRUE(hlx::test::waitUntil([&] { return commits >= 100; }, kCopyWait));
        for (int copy = 1; copy <= 3 && copyOnce(); ++copy)
            std::filesystem::remove(copyOf(last));
        done = true;
        outside.join();
        EXPECT_GT(commits, 100);
    }
    ASSERT_TRUE(copyOnce());
    const CCommandRun over = liveCopy(last);
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.output.find("output file already exists"), std::string::npos) << over.output;
    std::printf("[ copies   ] %d copies, the longest %lld ms, the file %ju bytes with %zu policies inserted\n", copies,
                static_cast<long long>(longest.count()), size(), writers.acks().size());

    writers.expectTheEnd();
    kestrel_admin::test::killDaemon(admin);
    writers.stop();
    EXPECT_EQ(writers.failures(), "");
    std::set<std::string> acknowledged;
    for (const CWriters::CAck& ack : writers.acks())
        acknowledged.insert(ack.name);
    admin.daemon.folder().write("kestreld.log", "");
    ASSERT_TRUE(admin.start()) << problems(admin.daemon.log());
    EXPECT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
    EXPECT_EQ(prst_test::RawDatabase(file()).value("PRAGMA integrity_check"), "ok");
    const std::set<std::string> lost = namesWithout(acknowledged, storedPolicies(file()));
    EXPECT_TRUE(lost.empty()) << "lost " << nameList(lost);

    const std::set<std::string> copied = storedPolicies(copyOf(last));
    const CCommandRun restored = runReadme(kReadmeStoppedRestore, folder(), last);
    ASSERT_EQ(restored.status, 0) << restored.output;
    EXPECT_FALSE(std::filesystem::exists(file() + "-wal"));
    EXPECT_EQ(std::filesystem::status(file()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(admin.start()) << problems(admin.daemon.log());
    end(CEnd::kill, static_cast<int>(copied.size()));
    EXPECT_EQ(storedPolicies(file()), copied);
}

// Four sessions insert without pause, and one more stays open over three restores of a copy taken
// before they began: each restore ends with 0; afterwards the old session counts the restored file
// with what came after, and a policy that it inserts then is stored. After the end, the file holds
// every policy of the copy, every policy whose insert was sent after the last restore ended, and no
// policy acknowledged before it began that the copy lacks. No key was given out twice.
TEST_P(LiveRestore, ThreeRestoresUnderWritersKeepWhatCameAfterTheLast) {
    ASSERT_EQ(liveCopy("copy.db").status, 0);
    CRawConsoleClient old;
    ASSERT_TRUE(admin.session(old)) << admin.daemon.log();
    ASSERT_EQ(old.request(request("cp"), kCopyWait), counted(kCopySeeded));
    CWriters writers(admin, "w", 4);
    CWriters::clock::time_point began;
    CWriters::clock::time_point ended;
    for (int restore = 1; restore <= 3; ++restore) {
        SCOPED_TRACE("restore " + std::to_string(restore));
        ASSERT_TRUE(writers.waitForMore(20)) << writers.failures();
        began = CWriters::clock::now();
        const CCommandRun run = liveRestoreUnderWriters("copy.db");
        ended = CWriters::clock::now();
        ASSERT_EQ(run.status, 0) << run.output;
    }
    ASSERT_TRUE(writers.waitForMore(20)) << writers.failures();
    EXPECT_EQ(std::filesystem::status(file()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string count = old.request(request("cp"), kCopyWait);
    EXPECT_GE(std::stoi(valueOf(count, "count")), kCopySeeded) << count;
    EXPECT_TRUE(acked(old.request(request("ip", {"name=old-after"}), kCopyWait)));
    writers.stop();
    EXPECT_EQ(writers.failures(), "");
    end(GetParam());

    const std::set<std::string> stored = storedPolicies(file());
    const std::set<std::string> copied = storedPolicies(copyOf("copy.db"));
    std::set<std::string> wanted = writers.sentAfter(ended);
    wanted.insert(copied.begin(), copied.end());
    wanted.insert("old-after");
    const std::set<std::string> lost = namesWithout(wanted, stored);
    EXPECT_TRUE(lost.empty()) << "lost " << nameList(lost);
    std::set<std::string> kept;
    for (const std::string& name : namesWithout(writers.ackedBefore(began), copied))
        if (stored.count(name) != 0)
            kept.insert(name);
    EXPECT_TRUE(kept.empty()) << "kept from before the last restore: " << nameList(kept);
    std::set<std::string> oids;
    for (const CWriters::CAck& ack : writers.acks())
        EXPECT_TRUE(oids.insert(ack.oid).second) << "oid " << ack.oid << " given twice";
}

INSTANTIATE_TEST_SUITE_P(Ends, LiveRestore, ::testing::Values(CEnd::stop, CEnd::kill),
                         [](const auto& info) { return endName(info.param); });

// What sessions and other programs hold across a restore, under two writers. A listing's first page,
// a read of one policy, another program's read snapshot and another program's write transaction are
// open when the restore is asked for: the restore waits for the write transaction (and so replaces
// what it wrote) but not for the snapshot, which reads the file as it was until it ends and then the
// restored file; the listing's next pages go on after its last key in the restored file; the policy
// read before the restore and updated after it keeps its restored description. A bulk update asked
// for at once with a second restore is stored whole before it or whole after it. The keys given out
// after a restore follow every key given out before it.
TEST_P(LiveRestore, WhatSessionsHoldAcrossARestoreIsReadOrWrittenWholeBesideIt) {
    CRawConsoleClient session;
    ASSERT_TRUE(admin.session(session)) << admin.daemon.log();
    const auto describe = [&](const std::string& name, const std::string& description) {
        return session.request(request("up", {"where=T.NAME = '" + name + "'", "description=" + description}),
                               kCopyWait);
    };
    ASSERT_EQ(describe("seed-5", "copied"), counted(1));
    ASSERT_EQ(liveCopy("copy.db").status, 0);
    ASSERT_EQ(describe("seed-5", "changed"), counted(1));
    for (int i = 1; i <= 50; ++i)
        ASSERT_TRUE(acked(session.request(request("ip", {"name=late-" + std::to_string(i)}), kCopyWait)));
    CWriters writers(admin, "w", 2);
    ASSERT_TRUE(writers.waitForMore(10)) << writers.failures();

    CRawConsoleClient lister;
    ASSERT_TRUE(admin.session(lister)) << admin.daemon.log();
    const kestrel_admin::test::names_t first = listing(lister.request(request("sp", {"count=100"}), kCopyWait)).names();
    ASSERT_EQ(first.size(), 100u);
    EXPECT_EQ(first.back(), "seed-100");
    CRawConsoleClient reader;
    ASSERT_TRUE(admin.session(reader)) << admin.daemon.log();
    ASSERT_EQ(valueOf(reader.request(request("sp", {"where=T.NAME = 'seed-5'"}), kCopyWait), "description"), "changed");
    prst_test::RawDatabase snapshot(file());
    snapshot.execute("BEGIN");
    const std::string before = snapshot.value("SELECT count(*) FROM tftp_policy");
    prst_test::RawDatabase holder(file());
    holder.execute("BEGIN IMMEDIATE; UPDATE tftp_policy SET DESCRIPTION = 'held' WHERE NAME = 'seed-6'");

    auto restoring = std::async(std::launch::async, [&] { return liveRestoreUnderWriters("copy.db"); });
    EXPECT_EQ(restoring.wait_for(1s), std::future_status::timeout) << "the restore did not wait for the writer";
    holder.execute("COMMIT");
    const CCommandRun restored = restoring.get();
    const auto ended = CWriters::clock::now();
    ASSERT_EQ(restored.status, 0) << restored.output;
    EXPECT_EQ(snapshot.value("SELECT count(*) FROM tftp_policy"), before);
    snapshot.execute("COMMIT");
    EXPECT_LT(std::stoi(snapshot.value("SELECT count(*) FROM tftp_policy")), std::stoi(before));

    std::vector<std::string> rest;
    for (;;) {
        const kestrel_admin::test::names_t page = listing(lister.request(request("snxp"), kCopyWait)).names();
        if (page.empty())
            break;
        rest.insert(rest.end(), page.begin(), page.end());
    }
    std::vector<std::string> seeds;
    for (const std::string& name : rest) {
        EXPECT_NE(name.rfind("late-", 0), 0u) << name << " of the replaced file was listed";
        if (name.rfind("seed-", 0) == 0)
            seeds.push_back(name);
    }
    ASSERT_EQ(seeds.size(), 200u);
    EXPECT_EQ(seeds.front(), "seed-101");
    EXPECT_EQ(seeds.back(), "seed-300");

    CRawConsoleClient bulk;
    ASSERT_TRUE(admin.session(bulk)) << admin.daemon.log();
    auto updating = std::async(std::launch::async, [&] {
        return bulk.request(
            request("up", {"where=T.NAME LIKE 'seed-%' AND T.NAME NOT IN ('seed-5', 'seed-6')", "description=bulk"}),
            kCopyWait);
    });
    const CCommandRun again = liveRestoreUnderWriters("copy.db");
    const auto endedAgain = CWriters::clock::now();
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(updating.get(), counted(kCopySeeded - 2));
    EXPECT_EQ(reader.request(request("up", {"where=T.NAME = 'seed-5'", "enabled=true"}), kCopyWait), counted(1));
    ASSERT_TRUE(writers.waitForMore(10)) << writers.failures();
    writers.stop();
    EXPECT_EQ(writers.failures(), "");
    end(GetParam());

    const std::map<std::string, std::string> stored = policyDescriptions(file());
    EXPECT_EQ(stored.at("seed-5"), "copied");
    EXPECT_EQ(stored.at("seed-6"), "");
    EXPECT_EQ(prst_test::RawDatabase(file()).value("SELECT ENABLED FROM tftp_policy WHERE NAME = 'seed-5'"), "1");
    std::set<std::string> seedDescriptions;
    for (const auto& [name, description] : stored)
        if (name.rfind("seed-", 0) == 0 && name != "seed-5" && name != "seed-6")
            seedDescriptions.insert(description);
    EXPECT_TRUE(seedDescriptions == std::set<std::string>{""} || seedDescriptions == std::set<std::string>{"bulk"})
        << nameList(seedDescriptions);
    for (const auto& [name, description] : stored)
        EXPECT_NE(name.rfind("late-", 0), 0u) << name;
    const std::set<std::string> lost = namesWithout(writers.sentAfter(endedAgain), storedPolicies(file()));
    EXPECT_TRUE(lost.empty()) << "lost " << nameList(lost);
    int64_t highestBefore = 0;
    int64_t lowestAfter = INT64_MAX;
    for (const CWriters::CAck& ack : writers.acks()) {
        if (ack.acked < ended)
            highestBefore = std::max<int64_t>(highestBefore, std::stoll(ack.oid));
        if (ack.sent > ended)
            lowestAfter = std::min<int64_t>(lowestAfter, std::stoll(ack.oid));
    }
    EXPECT_GT(lowestAfter, highestBefore);
}

// A copy of another page size is refused by SQLite and changes nothing: the writers go on. A copy of
// another schema version is written by SQLite, and then every command naks with the reason and writes
// nothing: the file is the copy to the byte of every row. A copy of this version restored after it
// makes the sessions work again.
TEST_P(LiveRestore, ACopyOfAnotherPageSizeOrSchemaVersionChangesNothing) {
    ASSERT_EQ(liveCopy("copy.db").status, 0);
    ASSERT_EQ(liveCopy("pages.db").status, 0);
    prst_test::RawDatabase(copyOf("pages.db")).execute("PRAGMA page_size = 8192; VACUUM");
    ASSERT_EQ(prst_test::RawDatabase(copyOf("pages.db")).value("PRAGMA page_size"), "8192");
    ASSERT_EQ(liveCopy("version.db").status, 0);
    prst_test::RawDatabase(copyOf("version.db")).execute("UPDATE SCHEMA_VERSION SET NUMBER = 22");

    CWriters writers(admin, "w", 2);
    ASSERT_TRUE(writers.waitForMore(10)) << writers.failures();
    const CCommandRun pages = liveRestoreUnderWriters("pages.db");
    EXPECT_EQ(pages.status, 1);
    EXPECT_EQ(pages.output, "Error: attempt to write a readonly database\n");
    ASSERT_TRUE(writers.waitForMore(10)) << writers.failures();
    const std::set<std::string> written = writers.ackedBefore(CWriters::clock::now());
    EXPECT_TRUE(namesWithout(written, storedPolicies(file())).empty());

    CRawConsoleClient session;
    ASSERT_TRUE(admin.session(session)) << admin.daemon.log();
    ASSERT_TRUE(acked(session.request(request("cp"), kCopyWait)));
    const CCommandRun version = liveRestoreUnderWriters("version.db");
    ASSERT_EQ(version.status, 0) << version.output;
    const std::string refusal = "The database '" + file() +
                                "' has schema version 22, but version 23 was asked for. (The schema versions differ.)";
    writers.stop();
    // A writer whose insert came after the restore naked it with the reason.
    if (const std::string failures = writers.failures(); !failures.empty()) {
        EXPECT_NE(failures.find(refusal), std::string::npos) << failures;
    }
    // A session that had the file open naks its commands; a new one fails to open it.
    CRawConsoleClient fresh;
    ASSERT_TRUE(admin.session(fresh)) << admin.daemon.log();
    for (CRawConsoleClient* client : {&session, &fresh})
        for (const std::string& asked : {request("cp"), request("ip", {"name=refused"})}) {
            const std::string reply = client->request(asked, kCopyWait);
            EXPECT_NE(reply.find("code=nak\n"), std::string::npos) << reply;
            EXPECT_NE(reply.find(refusal), std::string::npos) << reply;
        }
    EXPECT_EQ(kestrel_admin::test::everyRow(file()), kestrel_admin::test::everyRow(copyOf("version.db")));
    EXPECT_NE(admin.daemon.log().find(refusal), std::string::npos) << problems(admin.daemon.log());

    const CCommandRun good = liveRestore("copy.db");
    ASSERT_EQ(good.status, 0) << good.output;
    EXPECT_TRUE(acked(session.request(request("ip", {"name=again"}), kCopyWait)));
    end(GetParam(), kCopySeeded + 1);
    std::set<std::string> expected = storedPolicies(copyOf("copy.db"));
    expected.insert("again");
    EXPECT_EQ(storedPolicies(file()), expected);
}

// The README's live restore asked for while another program holds the write lock past the restore's
// time-out fails with the shell's text and changes nothing.
TEST_F(BackedUpDatabase, ARestoreHeldUpPastItsTimeOutFailsAndChangesNothing) {
    ASSERT_EQ(liveCopy("copy.db").status, 0);
    CRawConsoleClient session;
    ASSERT_TRUE(admin.session(session)) << admin.daemon.log();
    ASSERT_TRUE(acked(session.request(request("ip", {"name=late"}), kCopyWait)));
    prst_test::RawDatabase holder(file());
    holder.execute("BEGIN IMMEDIATE");
    const CCommandRun restore = liveRestore("copy.db");
    holder.execute("ROLLBACK");
    EXPECT_EQ(restore.status, 1);
    EXPECT_EQ(restore.output, kRestoreBusy);
    EXPECT_GE(restore.took, 10s);
    EXPECT_EQ(session.request(request("cp"), kCopyWait), counted(kCopySeeded + 1));
    end(CEnd::stop);
    EXPECT_EQ(storedPolicies(file()).count("late"), 1u);
}
