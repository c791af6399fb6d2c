// A backup of the console's database moved onto its file while the daemon runs, the file's folder
// left as it is: what sessions read next is the restored file, never the old file's write-ahead log,
// also after a restart; and a log that belongs to the file moved in is read, not moved aside.
#include "admin_daemon.h"

#include "oodb_persistence/testing/prst_raw_database.h"
#include "test_support/hlx_test.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// Named, and the tests within it: the daemon tests are built as one unit.
namespace restore_test {

using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::request;
using ploverctl::test::CRunning;

using namespace std::chrono_literals;

const auto kReplyWait = 30000ms * hlx::test::kSlowdown;
constexpr int kSeeded = 300;
constexpr int kLate = 50;

// The replies the text holds: each has a line "code=...", and ends with an empty line.
size_t repliesIn(const std::string& text) {
    const size_t ended = hlx::test::occurrences(text, "\n\n");
    const size_t codes = hlx::test::occurrences(text, "\ncode=") + (text.rfind("code=", 0) == 0 ? 1 : 0);
    return std::min(ended, codes);
}

// kestrelctl logged in as the administrator, reading its requests from a pipe.
class CConsole {
public:
    explicit CConsole(CAdminDaemon& admin)
        : m_run(ploverctl::test::kestrelctl(),
                {"--direct", "127.0.0.1:" + std::to_string(admin.consolePort()), "-t",
                 std::to_string(30 * hlx::test::kSlowdown), "-p=", "--noheader"}) {}

    // Sends the requests and waits for as many replies; what they said, or empty when they did not come.
    std::string ask(const std::string& requests, size_t replies = 1) {
        const std::string before = m_run.output();
        m_run.write(requests);
        std::string now;
        const bool came = hlx::test::waitUntil(
            [&] {
                now = m_run.output();
                return repliesIn(now) >= repliesIn(before) + replies;
            },
            static_cast<int>(kReplyWait.count()));
        return came ? now.substr(before.size()) : std::string();
    }
    std::string count() { return ask(request("cp")); }
    // Inserts the policies NAME-1 to NAME-N; whether each was acknowledged.
    bool insert(const std::string& name, int n, const std::string& description = "") {
        std::string requests;
        for (int i = 1; i <= n; ++i)
            requests += request("ip", {"name=" + name + "-" + std::to_string(i), "description=" + description});
        const std::string replies = ask(requests, static_cast<size_t>(n));
        return hlx::test::occurrences(replies, "code=ack\n") == static_cast<size_t>(n) &&
               replies.find("code=nak") == std::string::npos;
    }
    ploverctl::test::CRun end() { return m_run.finish(kReplyWait); }

private:
    CRunning m_run;
};

std::string counted(int n) {
    return "count=" + std::to_string(n) + "\ncode=ack\n\n";
}

std::string canonical(const std::string& path) {
    return std::filesystem::weakly_canonical(path).string();
}

// The log line of a write-ahead log and index renamed aside to NAME-wal.moved-N and NAME-shm.moved-N.
std::string movedAside(const std::string& file, int n) {
    const std::string base = canonical(file);
    const std::string suffix = ".moved-" + std::to_string(n);
    return "The write-ahead log '" + base + "-wal' and index '" + base +
           "-shm' of a database file that was moved or removed while the service ran were renamed to '" + base +
           "-wal" + suffix + "' and '" + base + "-shm" + suffix + "'.";
}

// The log's warnings and errors.
std::string problems(const std::string& log) {
    std::string lines;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = std::min(log.find('\n', at), log.size());
        const std::string line = log.substr(at, end - at);
        if (line.rfind("[warning]", 0) == 0 || line.rfind("[error]", 0) == 0)
            lines += line + "\n";
        at = end + 1;
    }
    return lines;
}

// The files of the folder whose names begin with the piece.
std::set<std::string> filesLike(const std::string& folder, const std::string& piece) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(piece, 0) == 0)
            names.insert(entry.path().filename().string());
    return names;
}

