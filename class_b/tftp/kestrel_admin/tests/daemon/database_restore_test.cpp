// The guard of a file moved onto the console's database path while the daemon runs, against the
// README's advice (its live restore is sqlite3's .restore), the file's folder left as it is: what
// sessions and other programs read next is the new file, never the old file's write-ahead log, also
// after a restart; a log that belongs to the file moved in is read, not moved aside; and the old file
// keeps every acknowledged row wherever it lies, or the warning says why not. Two files swapped at the
// path under sessions of each lose no acknowledged row, through a kill and through a storm. A file
// that the open refuses (empty, cut short, of another schema) is left as it is, at the start and
// moved in.
#include "database_files.h"
#include "oodb_persistence/testing/prst_raw_database.h"
#include "test_support/hlx_test.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Named, and the tests within it: the daemon tests are built as one unit.
namespace restore_test {

using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::CConsole;
using kestrel_admin::test::counted;
using kestrel_admin::test::joined;
using kestrel_admin::test::named;
using kestrel_admin::test::problems;
using kestrel_admin::test::request;

using namespace std::chrono_literals;

const auto kReplyWait = 30000ms * hlx::test::kSlowdown;
// The settler renames a swapped file's log files within a second; a busy machine may take longer.
const auto kSettleWait = 10000ms * hlx::test::kSlowdown;
constexpr int kSeeded = 300;
constexpr int kLate = 50;
// The settler's tick of a daemon whose settler is held off, which the tests' build of the SQLite
// plug-in reads.
const std::string kSettlerHeldOff = "KESTREL_SQLITE_SETTLE_TICK_MS=3600000";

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

// The two paths' files exchanged in one step, as a swap leaves them.
void exchange(const std::string& one, const std::string& other) {
    ASSERT_EQ(::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0) << std::strerror(errno);
}

// What another program (the sqlite3 shell, say) reads as the policies' count: the number, or SQLite's
// text of the failure.
std::string countOf(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* statement = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM tftp_policy", -1, &statement, nullptr) != SQLITE_OK)
        result = sqlite3_errmsg(db);
    else if (sqlite3_step(statement) == SQLITE_ROW)
        result = std::to_string(sqlite3_column_int64(statement, 0));
    else
        result = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// The file's device and inode.
std::pair<dev_t, ino_t> idOf(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0)
        return {0, 0};
    return {file.st_dev, file.st_ino};
}

// The process's descriptors open on the file for reading or writing: those that only name it (O_PATH)
// are not counted.
size_t openedBy(pid_t pid, const std::pair<dev_t, ino_t>& file) {
    size_t found = 0;
    std::error_code ignored;
    const std::string process = "/proc/" + std::to_string(pid);
    for (const auto& entry : std::filesystem::directory_iterator(process + "/fd", ignored)) {
        struct stat open {};
        if (::stat(entry.path().c_str(), &open) != 0 || open.st_dev != file.first || open.st_ino != file.second)
            continue;
        const std::string info = hlx::test::readFile(process + "/fdinfo/" + entry.path().filename().string());
        const size_t flags = info.find("flags:");
        if (flags == std::string::npos || (std::stoul(info.substr(flags + 6), nullptr, 8) & O_PATH) == 0)
            ++found;
    }
    return found;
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

    // A copy of the file as the README's live copy makes it while the daemon runs, beside the file
    // unless another place in the daemon's folder is given.
    void backUp(const std::string& to = "") {
        const std::string copy = (to.empty() ? backupFile() : to).substr(folder().size() + 1);
        const kestrel_admin::test::CCommandRun made =
            kestrel_admin::test::runReadme(kestrel_admin::test::kReadmeLiveCopy, folder(), copy);
        ASSERT_EQ(made.status, 0) << made.output;
    }
    // The backup moved onto the file; the file's -wal and -shm stay as they are.
    void restore() { ASSERT_EQ(std::rename(backupFile().c_str(), file().c_str()), 0); }
    // The daemon again, its settler held off: the moments between a swap and the settling last. Only
    // the tests' build of the SQLite plug-in reads the tick, and says so.
    void holdOffTheSettler() {
        ASSERT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
        std::filesystem::copy_file(KESTREL_SQLITE_SEAMS_PLUGIN, admin.daemon.folder().file("plugins/kestrel_sqlite.so"),
                                   std::filesystem::copy_options::overwrite_existing);
        admin.daemon.setLauncher({"env", kSettlerHeldOff});
        admin.daemon.folder().write("kestreld.log", "");
        ASSERT_TRUE(admin.start()) << problems(admin.daemon.log());
        EXPECT_NE(kestrel_admin::test::lineWith(admin.daemon.log(),
                                                "The database plug-in settles the log files of moved database files "
                                                "every 3600000 ms, not every 250 ms (KESTREL_SQLITE_SETTLE_TICK_MS "
                                                "of its tests' build).")
                      .find("[warning]"),
                  std::string::npos)
            << problems(admin.daemon.log());
    }
    // Until the daemon has the file open no longer: its last session's connection closed.
    bool released(const std::pair<dev_t, ino_t>& file) {
        return hlx::test::waitUntil([&] { return openedBy(admin.daemon.pid(), file) == 0; },
                                    static_cast<int>(kReplyWait.count()));
    }

    // The session that wrote the old file writes once more, which naks with the moved file's text, and ends.
    void endOnMovedFile(CConsole& session) {
        EXPECT_EQ(session.ask(request("ip", {"name=refused"})), movedNak());
        session.end();
    }
    std::string movedNak() const {
        return "code=nak\nmessage=Cannot use the database '" + file() +
               "'. (The database file was moved or removed while the service ran.)\n\n";
    }
    // The nak of a session whose database was replaced while it opened it.
    std::string movedAtOpenNak() const {
        return "cause=Cannot open the database '" + file() +
               "': the database file was moved or removed (the database file was moved or removed)\ncode=nak\n"
               "message=Failed to start the proxy task. (Task failed to run.)\n\n";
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
    // Every name aside of the log file of the suffix ("-wal" or "-shm") taken, and freed again.
    void takeTheNamesAside(const std::string& suffix) {
        for (int n = 1; n <= 1000; ++n)
            admin.daemon.folder().write("kestrel.db" + suffix + ".moved-" + std::to_string(n), "");
    }
    void freeTheNamesAside(const std::string& suffix) {
        for (int n = 1; n <= 1000; ++n)
            std::filesystem::remove(file() + suffix + ".moved-" + std::to_string(n));
    }
    // A new session counts the seeded policies and the named ones, and after the stop the file holds
    // exactly those.
    void expectAFreshSessionReads(const std::set<std::string>& more) {
        CConsole fresh(admin);
        EXPECT_EQ(fresh.count(), counted(kSeeded + static_cast<int>(more.size())));
        EXPECT_EQ(fresh.end().status, 0);
        EXPECT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
        expectStored(file(), more);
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
        expectAFreshSessionReads({});
        expectMovedAside();
    }

    CAdminDaemon admin;
};

// Two files swapped at the path while sessions hold each: a suite of its own, run beside the restores.
class SwappedDatabase : public RestoredDatabase {};

void writeRefused(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that the open refuses, and the reason that its naks give.
struct CRefusedFile {
    const char* what;
    // Makes the file at the path from a whole copy of the database.
    std::function<void(const std::string& path, const std::string& copy)> make;
    // The reason, given the database file's path.
    std::function<std::string(const std::string& file)> reason;
};
void PrintTo(const CRefusedFile& refused, std::ostream* os) {
    *os << refused.what;
}

// The database file at the path refused by a session's count, with its reason; the file as it was,
// and no -wal or -shm of its own beside it.
class RefusedDatabase : public RestoredDatabase, public ::testing::WithParamInterface<CRefusedFile> {
protected:
    void expectRefused(const std::string& made) {
        CConsole session(admin);
        const std::string reply = session.count();
        EXPECT_NE(reply.find("\ncode=nak\n"), std::string::npos) << reply;
        EXPECT_NE(kestrel_admin::test::valueOf(reply, "cause").find(GetParam().reason(file())), std::string::npos)
            << reply;
        session.end();
        EXPECT_TRUE(hlx::test::readFile(file()) == made) << "the refused file changed";
        for (const char* suffix : {"-wal", "-shm"})
            EXPECT_FALSE(std::filesystem::exists(file() + suffix)) << suffix;
    }
    // The daemon killed and started again, then stopped: the file is still refused, and as it was.
    void expectRefusedAfterAKill(const std::string& made) {
        kestrel_admin::test::killAndStart(admin);
        expectRefused(made);
        EXPECT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
        EXPECT_TRUE(hlx::test::readFile(file()) == made) << "the refused file changed";
    }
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
        expectAFreshSessionReads({});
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

// The old file's session idle over the restore, no request after it: the old file's log and index are
// renamed aside all the same within a moment, with the warning, and another program that reads the
// file as soon as the warning is logged (the README's check and its live copy) reads the restored file
// whole, as the file is after the stop. The shipped plug-in settles at its own tick, whatever its
// environment says.
TEST_F(RestoredDatabase, AnotherProgramReadsTheRestoredFileWholeOnceTheWarningIsLogged) {
    ASSERT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
    admin.daemon.setLauncher({"env", kSettlerHeldOff});
    admin.daemon.folder().write("kestreld.log", "");
    ASSERT_TRUE(admin.start()) << problems(admin.daemon.log());
    backUp();
    CConsole idle(admin);
    ASSERT_TRUE(idle.insert("late", kLate));
    restore();
    EXPECT_TRUE(admin.daemon.waitForLog(movedAside(file(), 1), kSettleWait)) << problems(admin.daemon.log());
    EXPECT_EQ(countOf(file()), std::to_string(kSeeded));
    const std::string check = folder() + "/check.db";
    backUp(check);
    expectStored(check, {});
    EXPECT_EQ(idle.count(), movedNak());
    EXPECT_EQ(idle.count(), counted(kSeeded));
    idle.end();
    EXPECT_EQ(admin.stop(), 0) << admin.daemon.log();
    expectStored(file(), {});
    EXPECT_EQ(admin.daemon.log().find("KESTREL_SQLITE_SETTLE_TICK_MS"), std::string::npos);
}

// Another program's reader holds an old snapshot of the file while the daemon's session writes past
// SQLite's automatic checkpoint, which can then fold only part of the log into the file. The file is
// moved away, kept through a hard link, and the reader ends; the session's next write naks and it
// ends: that last session folds the whole log into the file wherever it lies, and says so. Moved back
// while the service runs, the file reads whole with every acknowledged row.
TEST_F(RestoredDatabase, AFileMovedAwayHoldsEveryAcknowledgedRowWithoutItsLog) {
    backUp();
    CConsole writer(admin);
    ASSERT_TRUE(writer.insert("before", 5));
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &reader), SQLITE_OK);
    sqlite3_busy_timeout(reader, 10000);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM tftp_policy", nullptr, nullptr, nullptr), SQLITE_OK);
    // The log passes SQLite's 1000 pages of automatic checkpoint, which the reader stops short.
    const std::string description(12000, 'd');
    int batches = 0;
    for (; std::filesystem::file_size(file() + "-wal") < 1200 * 4096 && batches < 40; ++batches)
        ASSERT_TRUE(writer.insert("batch" + std::to_string(batches), 10, description));
    ASSERT_LT(batches, 40) << "the log never passed the automatic checkpoint";
    const std::string kept = file() + ".kept";
    ASSERT_EQ(::link(file().c_str(), kept.c_str()), 0);
    restore();
    EXPECT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(reader);
    endOnMovedFile(writer);
    const std::string folded = "The last session of a database file that was moved or removed while the service ran "
                               "folded its write-ahead log into it, wherever the file lies now: it holds every "
                               "change that its sessions made, and '" +
                               canonical(file()) + "-wal.moved-1' and '" + canonical(file()) +
                               "-shm.moved-1' may be deleted.";
    EXPECT_TRUE(admin.daemon.waitForLog(folded, kReplyWait)) << problems(admin.daemon.log());
    ASSERT_EQ(std::rename(kept.c_str(), file().c_str()), 0);

    std::set<std::string> acked = named("before", 5);
    for (int batch = 0; batch < batches; ++batch)
        acked = joined(acked, named("batch" + std::to_string(batch), 10));
    expectAFreshSessionReads(acked);
}

// The old file's log cannot be renamed aside, since every name aside is taken: the failure is logged
// once, naming the names, and the old file's record waits for a retry. Another program's reader keeps
// the old file's last session from folding its log into it. The old file's inode stays its own while
// the record lives: a copy made afterwards never gets its number, however many are made, and so is
// never taken for the old file back at its path, to be read through its log. Moved onto the path, the
// copy reads its own rows once the names are free and the old log has gone aside.
TEST_F(RestoredDatabase, ACopyNeverPassesForAnOldFileWhoseLogWaitsToGoAside) {
    backUp();
    takeTheNamesAside("-wal");
    CConsole old(admin);
    ASSERT_TRUE(old.insert("old", 30));
    const std::pair<dev_t, ino_t> oldFile = idOf(file());
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM tftp_policy", nullptr, nullptr, nullptr), SQLITE_OK);
    restore();
    const std::string log = canonical(file()) + "-wal";
    const std::string taken = "The log file '" + log +
                              "' of a database file that was moved or removed while the service ran cannot be renamed "
                              "aside: every name from '" +
                              log + ".moved-1' to '" + log + ".moved-1000' is taken";
    EXPECT_TRUE(admin.daemon.waitForLog(taken, kSettleWait)) << problems(admin.daemon.log());
    endOnMovedFile(old);
    ASSERT_TRUE(released(oldFile));
    sqlite3_close(reader);

    // Copies of the restored file until one has the old file's inode number, as a file system that
    // hands a freed number out again at once gives it.
    const std::string copy = file() + ".copy";
    std::vector<std::string> made;
    bool reused = false;
    for (int n = 0; n < 50 && !reused; ++n) {
        const std::string name = copy + "." + std::to_string(n);
        std::filesystem::copy_file(file(), name);
        reused = idOf(name) == oldFile;
        made.push_back(name);
    }
    EXPECT_FALSE(reused) << "a copy got the inode number of the old file, whose log waits to go aside";
    ASSERT_EQ(std::rename(made.back().c_str(), copy.c_str()), 0);
    made.pop_back();
    for (const std::string& name : made)
        std::filesystem::remove(name);
    ASSERT_EQ(std::rename(copy.c_str(), file().c_str()), 0);
    freeTheNamesAside("-wal");
    EXPECT_TRUE(admin.daemon.waitForLog(movedAside(file(), 1), kSettleWait)) << problems(admin.daemon.log());
    EXPECT_EQ(hlx::test::occurrences(admin.daemon.log(), taken), 1U);

    expectAFreshSessionReads({});
}

// The database path a symbolic link to data/one.db: the link replaced by a restored file (the README's
// mv onto the path) and the link retargeted to another file are each a move. The old session's next
// write naks and stores nothing in the old target; new sessions read the new file, and so does the old
// session after its nak.
TEST_F(RestoredDatabase, AFileReachedThroughALinkIsMovedWhenTheLinkChanges) {
    const std::string data = admin.daemon.folder().mkdir("data");
    const std::string one = data + "/one.db";
    const std::string two = data + "/two.db";
    const std::string seeded = folder() + "/seeded.db";
    ASSERT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
    ASSERT_EQ(std::rename(file().c_str(), seeded.c_str()), 0);
    for (const bool retargeted : {false, true}) {
        SCOPED_TRACE(retargeted ? "the link retargeted" : "the link replaced by a file");
        for (const std::string& path : {file(), one, one + "-wal", one + "-shm", two, two + "-wal", two + "-shm"})
            std::filesystem::remove(path);
        std::filesystem::copy_file(seeded, one);
        ASSERT_EQ(::symlink("data/one.db", file().c_str()), 0);
        admin.daemon.folder().write("kestreld.log", "");
        ASSERT_TRUE(admin.start()) << problems(admin.daemon.log());
        CConsole old(admin);
        ASSERT_TRUE(old.insert("one", 5));
        const std::string next = retargeted ? two : backupFile();
        backUp(next);
        ASSERT_TRUE(old.insert("late", 5));
        if (retargeted) {
            ASSERT_EQ(::symlink("data/two.db", (file() + ".link").c_str()), 0);
            ASSERT_EQ(std::rename((file() + ".link").c_str(), file().c_str()), 0);
        } else {
            restore();
        }
        EXPECT_EQ(old.ask(request("ip", {"name=refused"})), movedNak());
        CConsole fresh(admin);
        EXPECT_EQ(fresh.count(), counted(kSeeded + 5));
        EXPECT_TRUE(fresh.insert("new", 1));
        EXPECT_EQ(old.count(), counted(kSeeded + 6));
        EXPECT_EQ(fresh.end().status, 0);
        old.end();
        EXPECT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
        expectStored(one, joined(named("one", 5), named("late", 5)));
        expectStored(retargeted ? two : file(), joined(named("one", 5), named("new", 1)));
    }
}

// A file swapped away and back while its session S1 holds it, the other file written meanwhile by S2,
// which stays; the settler is held off, so that S1 ends while the other file's log is at the path:
// S1's close removes nothing of it, and S2's writes after its file came back, its log still aside or
// at the path, are acknowledged only once its own log is at the path. Every acknowledged row survives a
// kill and a start, with a session opened on the first file while the other was away and without.
TEST_F(SwappedDatabase, EveryAcknowledgedRowOfTwoSwappedFilesSurvivesAKill) {
    holdOffTheSettler();
    std::set<std::string> common;
    for (const bool visited : {false, true}) {
        const std::string round = visited ? "visited" : "alone";
        SCOPED_TRACE(visited ? "a session opened on the first file while the other was away" : "no session between");
        std::filesystem::remove(backupFile());
        backUp();
        auto first = std::make_unique<CConsole>(admin);
        ASSERT_TRUE(first->insert(round + "-first", 5));
        exchange(file(), backupFile());
        CConsole second(admin);
        ASSERT_TRUE(second.insert(round + "-second", 10));
        exchange(file(), backupFile());
        if (visited) {
            CConsole between(admin);
            EXPECT_EQ(between.count(), counted(kSeeded + static_cast<int>(common.size()) + 5));
            EXPECT_EQ(between.end().status, 0);
        }
        const std::pair<dev_t, ino_t> firstFile = idOf(file());
        first->end();
        first.reset();
        ASSERT_TRUE(released(firstFile));
        exchange(file(), backupFile());
        EXPECT_TRUE(second.insert(round + "-late", 10));

        admin.daemon.signal(SIGKILL);
        EXPECT_EQ(admin.daemon.waitExit(kReplyWait), 128 + SIGKILL);
        second.end();
        admin.daemon.folder().write("kestreld.log", "");
        ASSERT_TRUE(admin.start()) << problems(admin.daemon.log());
        const std::set<std::string> before = common;
        common = joined(joined(common, named(round + "-second", 10)), named(round + "-late", 10));
        CConsole after(admin);
        EXPECT_EQ(after.count(), counted(kSeeded + static_cast<int>(common.size())));
        EXPECT_EQ(after.end().status, 0);
        if (visited) {
            EXPECT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
            expectStored(file(), common);
            expectStored(backupFile(), joined(before, named(round + "-first", 5)));
        }
    }
}

// A file swapped away and back while its session holds it, the other file opened meanwhile by a session
// that stays: sessions that begin once the first file is back read it at once, and its own session
// writes it; the other file's session naks its next count and then reads the first file too.
TEST_F(SwappedDatabase, ANewSessionReadsAFileSwappedBackWhileTheOtherIsHeld) {
    backUp();
    CConsole first(admin);
    ASSERT_TRUE(first.insert("first", 5));
    exchange(file(), backupFile());
    CConsole second(admin);
    ASSERT_TRUE(second.insert("second", 1));
    exchange(file(), backupFile());
    CConsole fresh(admin);
    EXPECT_EQ(fresh.count(), counted(kSeeded + 5)) << problems(admin.daemon.log());
    EXPECT_TRUE(fresh.insert("fresh", 1));
    EXPECT_TRUE(first.insert("again", 1));
    EXPECT_EQ(second.count(), movedNak());
    EXPECT_EQ(second.count(), counted(kSeeded + 7));
    EXPECT_EQ(fresh.end().status, 0);
    first.end();
    second.end();
    EXPECT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
    expectStored(file(), joined(joined(named("first", 5), named("fresh", 1)), named("again", 1)));
    expectStored(backupFile(), named("second", 1));
}

// A storm of swaps: 16 sessions insert policies one at a time and 3 count, while the file and another
// are swapped at the path every 0.3 s (or once a policy was acknowledged since the last swap, on a
// slower machine), 30 times (10 under the sanitizers). Every reply is an acknowledgement or a moved
// file's nak; after the stop both files are whole, every acknowledged policy is in one of them and in
// one only, and no refused one is in either.
TEST_F(SwappedDatabase, AStormOfSwapsLeavesBothFilesWholeWithEveryAcknowledgedRow) {
    constexpr int kWriters = 16;
    constexpr int kCounters = 3;
    // Each swap makes every session open the database again, which takes long under the sanitizers.
    constexpr int kSwaps = 30 / hlx::test::kSlowdown;
    backUp();
    std::vector<std::unique_ptr<CConsole>> sessions;
    for (int i = 0; i < kWriters + kCounters; ++i)
        sessions.push_back(std::make_unique<CConsole>(admin));
    std::atomic<bool> storming{true};
    std::atomic<int> acks{0};
    std::vector<std::set<std::string>> acked(kWriters);
    std::vector<std::set<std::string>> refused(kWriters);
    std::vector<std::string> odd(sessions.size());
    std::vector<int> replies(sessions.size(), 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters + kCounters; ++i)
        threads.emplace_back([&, i] {
            CConsole& session = *sessions[static_cast<size_t>(i)];
            for (int n = 1; storming && odd[static_cast<size_t>(i)].empty(); ++n) {
                const std::string name = "w" + std::to_string(i) + "-" + std::to_string(n);
                const std::string reply = i < kWriters ? session.ask(request("ip", {"name=" + name})) : session.count();
                ++replies[static_cast<size_t>(i)];
                // A session whose command reopens the file while a swap passes fails to open and
                // tries again at its next command.
                if (reply == movedNak() || reply == movedAtOpenNak()) {
                    if (i < kWriters)
                        refused[static_cast<size_t>(i)].insert(name);
                } else if (!kestrel_admin::test::acked(reply) || (i >= kWriters && reply.rfind("count=", 0) != 0)) {
                    odd[static_cast<size_t>(i)] = reply.empty() ? "<no reply>" : reply;
                } else if (i < kWriters) {
                    acked[static_cast<size_t>(i)].insert(name);
                    ++acks;
                }
            }
        });
    // Each file is written between two swaps, however slow the machine.
    for (int swap = 0; swap < kSwaps; ++swap) {
        const int before = acks;
        std::this_thread::sleep_for(300ms);
        hlx::test::waitUntil([&] { return acks > before; }, static_cast<int>(kReplyWait.count()));
        exchange(file(), backupFile());
    }
    storming = false;
    for (std::thread& thread : threads)
        thread.join();
    for (auto& session : sessions)
        session->end();
    EXPECT_EQ(admin.stop(), 0) << problems(admin.daemon.log());

    std::set<std::string> stored[2];
    const std::string files[2] = {file(), backupFile()};
    for (int f = 0; f < 2; ++f) {
        prst_test::RawDatabase raw(files[f]);
        EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok") << files[f];
        for (const auto& row : raw.rows("SELECT NAME FROM tftp_policy"))
            stored[f].insert(row.at(0));
        EXPECT_EQ(raw.value("SELECT count(*) FROM tftp_policy"), std::to_string(stored[f].size()));
    }
    size_t total = 0;
    for (int i = 0; i < kWriters; ++i) {
        SCOPED_TRACE("writer " + std::to_string(i));
        EXPECT_EQ(odd[static_cast<size_t>(i)], "");
        total += acked[static_cast<size_t>(i)].size();
        for (const std::string& name : acked[static_cast<size_t>(i)])
            EXPECT_EQ(stored[0].count(name) + stored[1].count(name), 1U) << name;
        for (const std::string& name : refused[static_cast<size_t>(i)])
            EXPECT_EQ(stored[0].count(name) + stored[1].count(name), 0U) << name;
    }
    for (int i = kWriters; i < kWriters + kCounters; ++i)
        EXPECT_EQ(odd[static_cast<size_t>(i)], "") << "counter " << i;
    size_t seeds = 0;
    for (int i = 1; i <= kSeeded; ++i)
        seeds += stored[0].count("seed-" + std::to_string(i)) + stored[1].count("seed-" + std::to_string(i));
    EXPECT_EQ(seeds, 2U * kSeeded);
    EXPECT_EQ(stored[0].size() + stored[1].size(), 2U * kSeeded + total);
    EXPECT_GT(total, 0U);
    std::printf("[ storm    ] %d swaps, %zu policies acknowledged, %zu refused, %d replies in all\n", kSwaps, total,
                [&] {
                    size_t n = 0;
                    for (const auto& names : refused)
                        n += names.size();
                    return n;
                }(),
                [&] {
                    int n = 0;
                    for (int count : replies)
                        n += count;
                    return n;
                }());
}

// Every name aside of the old file's index is taken: the settler's error names the index's names,
// the old file's write naks, and a new session's open is refused with the same names; once they are
// free the old log goes aside and new sessions read the restored file, also after a kill and a start.
TEST_F(RestoredDatabase, TheRefusalNamesTheIndexNamesAsideThatAreTaken) {
    backUp();
    takeTheNamesAside("-shm");
    CConsole old(admin);
    ASSERT_TRUE(old.insert("old", 10));
    restore();
    const std::string log = canonical(file()) + "-wal";
    const std::string index = canonical(file()) + "-shm";
    const std::string names = "every name from '" + index + ".moved-1' to '" + index + ".moved-1000' is taken";
    EXPECT_TRUE(admin.daemon.waitForLog("The log file '" + log +
                                            "' of a database file that was moved or removed while the service ran "
                                            "cannot be renamed aside: " +
                                            names,
                                        kSettleWait))
        << problems(admin.daemon.log());
    EXPECT_EQ(old.count(), movedNak());
    CConsole refused(admin);
    const std::string reply = refused.count();
    EXPECT_NE(reply.find("cause=Cannot open the database '" + file() + "': the log file '" + log +
                         "' of a database file that was moved or removed cannot be renamed aside: " + names),
              std::string::npos)
        << reply;
    refused.end();
    freeTheNamesAside("-shm");
    EXPECT_TRUE(admin.daemon.waitForLog(movedAside(file(), 1), kSettleWait)) << problems(admin.daemon.log());
    EXPECT_EQ(old.count(), counted(kSeeded));
    old.end();
    kestrel_admin::test::killAndStart(admin);
    expectAFreshSessionReads({});
}

// The old file's fold fails on a full file system: the warning gives SQLite's reason and the names its
// log and index are kept under, and the administrator's steps for such a file (the service stopped,
// the log renamed to the kept file's own) give the old file back every acknowledged row. Needs a
// tmpfs of its own, which only root mounts.
TEST(GuardedDatabase, AFoldThatFailsOnAFullFileSystemNamesSQLitesReason) {
    ::signal(SIGPIPE, SIG_IGN);
    hlx::test::CTempDir place;
    const std::string folder = place.path() + "/db";
    const kestrel_admin::test::CSmallFileSystem disk(folder, "16m");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    CAdminDaemon admin("rconsole.listen_on=127.0.0.1\nsystem.db.path=" + folder + "\n");
    ASSERT_TRUE(admin.start()) << admin.daemon.log();
    const std::string file = folder + "/kestrel.db";
    CConsole writer(admin);
    ASSERT_TRUE(writer.insert("before", 5));
    const kestrel_admin::test::CCommandRun copied =
        kestrel_admin::test::runReadme(kestrel_admin::test::kReadmeLiveCopy, folder, "backup.db");
    ASSERT_EQ(copied.status, 0) << copied.output;
    // Past the file's end, in its log alone.
    ASSERT_TRUE(writer.insert("grown", 40, std::string(12000, 'g')));
    ASSERT_EQ(::link(file.c_str(), (folder + "/old.db").c_str()), 0);
    ASSERT_EQ(std::rename((folder + "/backup.db").c_str(), file.c_str()), 0);
    EXPECT_TRUE(admin.daemon.waitForLog(movedAside(file, 1), kSettleWait)) << problems(admin.daemon.log());
    disk.fill();
    EXPECT_EQ(writer.ask(request("ip", {"name=refused"})),
              "code=nak\nmessage=Cannot use the database '" + file +
                  "'. (The database file was moved or removed while the service ran.)\n\n");
    writer.end();
    const std::string failed = "The last session of a database file that was moved or removed while the service ran "
                               "could not fold its write-ahead log into it (database or disk is full): keep '" +
                               canonical(file) + "-wal.moved-1' and '" + canonical(file) +
                               "-shm.moved-1' with the file.";
    EXPECT_TRUE(admin.daemon.waitForLog(failed, kReplyWait)) << problems(admin.daemon.log());
    EXPECT_EQ(admin.daemon.log().find("since another program holds the file"), std::string::npos);

    EXPECT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
    std::filesystem::remove(folder + "/filler.0");
    ASSERT_EQ(std::rename((file + "-wal.moved-1").c_str(), (folder + "/old.db-wal").c_str()), 0);
    ASSERT_TRUE(std::filesystem::remove(file + "-shm.moved-1"));
    EXPECT_EQ(prst_test::RawDatabase(folder + "/old.db").value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(kestrel_admin::test::storedPolicies(folder + "/old.db"), joined(named("before", 5), named("grown", 40)));
}

// The refused file at the path when the daemon starts: every session's count naks with the reason,
// and the file stays as it is, also after a kill and a start.
TEST_P(RefusedDatabase, AtTheStartIsLeftAsItIs) {
    backUp();
    ASSERT_EQ(admin.stop(), 0) << problems(admin.daemon.log());
    for (const char* suffix : {"-wal", "-shm"})
        std::filesystem::remove(file() + suffix);
    GetParam().make(file(), backupFile());
    const std::string made = hlx::test::readFile(file());
    admin.daemon.folder().write("kestreld.log", "");
    ASSERT_TRUE(admin.start()) << problems(admin.daemon.log());
    expectRefused(made);
    expectRefusedAfterAKill(made);
}

// The refused file moved onto the path while a session holds the old file: that session's count naks
// as on a moved file, and then with the reason, as every new session's does; the old file's log goes
// aside, and the file stays as it is, also after a kill and a start.
TEST_P(RefusedDatabase, MovedOnWhileTheServiceRunsIsLeftAsItIs) {
    backUp();
    CConsole old(admin);
    ASSERT_TRUE(old.insert("old", 5));
    const std::string incoming = file() + ".incoming";
    GetParam().make(incoming, backupFile());
    const std::string made = hlx::test::readFile(incoming);
    ASSERT_EQ(std::rename(incoming.c_str(), file().c_str()), 0);
    EXPECT_EQ(old.count(), movedNak());
    const std::string reply = old.count();
    EXPECT_NE(kestrel_admin::test::valueOf(reply, "cause").find(GetParam().reason(file())), std::string::npos) << reply;
    old.end();
    EXPECT_TRUE(admin.daemon.waitForLog(movedAside(file(), 1), kSettleWait)) << problems(admin.daemon.log());
    expectRefused(made);
    expectRefusedAfterAKill(made);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedDatabase,
    ::testing::Values(CRefusedFile{"empty", [](const std::string& path, const std::string&) { writeRefused(path, ""); },
                                   [](const std::string& file) {
                                       return "the database file '" + file +
                                              "' is empty: remove it to start a new one, or restore a copy";
                                   }},
                      CRefusedFile{"cut_short",
                                   [](const std::string& path, const std::string& copy) {
                                       const std::string whole = hlx::test::readFile(copy);
                                       writeRefused(path, whole.substr(0, whole.size() / 2));
                                   },
                                   [](const std::string&) { return std::string("database disk image is malformed"); }},
                      CRefusedFile{"another_schema_version",
                                   [](const std::string& path, const std::string& copy) {
                                       std::filesystem::copy_file(copy, path,
                                                                  std::filesystem::copy_options::overwrite_existing);
                                       prst_test::RawDatabase(path).execute(
                                           "UPDATE SCHEMA_VERSION SET NUMBER = 22; PRAGMA journal_mode = WAL");
                                   },
                                   [](const std::string& file) {
                                       return "The database '" + file +
                                              "' has schema version 22, but version 23 was asked for.";
                                   }}),
    [](const auto& info) { return std::string(info.param.what); });
