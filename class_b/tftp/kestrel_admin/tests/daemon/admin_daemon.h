#pragma once

// kestreld with the local file plug-in, the console plug-in and (unless a test leaves it out) the SQLite
// plug-in, on loopback, for the console's end-to-end tests: the daemon's folder holds its storage (the
// key file), its database with the spec files, its log and a served root.

#include "kestreld_process.h"
#include "ploverctl_run.h"
#include "test_support/CRawConsoleClient.h"
#include "test_support/sql/hostile_where.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class CPrstSeedFixture;

namespace kestrel_admin::test {

using kestreld::test::lineWith;
using kestreld::test::queryAnswer;

// The lowest count of a quiet second: a session's thread and descriptors go a moment after its last
// log line.
size_t settled(const std::function<size_t()>& count);

// A TCP connection to the address and port, or -1.
int connectTo(const std::string& address, uint16_t port);

// A console request of the command and its key=value lines, each value sent unchanged.
std::string request(const std::string& command, const std::vector<std::string>& pairs = {});
// The value of the reply's line key=, empty when none.
std::string valueOf(const std::string& reply, const std::string& key);
bool acked(const std::string& reply);
bool isNak(const std::string& reply);
// The text with its mod_time values masked.
std::string masked(const std::string& text);
// Every line of a kestrelctl output, cut into its replies: each ends with the empty line after its
// code.
std::vector<std::string> repliesOf(const std::string& output);
// A kestrelctl transcript with its times and record ids (those of the refusals too) masked.
std::string transcript(const std::string& output);
// The same lines, or the first line that differs.
::testing::AssertionResult sameLines(const std::string& got, const std::string& expected);

using names_t = std::vector<std::string>;

// The records of a select reply: the lines of each up to its "-", and its last "code=" line.
struct Listing {
    std::vector<std::vector<std::string>> records;
    std::string end;

    // The values of the records' "name" lines, in their order.
    names_t names() const;
};
Listing listing(const std::string& reply);

// Every row of every table of the database file, as libsqlite3 reads them.
std::string everyRow(const std::string& file);
// The same without the key generators' table: a session's start and a refused write may raise them,
// since no key is issued twice.
std::string everyRecord(const std::string& file);

// A file of the daemon tests' own folder, read whole (empty when missing).
std::string testFile(const std::string& name);
// The hostile where corpus of the foundation's test support.
hlx::test::CHostileWhere hostileWhere();

class CAdminDaemon {
public:
    // Lines that follow the daemon's own: those of the test win over the defaults below them, since of
    // equal keys the first one counts.
    explicit CAdminDaemon(const std::string& lines = "rconsole.listen_on=127.0.0.1\n", bool database = true);

    // Fills the daemon's database, which must be stopped, through the seeding fixture on the daemon's
    // folders and settings: passwords are enciphered under the daemon's key file.
    void seed(const std::function<void(CPrstSeedFixture& seed)>& fill);
    // The administrator's password from here on, stored as the console stores it; before the start.
    void useAdminPassword(const std::string& password);
    // The database file in the daemon's folder.
    std::string databaseFile() const { return daemon.folder().file("kestrel.db"); }

    // Starts and waits until the daemon serves; false (with the log in the failure) when it did not.
    bool start();
    // The console port from the port answer (0 when none came).
    uint16_t consolePort();
    // SIGTERM and the exit code (-1 when it did not end in time).
    int stop(std::chrono::milliseconds limit = std::chrono::seconds(20 * hlx::test::kSlowdown));
    // Stops the daemon (which must end with 0), empties its log and starts it again on its configuration
    // as it is now; false as start gives it.
    bool restart();

    // A raw client connected to the console on 127.0.0.1, logged in as the administrator (with the
    // blank password unless useAdminPassword gave one, or in clear mode), its banner read; false when
    // any of that failed.
    bool session(hlx::test::CRawConsoleClient& client, bool secure = true);
    // The same as a database user with the password.
    bool userSession(hlx::test::CRawConsoleClient& client, const std::string& user, const std::string& password);

    // kestrelctl straight at the console's port, with a time-out well above its default: after a user
    // login the banner follows the start of the session's database.
    ploverctl::test::CRun ctl(const std::vector<std::string>& arguments, const std::string& input = "");
    // The replies of one kestrelctl session to the requests (texts of request()): the administrator's
    // with the blank password for the user "", else the database user's whose password is the name
    // followed by "-secret".
    std::vector<std::string> ctlReplies(const std::string& user, const std::string& requests);
    // A TFTP download of a file of the served root succeeds.
    bool downloads();

    kestreld::test::CDaemon daemon;
    uint16_t port;
    std::string root;

private:
    std::string m_lines;
    std::string m_adminPassword;
    uint16_t m_consolePort = 0;
};

} // namespace kestrel_admin::test