// A daemon on 300 policies named seed-1 to seed-300, its database kestrel.db in the daemon's folder.
class RestoredDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        // A console that ended early fails the test's next write instead of ending the test program.
        ::signal(SIGPIPE, SIG_IGN);
        seedPolicies(admin);
        ASSERT_TRUE(admin.start()) << admin.daemon.log();
    }

    static void seedPolicies(CAdminDaemon& daemon) {
        daemon.seed([](CPrstSeedFixture& seed) {
            for (int i = 1; i <= kSeeded; ++i)
                seed.policy("seed-" + std::to_string(i), "All devices");
        });
    }

    std::string file() const { return admin.databaseFile(); }
    std::string folder() const { return admin.daemon.folder().path(); }
    std::string backupFile() const { return file() + ".backup"; }

    // A copy of the file as SQLite's online backup makes it while the daemon runs, beside the file.
    void backUp() {
        sqlite3* source = nullptr;
        sqlite3* copy = nullptr;
        ASSERT_EQ(sqlite3_open(file().c_str(), &source), SQLITE_OK);
        ASSERT_EQ(sqlite3_open(backupFile().c_str(), &copy), SQLITE_OK);
        sqlite3_busy_timeout(source, 30000);
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
        ASSERT_NE(backup, nullptr) << sqlite3_errmsg(copy);
        EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
        EXPECT_EQ(sqlite3_backup_finish(backup), SQLITE_OK);
        sqlite3_close(copy);
        sqlite3_close(source);
    }
    // The backup moved onto the file; the file's -wal and -shm stay as they are.
    void restore() { ASSERT_EQ(std::rename(backupFile().c_str(), file().c_str()), 0); }

    // The session that wrote the old file writes once more, which naks with the moved file's text, and ends.
    void endOnMovedFile(CConsole& session) {
        EXPECT_EQ(session.ask(request("ip", {"name=refused"})), movedNak());
        session.end();
    }
    std::string movedNak() const {
        return "code=nak\nmessage=Cannot use the database '" + file() +
               "'. (The database file was moved or removed while the service ran.)\n\n";
    }

    // After the stop: the file is whole and holds the seeded policies and the named ones, nothing else.
    void expectStored(const std::string& path, const std::set<std::string>& more, int seeded = kSeeded) {
        prst_test::RawDatabase raw(path);
        EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
        std::set<std::string> expected = more;
        for (int i = 1; i <= seeded; ++i)
            expected.insert("seed-" + std::to_string(i));
        std::set<std::string> names;
        for (const auto& row : raw.rows("SELECT NAME FROM tftp_policy"))
            names.insert(row.at(0));
        EXPECT_EQ(raw.value("SELECT count(*) FROM tftp_policy"), std::to_string(expected.size()));
        EXPECT_EQ(names, expected);
    }
    // The old file's log and index, and only they, were renamed aside, with the warning in the log.
    void expectMovedAside() {
        EXPECT_TRUE(admin.daemon.waitForLog(movedAside(file(), 1), kReplyWait)) << problems(admin.daemon.log());
        EXPECT_NE(kestrel_admin::test::lineWith(admin.daemon.log(), movedAside(file(), 1)).find("[warning]"),
                  std::string::npos);
        EXPECT_EQ(filesLike(folder(), "kestrel.db"),
                  (std::set<std::string>{"kestrel.db", "kestrel.db-shm.moved-1", "kestrel.db-wal.moved-1"}));
    }

    // The restore under the writer's session, which ends; a new session reads exactly the backup, which
    // is what the file holds after the stop.
    void restoreAndReadTheBackup(CConsole& writer) {
        restore();
        endOnMovedFile(writer);
        CConsole fresh(admin);
        EXPECT_EQ(fresh.count(), counted(kSeeded));
        EXPECT_EQ(fresh.end().status, 0);
        EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
        expectStored(file(), {});
        expectMovedAside();
    }

    CAdminDaemon admin;
};

} // namespace restore_test

using namespace restore_test;

// 50 policies inserted after the backup, which the restore takes back: the session that wrote them
// naks its next write and ends, and a new session reads exactly the backup.
TEST_F(RestoredDatabase, ANewSessionReadsTheRestoredFileNotTheOldLog) {
    backUp();
    CConsole writer(admin);
    ASSERT_TRUE(writer.insert("late", kLate));
    ASSERT_EQ(writer.count(), counted(kSeeded + kLate));
    restoreAndReadTheBackup(writer);
}

// So many inserts after the backup that the daemon's own checkpoint wrote them into the old file and
// its log began again: the restored file is read whole all the same, and stays whole.
TEST_F(RestoredDatabase, ANewSessionReadsTheRestoredFileAfterTheOldLogWasCheckpointed) {
    backUp();
    struct stat before {};
    ASSERT_EQ(::stat(file().c_str(), &before), 0);
    CConsole writer(admin);
    const std::string description(3000, 'd');
    int batches = 0;
    for (struct stat now = before; now.st_size <= before.st_size && batches < 40; ++batches) {
        ASSERT_TRUE(writer.insert("batch" + std::to_string(batches), 25, description));
        ASSERT_EQ(::stat(file().c_str(), &now), 0);
    }
    ASSERT_LT(batches, 40) << "no checkpoint wrote the old file";
    // The log begins again from its start at the next write.
    ASSERT_TRUE(writer.insert("after-checkpoint", 5));
    restoreAndReadTheBackup(writer);
}

