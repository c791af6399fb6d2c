#pragma once

// The console's database file under a running daemon as an administrator meets it: kestrelctl sessions
// on a pipe, sessions that insert without pause, the README's own commands run as written, and the
// file read back with libsqlite3.

#include "admin_daemon.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kestrel_admin::test {

// How long a console session waits for a reply.
inline const std::chrono::milliseconds kConsoleReplyWait = std::chrono::milliseconds(30000) * hlx::test::kSlowdown;

// kestrelctl logged in as the administrator, reading its requests from a pipe.
class CConsole {
public:
    explicit CConsole(CAdminDaemon& admin);

    // Sends the requests and waits for as many replies; what they said, or empty when they did not come.
    std::string ask(const std::string& requests, size_t replies = 1);
    std::string count() { return ask(request("cp")); }
    // Inserts the policies NAME-1 to NAME-N; whether each was acknowledged.
    bool insert(const std::string& name, int n, const std::string& description = "");
    ploverctl::test::CRun end() { return m_run.finish(kConsoleReplyWait); }

private:
    ploverctl::test::CRunning m_run;
};

// The daemon ended with SIGKILL, as a crash ends it; a test failure when it did not end.
void killDaemon(CAdminDaemon& admin);
// The same, then a start on its log emptied.
void killAndStart(CAdminDaemon& admin);

// The reply of a count of n.
std::string counted(int n);
// The log's warnings and errors.
std::string problems(const std::string& log);
// The names PREFIX-1 to PREFIX-N.
std::set<std::string> named(const std::string& prefix, int n);
std::set<std::string> joined(std::set<std::string> one, const std::set<std::string>& other);

// The names of the policies in the database file, as libsqlite3 reads them.
std::set<std::string> storedPolicies(const std::string& file);
// How many policies lack their secured record or its memberships record in the file.
std::string brokenPolicies(const std::string& file);

// Raw console sessions of the administrator, each inserting the policies PREFIX<session>-1, -2, ...
// one at a time without pause, with a description of the size given, until stopped. Each insert
// acknowledged is kept with the moment its request was sent, the moment its reply came, and its oid.
class CWriters {
public:
    using clock = std::chrono::steady_clock;
    struct CAck {
        std::string name;
        std::string oid;
        clock::time_point sent;
        clock::time_point acked;
    };

    CWriters(CAdminDaemon& admin, const std::string& prefix, int sessions, size_t descriptionBytes = 0);
    ~CWriters() { stop(); }
    CWriters(const CWriters&) = delete;
    CWriters& operator=(const CWriters&) = delete;

    // Ends the sessions at their next reply (or when it fails) and joins them.
    void stop();
    // Waits until n more inserts than now are acknowledged; false when they did not come in time.
    bool waitForMore(size_t n);
    std::vector<CAck> acks() const;
    // The names acknowledged before the moment, and those whose request was sent after it.
    std::set<std::string> ackedBefore(clock::time_point moment) const;
    std::set<std::string> sentAfter(clock::time_point moment) const;
    // The replies that were neither acknowledgements nor the end of a daemon that was killed, one a line.
    std::string failures() const;
    // From now on a session whose request got no reply ends quietly: the daemon is being killed.
    void expectTheEnd() { m_ending = true; }

private:
    void _write(CAdminDaemon& admin, const std::string& prefix, const std::string& description);

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ending{false};
    mutable std::mutex m_lock;
    std::vector<CAck> m_acks;
    std::string m_failures;
    std::vector<std::thread> m_threads;
};

// The first words of the README's blocks of backing up and restoring: the live copy, the live restore
// and the restore with the service stopped.
inline constexpr const char* kReadmeLiveCopy = "sqlite3 /path/kestrel.db \".timeout 10000\" \"VACUUM INTO";
inline constexpr const char* kReadmeLiveRestore = "sqlite3 /path/kestrel.db \".timeout 10000\" \".restore";
inline constexpr const char* kReadmeStoppedRestore = "rm -f /path/kestrel.db-wal";

// The commands of the README's indented block that begins with the words, "/path/" made the folder and
// "/path/copy.db" the folder's file copy; empty when the README has no such block.
std::string readmeCommands(const std::string& firstWords, const std::string& folder, const std::string& copy);

// The result of commands run by sh, and how long they took.
struct CCommandRun {
    int status = -1;
    std::string output;
    std::chrono::milliseconds took{0};
};
CCommandRun runCommands(const std::string& commands, int seconds = 60 * hlx::test::kSlowdown);
// The README's block run as written, as readmeCommands gives it; a test failure when the README has
// no such block.
CCommandRun runReadme(const char* firstWords, const std::string& folder, const std::string& copy);

// A small file system of its own at the folder while it lives; false when mounting is not allowed.
class CSmallFileSystem {
public:
    explicit CSmallFileSystem(const std::string& folder, const std::string& size = "2m");
    ~CSmallFileSystem();
    CSmallFileSystem(const CSmallFileSystem&) = delete;
    CSmallFileSystem& operator=(const CSmallFileSystem&) = delete;
    bool mounted() const { return m_mounted; }
    // Writes a file until the file system has no room left.
    void fill() const;

private:
    std::string m_folder;
    bool m_mounted = false;
    mutable int m_fills = 0;
};

} // namespace kestrel_admin::test
