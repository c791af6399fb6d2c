// Connections of one process on a database path whose file is replaced, removed or brought back under
// them: no connection reads a file through the write-ahead log and index of another.
#include "kestrel_sqlite/CSQLiteConnection.h"
#include "kestrel_sqlite/CSQLiteLogSettler.h"
#include "kestrel_sqlite/CSQLitePathLogs.h"
#include "test_support/hlx_test.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace path_logs_test {

namespace fs = std::filesystem;

// A file in WAL mode with the rows 1 to n in its table t, its log folded into it.
void makeFile(const std::string& path, int n) {
    CSQLiteConnection maker(path, true);
    maker.execute("PRAGMA journal_mode = WAL; CREATE TABLE t(x)");
    for (int row = 1; row <= n; ++row)
        maker.execute("INSERT INTO t VALUES (" + std::to_string(row) + ")");
}

// Commits the rows, one transaction each, into the connection's log.
void insertRows(CSQLiteConnection& connection, int from, int to) {
    for (int row = from; row <= to; ++row)
        connection.execute("INSERT INTO t VALUES (" + std::to_string(row) + ")");
}

int64_t rows(CSQLiteConnection& connection) {
    return connection.integer("SELECT count(*) FROM t");
}

// What a reader that is not one of the plug-in's connections reads at the path, as another program
// would: the rows, or -1 when it fails.
int64_t rawCount(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    int64_t count = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// What a new connection opened on the path reads.
int64_t rowsAt(const std::string& path) {
    CSQLiteConnection reader(path);
    return rows(reader);
}

bool sameFile(const std::string& path, const CSQLitePathLogs::CFileId& id) {
    return CSQLitePathLogs::identify(path) == id;
}

// The renames that connections reported.
class CReport {
public:
    CSQLiteLogReport report() {
        return [this](const CSQLiteLogEvent& event) {
            std::lock_guard<std::mutex> guard(m_lock);
            for (const CSQLiteLogMove& move : event.moves)
                m_moves.push_back(fs::path(move.from).filename().string() + (move.back ? " back to " : " to ") +
                                  fs::path(move.to).filename().string() +
                                  (move.failure.empty() ? "" : ": " + move.failure));
            const char* folds[] = {"", "folded", "held", "failed"};
            if (event.fold != CSQLiteLogFold::none)
                m_folds.push_back(folds[static_cast<int>(event.fold)] +
                                  (event.foldFailure.empty() ? "" : " (" + event.foldFailure + ")") + ", kept " +
                                  fs::path(event.keptLog).filename().string() + " " +
                                  fs::path(event.keptIndex).filename().string());
        };
    }
    // The renames reported since the last call.
    std::vector<std::string> taken() { return _take(m_moves); }
    // How the last connections of moved files ended, since the last call.
    std::vector<std::string> folds() { return _take(m_folds); }

private:
    std::vector<std::string> _take(std::vector<std::string>& kept) {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> taken;
        taken.swap(kept);
        return taken;
    }

    std::mutex m_lock;
    std::vector<std::string> m_moves;
    std::vector<std::string> m_folds;
};

class PathLogs : public ::testing::Test {
protected:
    std::string file() const { return fs::weakly_canonical(temp.file("kestrel.db")).string(); }
    // A copy of the file as a backup makes it, beside it, moved onto the file later.
    static void backUp(const std::string& path) {
        CSQLiteConnection(path).execute("VACUUM INTO '" + backupOf(path) + "'");
    }
    static void restore(const std::string& path) {
        ASSERT_EQ(std::rename(backupOf(path).c_str(), path.c_str()), 0);
    }
    static std::string backupOf(const std::string& path) {
        return (fs::path(path).parent_path() / "backup.db").string();
    }

    hlx::test::CTempDir temp;
    CReport report;
};

const std::vector<std::string> kMovedAside{"kestrel.db-wal to kestrel.db-wal.moved-1",
                                           "kestrel.db-shm to kestrel.db-shm.moved-1"};

} // namespace path_logs_test

using namespace path_logs_test;

