#include "sqlite_test_host.h"

#include "kestrel_sqlite/CSQLiteConnection.h"
#include "kestrel_sqlite/CSQLiteFacade.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
// The writer program, its standard output on a pipe that the test reads.
class CWriter {
public:
    CWriter(const std::string& folder, const char* mode) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        std::vector<std::string> args = {KESTREL_SQLITE_CRASH_WRITER, folder, mode};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        m_out = ends[0];
    }
    ~CWriter() {
        kill();
        if (m_out >= 0)
            ::close(m_out);
    }

    bool started() const { return m_pid > 0; }
    // Reads what has arrived, waiting up to the time for something; false at the end of the output.
    bool read(int milliseconds) {
        pollfd ready{m_out, POLLIN, 0};
        if (::poll(&ready, 1, milliseconds) <= 0)
            return true;
        char buffer[4096];
        const ssize_t got = ::read(m_out, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        m_text.append(buffer, static_cast<size_t>(got));
        return true;
    }
    // The whole lines written so far.
    std::vector<std::string> lines() const {
        std::vector<std::string> found;
        size_t start = 0;
        for (size_t end = m_text.find('\n'); end != std::string::npos; end = m_text.find('\n', start)) {
            found.push_back(m_text.substr(start, end - start));
            start = end + 1;
        }
        return found;
    }
    void kill() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    void drain() {
        while (read(1000)) {
        }
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_text;
};

std::vector<int64_t> keysIn(const std::string& line) {
    std::istringstream words(line);
    std::vector<int64_t> keys;
    std::string word;
    while (words >> word)
        if (word != "open")
            keys.push_back(std::stoll(word));
    return keys;
}

std::set<int64_t> storedKeys(const std::string& file) {
    CSQLiteConnection connection(file);
    CSQLiteStatement rows(connection.handle(), "SELECT PK FROM hlx_accounts");
    std::set<int64_t> keys;
    while (rows.step())
        keys.insert(rows.integer(0));
    return keys;
}

std::string integrity(const std::string& file) {
    return CSQLiteConnection(file).text("PRAGMA integrity_check");
}

class Crash : public ::testing::Test {
protected:
    std::string database() const { return temp.file("kestrel.db"); }
    hlx::test::CTempDir temp;
};
} // namespace

TEST_F(Crash, AWriterKilledAtAnyMomentLosesNoCommittedTransaction) {
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::set<int64_t> reported;
    size_t unreported = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CWriter writer(temp.path(), "loop");
        ASSERT_TRUE(writer.started());
        // Most rounds kill a writer in its loop, the others one that may still be opening the file.
        if (round % 4 != 3) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (writer.lines().empty() && std::chrono::steady_clock::now() < deadline)
                ASSERT_TRUE(writer.read(100)) << "the writer ended";
            ASSERT_FALSE(writer.lines().empty());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        writer.kill();
        writer.drain();
        for (const std::string& line : writer.lines())
            for (int64_t key : keysIn(line))
                reported.insert(key);

        ASSERT_EQ(integrity(database()), "ok");
        const std::set<int64_t> stored = storedKeys(database());
        for (int64_t key : reported)
            ASSERT_EQ(stored.count(key), 1u) << "reported key " << key << " is missing";
        const size_t now = stored.size() - reported.size();
        // Only the transaction whose report the kill cut off may be there unreported, whole.
        EXPECT_TRUE(now - unreported == 0 || now - unreported == 5) << now - unreported;
        unreported = now;
    }
    EXPECT_GT(reported.size(), 0u);
}

TEST_F(Crash, AWriterKilledInsideItsTransactionLeavesNoneOfIt) {
    CWriter writer(temp.path(), "hold");
    ASSERT_TRUE(writer.started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (writer.lines().empty() && std::chrono::steady_clock::now() < deadline)
        ASSERT_TRUE(writer.read(100)) << "the writer ended";
    ASSERT_EQ(writer.lines().size(), 1u);
    const std::vector<int64_t> open = keysIn(writer.lines().front());
    ASSERT_EQ(open.size(), 5u);
    writer.kill();
    EXPECT_EQ(integrity(database()), "ok");
    EXPECT_EQ(storedKeys(database()), std::set<int64_t>());
}

// The pages of a transaction larger than the page cache reach the write-ahead log before its commit:
// a kill then leaves uncommitted frames in the log, which the next open must pass over.
TEST_F(Crash, AWriterKilledWithItsTransactionInTheLogLeavesNoneOfIt) {
    CWriter writer(temp.path(), "spill");
    ASSERT_TRUE(writer.started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const auto opened = [&] { return !writer.lines().empty() && writer.lines().back().rfind("open", 0) == 0; };
    while (!opened() && std::chrono::steady_clock::now() < deadline)
        ASSERT_TRUE(writer.read(100)) << "the writer ended";
    ASSERT_TRUE(opened());
    const std::vector<std::string> lines = writer.lines();
    ASSERT_EQ(lines.size(), 3u);
    std::set<int64_t> committed;
    for (size_t line = 0; line < 2; ++line)
        for (int64_t key : keysIn(lines[line]))
            committed.insert(key);
    ASSERT_EQ(committed.size(), 10u);
    const std::vector<int64_t> log = keysIn(lines[2]);
    ASSERT_EQ(log.size(), 2u);
    // Much of the transaction's 1000 rows of 8000 bytes lie in the log, uncommitted.
    EXPECT_GT(log[1] - log[0], int64_t(2) << 20) << "log before " << log[0] << ", after " << log[1];
    writer.kill();

    EXPECT_EQ(integrity(database()), "ok");
    EXPECT_EQ(storedKeys(database()), committed);
    EXPECT_EQ(CSQLiteConnection(database()).integer("SELECT count(*) FROM hlx_accounts WHERE length(DESCRIPTION) > 0"),
              0);
}

namespace {
class Durability : public sqlite_test::SQLitePlugin {};
} // namespace

// Read back from SQLite, not taken for granted: every connection keeps a write-ahead log and syncs
// every commit, on a file it made, on one that another connection holds open, and on reopening.
TEST_F(Durability, EveryConnectionRunsWithTheLogAndFullSync) {
    CSQLiteFacade made(&host);
    ASSERT_TRUE(made.open("", temp.path(), 23, true)) << host.takeFailure();
    CSQLiteFacade second(&host);
    ASSERT_TRUE(second.open("", temp.path(), 23, false)) << host.takeFailure();
    for (CSQLiteFacade* facade : {&made, &second}) {
        EXPECT_EQ(facade->journalMode(), "wal");
        EXPECT_EQ(facade->synchronousLevel(), 2);
    }
    made.close();
    second.close();
    CSQLiteFacade reopened(&host);
    ASSERT_TRUE(reopened.open("", temp.path(), 23, false)) << host.takeFailure();
    EXPECT_EQ(reopened.journalMode(), "wal");
    EXPECT_EQ(reopened.synchronousLevel(), 2);
}
