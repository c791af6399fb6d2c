/*
 * Drives a real daemon process for end-to-end tests and takes apart the text its console sends
 * back. CAdminDaemon writes a configuration into the daemon's folder when constructed; seed() and
 * useAdminPassword() then work on the stopped daemon, start() launches it, and the session and
 * kestrelctl helpers talk to the console port it reports. The free functions build requests, split
 * and search replies, and mask values that change between runs so that transcripts can be
 * compared. The database dumps turn table contents into one string, which lets a test compare the
 * state before and after an action.
 */
#include "admin_daemon.h"

#include "oodb_persistence/testing/prst_raw_database.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace kestrel_admin::test {

// Samples every 20 ms and keeps the minimum, so a count that is still falling, or rises for a
// moment, does not reach the caller. The function is called at least once, and the wait grows with
// kSlowdown.
size_t settled(const std::function<size_t()>& count) {
    size_t lowest = count();
    const auto end = std::chrono::steady_clock::now() + 1s * hlx::test::kSlowdown;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
        lowest = std::min(lowest, count());
    }
    return lowest;
}

// A colon selects IPv6, since a dotted IPv4 address has none. The caller owns the returned
// descriptor and must close it.
int connectTo(const std::string& address, uint16_t port) {
    const bool six = address.find(':') != std::string::npos;
    const int fd = ::socket(six ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int result = -1;
    if (six) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(port);
        ::inet_pton(AF_INET6, address.c_str(), &to.sin6_addr);
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    } else {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The extra newline gives the empty line that closes the request: command "x" with the pair "a=b"
// becomes "x\na=b\n\n".
std::string request(const std::string& command, const std::vector<std::string>& pairs) {
    std::string text = command + "\n";
    for (const std::string& pair : pairs)
        text += pair + "\n";
    return text + "\n";
}

// The key must stand at the start of a line, so asking for "id" does not match "oid=7". A missing
// key and an empty value both give an empty string.
std::string valueOf(const std::string& reply, const std::string& key) {
    const std::string start = key + "=";
    size_t at = reply.rfind(start, 0) == 0 ? 0 : reply.find("\n" + start);
    if (at == std::string::npos)
        return std::string();
    // A match after the first line points at the newline before the key, which has to be skipped
    // too. In "code=ack\noid=7\n" the key "oid" is found at 8, and 8 + 4 + 1 = 13 is the position
    // of "7".
    at += reply.compare(at, start.size(), start) == 0 ? start.size() : start.size() + 1;
    // For a last line without a newline, find gives npos and the oversized length is cut at the
    // end of the reply.
    return reply.substr(at, reply.find('\n', at) - at);
}

bool acked(const std::string& reply) {
    // The length check comes first because size() - 10 would wrap around on a shorter reply. An
    // ack is looked for at the end, as records may precede it, while isNak() looks at the start.
    return reply.size() >= 10 && reply.compare(reply.size() - 10, 10, "code=ack\n\n") == 0;
}

bool isNak(const std::string& reply) {
    return reply.rfind("code=nak\n", 0) == 0;
}

std::string masked(const std::string& text) {
    return std::regex_replace(text, std::regex("mod_time=[^\n]*"), "mod_time=*");
}

std::vector<std::string> repliesOf(const std::string& output) {
    std::vector<std::string> replies;
    std::istringstream lines(output);
    std::string line;
    std::string reply;
    bool coded = false;
    while (std::getline(lines, line)) {
        reply += line + "\n";
        // An empty line ends a reply only once a code line was seen; one that comes earlier stays
        // part of the reply.
        coded = coded || line.rfind("code=", 0) == 0;
        if (line.empty() && coded) {
            replies.push_back(reply);
            reply.clear();
            coded = false;
        }
    }
    // Output that breaks off in the middle of a reply is kept as a last, incomplete entry, so a
    // test can see it.
    if (!reply.empty())
        replies.push_back(reply);
    return replies;
}

std::string transcript(const std::string& output) {
    const std::string ids = std::regex_replace(masked(output), std::regex("oid=[0-9]+"), "oid=*");
    return std::regex_replace(ids, std::regex("record [0-9]+ of class"), "record * of class");
}

::testing::AssertionResult sameLines(const std::string& got, const std::string& expected) {
    // Comparing by getline means that a missing newline at the very end makes no difference, while
    // a missing or additional line does.
    std::istringstream gotLines(got);
    std::istringstream wantLines(expected);
    std::string gotLine;
    std::string wantLine;
    for (int line = 1;; ++line) {
        const bool more = static_cast<bool>(std::getline(gotLines, gotLine));
        const bool wanted = static_cast<bool>(std::getline(wantLines, wantLine));
        if (!more && !wanted)
            return ::testing::AssertionSuccess();
        if (!more || !wanted || gotLine != wantLine)
            return ::testing::AssertionFailure() << "line " << line << ": got \"" << (more ? gotLine : "<end>")
                                                 << "\", expected \"" << (wanted ? wantLine : "<end>") << "\"";
    }
}

// A record without a name line adds nothing, so positions here match those in records only when
// each record has one.
names_t Listing::names() const {
    names_t out;
    for (const auto& record : records)
        for (const std::string& line : record)
            if (line.rfind("name=", 0) == 0)
                out.push_back(line.substr(5));
    return out;
}

// A record is stored when its "-" line arrives; lines after the last "-" that carry no code are
// dropped. Of several code lines the last one stays in end.
Listing listing(const std::string& reply) {
    Listing out;
    std::istringstream in(reply);
    std::string line;
    std::vector<std::string> current;
    while (std::getline(in, line)) {
        if (line == "-") {
            out.records.push_back(current);
            current.clear();
        } else if (line.rfind("code=", 0) == 0) {
            out.end = line;
        } else if (!line.empty()) {
            current.push_back(line);
        }
    }
    return out;
}

namespace {
// The query passed as tables must give table names in its first column. Rows are sorted by their
// first column, so the dump does not hang on the order in which SQLite happens to return them.
std::string rowsOf(const std::string& file, const std::string& tables) {
    prst_test::RawDatabase raw(file);
    std::string all;
    for (const auto& table : raw.rows(tables)) {
        all += "#" + table.at(0) + "\n";
        for (const auto& row : raw.rows("SELECT * FROM \"" + table.at(0) + "\" ORDER BY 1"))
            for (const std::string& value : row)
                all += value + "|";
        all += "\n";
    }
    return all;
}
} // namespace

std::string everyRow(const std::string& file) {
    return rowsOf(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
}

std::string everyRecord(const std::string& file) {
    return rowsOf(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'SCHEMA_GENERATORS' "
                        "ORDER BY name");
}

std::string testFile(const std::string& name) {
    std::ifstream in(std::string(HLX_PRST_SHIPPED_SPEC_DIR) + "/../tftp/kestrel_admin/tests/daemon/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

hlx::test::CHostileWhere hostileWhere() {
    return hlx::test::readHostileWhere(std::string(HLX_PRST_SHIPPED_SPEC_DIR) +
                                       "/../../class_a/test_support/sql/hostile_where.txt");
}

namespace {
// The plug-ins given to the daemon object here must agree with the system.plugins line that the
// constructor writes for the same flag.
std::vector<std::string> pluginsOf(bool database) {
    std::vector<std::string> plugins{KESTREL_FILES_PLUGIN, KESTREL_ADMIN_PLUGIN};
    if (database)
        plugins.push_back(KESTREL_SQLITE_PLUGIN);
    return plugins;
}
} // namespace

// The text in lines must end with a newline, since the system.plugins setting is appended directly
// to it. A copy is kept because seed() applies the same settings to its fixture.
CAdminDaemon::CAdminDaemon(const std::string& lines, bool database)
    : daemon(pluginsOf(database)), port(kestreld::test::freeUdpPort()), m_lines(lines) {
    root = daemon.folder().mkdir("root");
    // downloads() compares against exactly this text, so the two must change together.
    daemon.folder().write("root/sample.txt", "served beside the console\n");
    daemon.writeConfig(lines + (database ? "system.plugins=kestrel_files,kestrel_admin,kestrel_sqlite\n"
                                         : "system.plugins=kestrel_files,kestrel_admin\n") +
                           "system.storage.path=" +
                           daemon.folder().path() +
                           "\n"
                           "tftp.virtual_root=" +
                           root +
                           "\n"
                           "tftp.access.allow=[true]\n",
                       port);
}

bool CAdminDaemon::start() {
    // At most three attempts are made, and only a taken port leads to another one.
    for (int attempt = 1;; ++attempt) {
        // A new process may listen on another console port.
        m_consolePort = 0;
        // What an earlier run logged does not count.
        const size_t from = daemon.log().size();
        daemon.start({"--nodaemon"});
        const auto end = std::chrono::steady_clock::now() + 20s * hlx::test::kSlowdown;
        // Returns only what was logged after this attempt began; the size check also keeps substr
        // from throwing when the log is shorter than before.
        const auto logged = [this, from] {
            const std::string log = daemon.log();
            return log.size() > from ? log.substr(from) : std::string();
        };
        std::string log = logged();
        // A logged shutdown ends the wait early, so a failed start does not use up the whole 20
        // seconds.
        while (log.find("has started") == std::string::npos && log.find("has shut down") == std::string::npos &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
            log = logged();
        }
        if (log.find("has started") != std::string::npos)
            return true;
        // The port was free when it was chosen, but a socket of a test beside this one may have taken it
        // since: the daemon starts again on another.
        const std::string taken =
            "failed to create a socket for 127.0.0.1:" + std::to_string(port) + ". (Address already in use)";
        // The old process must have ended before its configuration is rewritten and a new one is
        // started, which is why waitExit() is the last condition.
        if (attempt == 3 || log.find(taken) == std::string::npos || daemon.waitExit(20s) < 0)
            return false;
        const std::string text = hlx::test::readFile(daemon.folder().file("kestreld.conf"));
        port = kestreld::test::freeUdpPort();
        // The first group keeps the newline before the setting, and $1 puts it back, so the
        // neighbouring line stays separate and a key that merely ends in this name is not touched.
        const std::regex portLine(R"((^|\n)tftp\.engine\.port=[0-9]+\n)");
        daemon.folder().write("kestreld.conf",
                              std::regex_replace(text, portLine, "$1tftp.engine.port=" + std::to_string(port) + "\n"));
    }
}

// Asks over the TFTP port once and remembers the answer until the next start(). An empty answer is
// not remembered, so a later call asks again.
uint16_t CAdminDaemon::consolePort() {
    if (m_consolePort == 0) {
        const std::string answer = queryAnswer(port, "config_port");
        if (!answer.empty())
            m_consolePort = static_cast<uint16_t>(std::stoul(answer));
    }
    return m_consolePort;
}

int CAdminDaemon::stop(std::chrono::milliseconds limit) {
    daemon.signal(SIGTERM);
    return daemon.waitExit(limit);
}

bool CAdminDaemon::restart() {
    if (stop() != 0)
        return false;
    // Emptied only after the process has ended, so that the log then holds the new run alone.
    daemon.folder().write("kestreld.log", "");
    return start();
}

void CAdminDaemon::seed(const std::function<void(CPrstSeedFixture& seed)>& fill) {
    CPrstSeedFixture fixture(daemon.folder().path(), daemon.folder().path());
    // The daemon's own settings (a key file named in them, for one) come before the fixture's.
    const hlx::CStringMap settings(m_lines);
    // Of equal keys the first counts for the daemon, so later duplicates are skipped to give the
    // fixture the same values.
    std::set<std::string> taken;
    for (const auto& [key, value] : settings)
        if (taken.insert(key).second)
            fixture.host().settings.set(key, value);
    // The settings have to be in place before the fixture opens, and fill may use it only between
    // open and close.
    fixture.open();
    fill(fixture);
    fixture.close();
}

// The line goes to the end of the configuration, where an earlier rconsole.password would win over
// it. It therefore suits one call per daemon, with no such setting in the constructor's lines.
void CAdminDaemon::useAdminPassword(const std::string& password) {
    std::string stored;
    seed([&](CPrstSeedFixture& fixture) { stored = fixture.encipher(password); });
    const std::string config = daemon.folder().file("kestreld.conf");
    daemon.folder().write("kestreld.conf", hlx::test::readFile(config) + "rconsole.password=" + stored + "\n");
    m_adminPassword = password;
}

bool CAdminDaemon::session(hlx::test::CRawConsoleClient& client, bool secure) {
    if (!client.connect(consolePort()))
        return false;
    // The empty user name selects the administrator. In clear mode the login is left out and the
    // banner is the first thing read.
    if (secure && !client.login(m_adminPassword, std::string(), 10000 * hlx::test::kSlowdown))
        return false;
    return client.readReply(10000 * hlx::test::kSlowdown).rfind("Connected to TFTP Kestrel on ", 0) == 0;
}

bool CAdminDaemon::userSession(hlx::test::CRawConsoleClient& client, const std::string& user,
                               const std::string& password) {
    if (!client.connect(consolePort()) || !client.login(password, user, 10000 * hlx::test::kSlowdown))
        return false;
    // The banner gets twice the time allowed in session(), as the user's database session starts
    // before it.
    return client.readReply(20000 * hlx::test::kSlowdown).rfind("Connected to TFTP Kestrel on ", 0) == 0;
}

ploverctl::test::CRun CAdminDaemon::ctl(const std::vector<std::string>& arguments, const std::string& input) {
    // The time-out passed to kestrelctl is half the limit set for its process, so the tool can
    // report its own time-out before it is cut off.
    std::vector<std::string> words{"--direct", "127.0.0.1:" + std::to_string(consolePort()), "-t",
                                   std::to_string(30 * hlx::test::kSlowdown)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return ploverctl::test::run(ploverctl::test::kestrelctl(), words, input,
                                std::chrono::seconds(60 * hlx::test::kSlowdown));
}

std::vector<std::string> CAdminDaemon::ctlReplies(const std::string& user, const std::string& requests) {
    // For the user "anna" this passes "-u anna -p anna-secret", so a seeded user needs that
    // password. The administrator's branch works only while no password was set through
    // useAdminPassword().
    const ploverctl::test::CRun run = user.empty() ? ctl({"-p=", "--noheader"}, requests)
                                                   : ctl({"-u", user, "-p", user + "-secret", "--noheader"}, requests);
    // A failed expectation marks the test but does not stop it, so whatever output arrived is
    // still returned. Other exit codes pass here and are left to the caller's look at the replies.
    EXPECT_NE(run.status, -1) << run.err;
    return repliesOf(run.out);
}

bool CAdminDaemon::downloads() {
    // Reads port at the time of the call, because start() may have moved the daemon to another
    // one.
    kestreld::test::CTFTPClient client(port);
    std::string content;
    std::string error;
    return client.get("sample.txt", content, error) && content == "served beside the console\n";
}

} // namespace kestrel_admin::test