// A file replaced by its backup while a connection holds it with 50 rows in its log: the old log
// and index are renamed aside when a new connection opens, or when the old connection closes first,
// and every connection opened after reads the backup; the old one reads nothing more.
TEST_F(PathLogs, AReplacedFileIsNeverReadThroughTheOldFilesLog) {
    for (const bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst ? "the old connection closed first" : "a new connection opened first");
        hlx::test::CTempDir folder;
        const std::string path = fs::weakly_canonical(folder.file("kestrel.db")).string();
        makeFile(path, 1);
        backUp(path);
        auto old = std::make_unique<CSQLiteConnection>(path, false, report.report());
        insertRows(*old, 2, 51);
        const std::optional<CSQLitePathLogs::CFileId> oldLog = CSQLitePathLogs::identify(path + "-wal");
        ASSERT_TRUE(oldLog);
        restore(path);
        if (closedFirst) {
            old.reset();
            EXPECT_EQ(report.taken(), kMovedAside);
        }

        CSQLiteConnection fresh(path, false, report.report());
        EXPECT_EQ(rows(fresh), 1);
        EXPECT_EQ(report.taken(), closedFirst ? std::vector<std::string>{} : kMovedAside);
        EXPECT_TRUE(sameFile(path + "-wal.moved-1", *oldLog));
        EXPECT_FALSE(sameFile(path + "-wal", *oldLog));
        insertRows(fresh, 2, 2);
        EXPECT_EQ(rowsAt(path), 2);
        if (old) {
            EXPECT_TRUE(old->fileMoved());
            try {
                old->beginRead();
                ADD_FAILURE() << "the moved file was read";
            } catch (const CSQLiteError& e) {
                EXPECT_TRUE(e.fileMoved()) << e.what();
            }
            old.reset();
            EXPECT_EQ(report.taken(), std::vector<std::string>{});
        }
        CSQLiteConnection check(path);
        EXPECT_EQ(check.text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(rows(check), 2);
    }
}

// A file removed: a new one made at the path reads nothing of the old file's log.
TEST_F(PathLogs, ANewFileAtThePathOfARemovedOneStartsWithoutItsLog) {
    makeFile(file(), 1);
    CSQLiteConnection old(file(), false, report.report());
    insertRows(old, 2, 51);
    ASSERT_EQ(std::remove(file().c_str()), 0);
    {
        CSQLiteConnection made(file(), true, report.report());
        EXPECT_EQ(report.taken(), kMovedAside);
        made.execute("PRAGMA journal_mode = WAL; CREATE TABLE t(x)");
        made.noteLogs();
        EXPECT_EQ(rows(made), 0);
    }
    EXPECT_EQ(rowsAt(file()), 0);
}

// A file moved away and back while a connection holds it: its log and index, renamed aside while a
// new file stood at the path, are renamed back, and a new connection reads it with its log.
TEST_F(PathLogs, AFileBackAtItsPathGetsItsLogBack) {
    makeFile(file(), 1);
    CSQLiteConnection old(file(), false, report.report());
    insertRows(old, 2, 51);
    ASSERT_EQ(std::rename(file().c_str(), (file() + ".away").c_str()), 0);
    {
        CSQLiteConnection stranger(file(), true, report.report());
        stranger.execute("PRAGMA journal_mode = WAL; CREATE TABLE t(x)");
        stranger.noteLogs();
        EXPECT_EQ(rows(stranger), 0);
    }
    EXPECT_EQ(report.taken(), kMovedAside);
    ASSERT_EQ(std::rename((file() + ".away").c_str(), file().c_str()), 0);

    CSQLiteConnection back(file(), false, report.report());
    EXPECT_EQ(report.taken(), (std::vector<std::string>{"kestrel.db-wal.moved-1 back to kestrel.db-wal",
                                                        "kestrel.db-shm.moved-1 back to kestrel.db-shm"}));
    EXPECT_EQ(rows(back), 51);
    EXPECT_FALSE(old.fileMoved());
    insertRows(old, 52, 52);
    EXPECT_EQ(rows(back), 52);
}