// A second session that read the old file stays idle over the restore: a new session reads the
// restored file at once and writes it; the idle session's next count naks, and the one after reads
// the restored file with that write.
TEST_F(RestoredDatabase, ASessionIdleOverTheRestoreLeavesTheNewSessionsTheRestoredFile) {
    backUp();
    CConsole writer(admin);
    ASSERT_TRUE(writer.insert("late", kLate));
    CConsole idle(admin);
    ASSERT_EQ(idle.count(), counted(kSeeded + kLate));
    restore();
    endOnMovedFile(writer);
    CConsole fresh(admin);
    EXPECT_EQ(fresh.count(), counted(kSeeded));
    EXPECT_TRUE(fresh.insert("fresh", 1));
    EXPECT_EQ(idle.count(), movedNak());
    EXPECT_EQ(idle.count(), counted(kSeeded + 1));
    EXPECT_EQ(fresh.end().status, 0);
    idle.end();
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
    expectStored(file(), {"fresh-1"});
    expectMovedAside();
}

// The file removed instead of replaced: new sessions make a new file and read nothing of the old one.
TEST_F(RestoredDatabase, ANewSessionOnARemovedFileReadsANewEmptyFile) {
    CConsole writer(admin);
    ASSERT_TRUE(writer.insert("late", kLate));
    ASSERT_EQ(std::remove(file().c_str()), 0);
    endOnMovedFile(writer);
    CConsole fresh(admin);
    EXPECT_EQ(fresh.count(), counted(0));
    EXPECT_TRUE(fresh.insert("fresh", 1));
    EXPECT_EQ(fresh.count(), counted(1));
    EXPECT_EQ(fresh.end().status, 0);
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
    expectStored(file(), {"fresh-1"}, 0);
    expectMovedAside();
}

// A restart after the restore, with the old file's last session ended before the stop and with it
// still open at the stop: nothing of the old file is left at the path, and the first session after
// the start reads the backup.
TEST_F(RestoredDatabase, ARestartAfterTheRestoreReadsTheRestoredFile) {
    for (const bool endedFirst : {true, false}) {
        SCOPED_TRACE(endedFirst ? "the old session ended first" : "the old session open at the stop");
        backUp();
        auto writer = std::make_unique<CConsole>(admin);
        ASSERT_TRUE(writer->insert(endedFirst ? "ended" : "open", kLate));
        restore();
        if (endedFirst)
            endOnMovedFile(*writer);
        ASSERT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
        writer.reset();
        expectMovedAside();
        admin.daemon.folder().write("kestreld.log", "");
        ASSERT_TRUE(admin.start()) << problems(admin.daemon.log());
        CConsole fresh(admin);
        EXPECT_EQ(fresh.count(), counted(kSeeded));
        EXPECT_EQ(fresh.end().status, 0);
        EXPECT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
        expectStored(file(), {});
        EXPECT_EQ(filesLike(folder(), "kestrel.db"),
                  (std::set<std::string>{"kestrel.db", "kestrel.db-shm.moved-1", "kestrel.db-wal.moved-1"}));
        for (const char* aside : {"-wal.moved-1", "-shm.moved-1"})
            std::filesystem::remove(file() + aside);
        if (endedFirst) {
            admin.daemon.folder().write("kestreld.log", "");
            ASSERT_TRUE(admin.start()) << problems(admin.daemon.log());
        }
    }
}

// A daemon killed after committed writes leaves a log that belongs to its file. Its files, copied and
// moved onto the database files of a running daemon whose session holds the old file, are read with
// the copy's last commits, and that log is not moved aside.
TEST_F(RestoredDatabase, ALogThatCameWithTheFileIsReadAndKept) {
    CAdminDaemon killed;
    seedPolicies(killed);
    ASSERT_TRUE(killed.start()) << killed.daemon.log();
    {
        CConsole writer(killed);
        ASSERT_TRUE(writer.insert("killed", kLate));
        killed.daemon.signal(SIGKILL);
        EXPECT_EQ(killed.daemon.waitExit(kReplyWait), 128 + SIGKILL);
    }
    const std::string copied = killed.databaseFile();
    for (const char* suffix : {"-wal", "-shm"})
        ASSERT_TRUE(std::filesystem::exists(copied + suffix)) << suffix;

    CConsole holder(admin);
    ASSERT_TRUE(holder.insert("old", 5));
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::copy_file(copied + suffix, file() + ".copy" + suffix);
    for (const char* suffix : {"-wal", "-shm", ""})
        ASSERT_EQ(std::rename((file() + ".copy" + suffix).c_str(), (file() + suffix).c_str()), 0);

    CConsole fresh(admin);
    EXPECT_EQ(fresh.count(), counted(kSeeded + kLate));
    EXPECT_EQ(holder.count(), movedNak());
    EXPECT_EQ(holder.count(), counted(kSeeded + kLate));
    EXPECT_EQ(fresh.end().status, 0);
    holder.end();
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
    std::set<std::string> late;
    for (int i = 1; i <= kLate; ++i)
        late.insert("killed-" + std::to_string(i));
    expectStored(file(), late);
    EXPECT_EQ(admin.daemon.log().find("moved or removed while the service ran were renamed"), std::string::npos)
        << problems(admin.daemon.log());
    EXPECT_EQ(filesLike(folder(), "kestrel.db"), std::set<std::string>{"kestrel.db"});
}