// A file replaced by a copy of another that came with its own log and index, committed rows in the
// log, while a connection holds the old file: the copy's log is read and left where it is.
TEST_F(PathLogs, ALogThatCameWithItsFileIsReadAndLeftAsItIs) {
    hlx::test::CTempDir other;
    const std::string source = other.file("kestrel.db");
    makeFile(source, 1);
    CSQLiteConnection writer(source);
    insertRows(writer, 2, 31);
    makeFile(file(), 1);
    CSQLiteConnection old(file(), false, report.report());
    insertRows(old, 2, 51);
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::copy_file(source + suffix, file() + ".copy" + suffix);
    const std::optional<CSQLitePathLogs::CFileId> copiedLog = CSQLitePathLogs::identify(file() + ".copy-wal");
    for (const char* suffix : {"-wal", "-shm", ""})
        ASSERT_EQ(std::rename((file() + ".copy" + suffix).c_str(), (file() + suffix).c_str()), 0);

    CSQLiteConnection fresh(file(), false, report.report());
    EXPECT_EQ(rows(fresh), 31);
    EXPECT_TRUE(sameFile(file() + "-wal", *copiedLog));
    EXPECT_EQ(report.taken(), std::vector<std::string>{});
}

// The old log cannot be renamed aside (its new name would be too long): no connection opens through
// it, the old file's last close reports the failure, and every later open refuses again until the
// log is gone; nothing of it is lost meanwhile.
TEST_F(PathLogs, ALogThatCannotBeMovedAsideIsNeitherReadNorLost) {
    // "-journal" still fits into a name of 255 bytes, "-wal.moved-1" no longer does.
    const std::string path = fs::weakly_canonical(temp.file(std::string(243, 'k') + ".db")).string();
    makeFile(path, 1);
    backUp(path);
    auto old = std::make_unique<CSQLiteConnection>(path, false, report.report());
    insertRows(*old, 2, 51);
    const std::optional<CSQLitePathLogs::CFileId> oldLog = CSQLitePathLogs::identify(path + "-wal");
    restore(path);
    const auto refusal = [&] {
        try {
            CSQLiteConnection refused(path, false, report.report());
        } catch (const CSQLiteError& e) {
            return std::string(e.what());
        }
        return std::string("<opened>");
    };
    const std::string name = fs::path(path).filename().string();
    const std::string expected = "the log file '" + path +
                                 "-wal' of a database file that was moved or removed cannot be renamed to '" + path +
                                 "-wal.moved-1': File name too long";
    EXPECT_EQ(refusal(), expected);
    EXPECT_EQ(report.taken(), std::vector<std::string>{});
    old.reset();
    EXPECT_EQ(report.taken(),
              std::vector<std::string>{name + "-wal to " + name + "-wal.moved-1: File name too long"});
    EXPECT_EQ(refusal(), expected);
    EXPECT_TRUE(sameFile(path + "-wal", *oldLog));
    // The administrator takes the old file's log and index away.
    for (const char* suffix : {"-wal", "-shm"})
        ASSERT_TRUE(fs::remove(path + suffix));
    EXPECT_EQ(rowsAt(path), 1);
}

// Sessions opening and closing connections on the path from their own threads while the file is
// replaced under a connection that holds it, and the settler ticks beside them: every connection
// opened after the replacement reads the new file.
TEST_F(PathLogs, ConnectionsOpenedOnManyThreadsAfterAReplacementReadTheNewFile) {
    makeFile(file(), 1);
    backUp(file());
    CSQLiteConnection old(file(), false, report.report());
    insertRows(old, 2, 51);
    CSQLiteLogSettler settler(report.report(), std::chrono::milliseconds(1));
    std::atomic<bool> replaced{false};
    std::atomic<int> wrongReads{0};
    std::atomic<int> opensAfter{0};
    std::vector<std::thread> sessions;
    for (int session = 0; session < 6; ++session)
        sessions.emplace_back([&] {
            for (int round = 0; round < 40; ++round) {
                const bool after = replaced.load();
                try {
                    CSQLiteConnection connection(file(), false, report.report());
                    connection.setBusyTimeout(10000);
                    const int64_t read = rows(connection);
                    if (after) {
                        ++opensAfter;
                        if (read != 1)
                            ++wrongReads;
                    } else if (read != 1 && read != 51) {
                        ++wrongReads;
                    }
                } catch (const CSQLiteError& e) {
                    // Opened on the old file just before the replacement.
                    if (after || !e.fileMoved())
                        ++wrongReads;
                }
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    restore(file());
    replaced = true;
    for (std::thread& session : sessions)
        session.join();
    EXPECT_EQ(wrongReads.load(), 0);
    EXPECT_GT(opensAfter.load(), 0);
    EXPECT_EQ(report.taken(), kMovedAside);
    EXPECT_EQ(rowsAt(file()), 1);
}

// A file replaced while a connection holds it idle: the settler renames the old log and index aside
// within its tick, without a request, and a reader that is not one of the plug-in's connections then
// reads the new file alone. The settler's thread is joined when it goes.
TEST_F(PathLogs, TheSettlerRenamesAnOldLogAsideWithoutARequest) {
    makeFile(file(), 1);
    backUp(file());
    CSQLiteConnection old(file(), false, report.report());
    insertRows(old, 2, 51);
    restore(file());
    {
        CSQLiteLogSettler settler(report.report(), std::chrono::milliseconds(10));
        std::vector<std::string> moves;
        EXPECT_TRUE(hlx::test::waitUntil([&] {
            for (const std::string& move : report.taken())
                moves.push_back(move);
            return !moves.empty();
        }));
        EXPECT_EQ(moves, kMovedAside);
    }
    EXPECT_EQ(rawCount(file()), 1);
    EXPECT_TRUE(old.fileMoved());
}

// The last connection of a moved file folds its log into it; another program's reader that holds the
// file keeps the fold from ending, which is reported, and the renamed log, put beside the file under
// its name with nothing else holding it, gives the file back every row.
TEST_F(PathLogs, AMovedFilesLogIsFoldedIntoItOrKeptForIt) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "another reader holds the file" : "no other reader");
        hlx::test::CTempDir folder;
        const std::string path = fs::weakly_canonical(folder.file("kestrel.db")).string();
        const std::string kept = path + ".kept";
        makeFile(path, 1);
        backUp(path);
        auto last = std::make_unique<CSQLiteConnection>(path, false, report.report());
        insertRows(*last, 2, 51);
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
        if (!held)
            sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        insertRows(*last, 52, 61);
        ASSERT_EQ(::link(path.c_str(), kept.c_str()), 0);
        restore(path);
        last.reset();
        EXPECT_EQ(report.taken(), kMovedAside);
        EXPECT_EQ(report.folds(), std::vector<std::string>{std::string(held ? "held" : "folded") +
                                                           ", kept kestrel.db-wal.moved-1 kestrel.db-shm.moved-1"});
        sqlite3_close(reader);
        if (held) {
            EXPECT_LT(rawCount(kept), 61);
            ASSERT_EQ(std::rename((path + "-wal.moved-1").c_str(), (kept + "-wal").c_str()), 0);
            ASSERT_TRUE(fs::remove(path + "-shm.moved-1"));
        }
        EXPECT_EQ(rawCount(kept), 61);
    }
}

// The settler settles the path between the close of a moved file's last connection and the renames
// that follow it: the settler renames the log files aside, and the close still reports the fold with
// the names they are kept under.
TEST_F(PathLogs, AMovedFilesFoldIsReportedThoughTheSettlerSettlesBesideTheClose) {
    for (const char* suffix : {"", "-wal", "-shm"})
        temp.write("kestrel.db" + std::string(suffix), "");
    const std::shared_ptr<CSQLitePathLogs> logs = CSQLitePathLogs::forPath(file());
    const CSQLitePathLogs::CFileId id = *CSQLitePathLogs::identify(file());
    {
        const std::unique_lock<std::recursive_mutex> opening = logs->lockOpening();
        logs->settle(id, report.report());
        logs->joining(id);
        logs->joined(id);
    }
    ASSERT_EQ(std::rename(file().c_str(), (file() + ".away").c_str()), 0);
    ASSERT_EQ(logs->leaving(id, true), CSQLiteLeaving::lastMoved);
    std::thread settler;
    std::atomic<bool> locked{false};
    logs->left(
        id,
        [&](bool keepLogs) {
            EXPECT_TRUE(keepLogs);
            // The settler takes the opening lock before the close ends, and settles once it has.
            settler = std::thread([&] {
                const std::unique_lock<std::recursive_mutex> opening = logs->lockOpening();
                locked = true;
                logs->settleNow(report.report());
            });
            EXPECT_TRUE(hlx::test::waitUntil([&] { return locked.load(); }));
        },
        CSQLiteLogFold::folded, "", report.report());
    settler.join();
    EXPECT_EQ(report.taken(), kMovedAside);
    EXPECT_EQ(report.folds(),
              std::vector<std::string>{"folded, kept kestrel.db-wal.moved-1 kestrel.db-shm.moved-1"});
}

// The fold of a moved file's last connection fails for another reason than a reader (the file cannot
// grow: the process's file size limit stands at its size): the report says that it failed, with
// SQLite's reason, and where its log and index are kept.
TEST_F(PathLogs, AFoldThatFailsForAnotherReasonReportsSQLitesReason) {
    const int status = hlx::test::runInChild([&] {
        makeFile(file(), 1);
        backUp(file());
        auto last = std::make_unique<CSQLiteConnection>(file(), false, report.report());
        last->execute("CREATE TABLE grown(x)");
        for (int row = 0; row < 50; ++row)
            last->execute("INSERT INTO grown VALUES (randomblob(4000))");
        const uintmax_t size = fs::file_size(file());
        restore(file());
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(size), static_cast<rlim_t>(size)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        last.reset();
        const std::vector<std::string> expected{
            "failed (disk I/O error), kept kestrel.db-wal.moved-1 kestrel.db-shm.moved-1"};
        return report.taken() == kMovedAside && report.folds() == expected ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

// Every name aside of the old log, of its index, or of each in turn is taken: a connection that opens
// on the path is refused, and the refusal names the names that are taken.
TEST_F(PathLogs, TheRefusalNamesTheNamesAsideThatAreTaken) {
    struct CCase {
        const char* what;
        std::function<bool(int n, const std::string& suffix)> taken;
        std::string names;
    };
    const std::string path = file();
    const auto range = [&](const std::string& suffix) {
        return "'" + path + suffix + ".moved-1' to '" + path + suffix + ".moved-1000'";
    };
    const std::vector<CCase> cases = {
        {"the log's names", [](int, const std::string& suffix) { return suffix == "-wal"; },
         "every name from " + range("-wal") + " is taken"},
        {"the index's names", [](int, const std::string& suffix) { return suffix == "-shm"; },
         "every name from " + range("-shm") + " is taken"},
        {"each in turn", [](int n, const std::string& suffix) { return (n % 2 == 0) == (suffix == "-wal"); },
         "no number is free in both the names from " + range("-wal") + " and from " + range("-shm")},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(temp.path()))
            fs::remove(entry.path());
        makeFile(path, 1);
        backUp(path);
        auto old = std::make_unique<CSQLiteConnection>(path, false, report.report());
        insertRows(*old, 2, 11);
        for (int n = 1; n <= 1000; ++n)
            for (const std::string suffix : {"-wal", "-shm"})
                if (c.taken(n, suffix))
                    temp.write("kestrel.db" + suffix + ".moved-" + std::to_string(n), "");
        restore(path);
        try {
            CSQLiteConnection refused(path, false, report.report());
            ADD_FAILURE() << "a connection opened through the old log";
        } catch (const CSQLiteError& e) {
            EXPECT_EQ(e.what(),
                      "the log file '" + path +
                          "-wal' of a database file that was moved or removed cannot be renamed aside: " + c.names);
        }
        old.reset();
        report.taken();
        report.folds();
    }
}
