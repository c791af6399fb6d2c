/*
 * Helpers for tests that kill and restart a daemon or fill its disk, then compare what the console
 * acknowledged with what the database file holds. Requests go either through one long-lived
 * kestrelctl process or through several writer threads, which record when an insert was sent and
 * acknowledged. After a kill, those times give the names to look for among the rows read straight
 * from the file. Other helpers run command blocks taken from the README and mount a small file
 * system that can be filled up.
 */
#include "database_files.h"

#include "oodb_persistence/testing/prst_raw_database.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace kestrel_admin::test {

namespace {
// The replies the text holds: each has a line "code=...", and ends with an empty line.
size_t repliesIn(const std::string& text) {
    // The smaller count wins, so a reply still arriving is not counted:
    // "code=ack\n\ncount=3\ncode=a" has two codes but one empty line, which makes one reply.
    const size_t ended = hlx::test::occurrences(text, "\n\n");
    // A code at the very start of the text has no newline before it and is added separately.
    const size_t codes = hlx::test::occurrences(text, "\ncode=") + (text.rfind("code=", 0) == 0 ? 1 : 0);
    return std::min(ended, codes);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // searched text cannot loop for ever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace

CConsole::CConsole(CAdminDaemon& admin)
    : m_run(ploverctl::test::kestrelctl(), {"--direct", "127.0.0.1:" + std::to_string(admin.consolePort()), "-t",
                                            std::to_string(30 * hlx::test::kSlowdown), "-p=", "--noheader"}) {}

// The output accumulates over the life of the process, so the replies are counted on top of those
// already there and the old part is cut off. A timeout gives an empty string, even if some of the
// replies came.
std::string CConsole::ask(const std::string& requests, size_t replies) {
    const std::string before = m_run.output();
    m_run.write(requests);
    std::string now;
    const bool came = hlx::test::waitUntil(
        [&] {
            now = m_run.output();
            return repliesIn(now) >= repliesIn(before) + replies;
        },
        static_cast<int>(kConsoleReplyWait.count()));
    return came ? now.substr(before.size()) : std::string();
}

// Sends all n requests before waiting for a reply. The names run from name-1 to name-n, as named()
// builds them for comparison.
bool CConsole::insert(const std::string& name, int n, const std::string& description) {
    std::string requests;
    for (int i = 1; i <= n; ++i)
        requests += request("ip", {"name=" + name + "-" + std::to_string(i), "description=" + description});
    const std::string replies = ask(requests, static_cast<size_t>(n));
    return hlx::test::occurrences(replies, "code=ack\n") == static_cast<size_t>(n) &&
           replies.find("code=nak") == std::string::npos;
}

void killDaemon(CAdminDaemon& admin) {
    admin.daemon.signal(SIGKILL);
    EXPECT_EQ(admin.daemon.waitExit(kConsoleReplyWait), 128 + SIGKILL);
}

// The log is emptied between the two runs, so the message of a failed start shows the new run's
// problems. A failed ASSERT_TRUE leaves this function but not the caller.
void killAndStart(CAdminDaemon& admin) {
    killDaemon(admin);
    admin.daemon.folder().write("kestreld.log", "");
    ASSERT_TRUE(admin.start()) << problems(admin.daemon.log());
}

std::string counted(int n) {
    return "count=" + std::to_string(n) + "\ncode=ack\n\n";
}

std::string problems(const std::string& log) {
    std::string lines;
    size_t at = 0;
    while (at < log.size()) {
        // A last line without a newline ends at the end of the log.
        const size_t end = std::min(log.find('\n', at), log.size());
        const std::string line = log.substr(at, end - at);
        if (line.rfind("[warning]", 0) == 0 || line.rfind("[error]", 0) == 0)
            lines += line + "\n";
        at = end + 1;
    }
    return lines;
}

std::set<std::string> named(const std::string& prefix, int n) {
    std::set<std::string> names;
    for (int i = 1; i <= n; ++i)
        names.insert(prefix + "-" + std::to_string(i));
    return names;
}

std::set<std::string> joined(std::set<std::string> one, const std::set<std::string>& other) {
    one.insert(other.begin(), other.end());
    return one;
}

std::set<std::string> storedPolicies(const std::string& file) {
    std::set<std::string> names;
    for (const auto& row : prst_test::RawDatabase(file).rows("SELECT NAME FROM tftp_policy"))
        names.insert(row.at(0));
    return names;
}

// The left joins keep a policy whose secured object or domain membership row is missing, with NULL
// in the key. The count comes back as text, "0" when every policy has both.
std::string brokenPolicies(const std::string& file) {
    return prst_test::RawDatabase(file).value(
        "SELECT count(*) FROM tftp_policy P LEFT JOIN hlx_secured_object S ON S.PK = P.SECURED_REF "
        "LEFT JOIN hlx_domain_mships M ON M.PK = S.DOM_MEMBERSHIPS_REF WHERE S.PK IS NULL OR M.PK IS NULL");
}

// The threads use this object and admin by reference, so both must outlive them. The name is
// copied, since the loop's values are gone when a thread runs: prefix "w" gives session 2 the
// names w2-1, w2-2 and so on.
CWriters::CWriters(CAdminDaemon& admin, const std::string& prefix, int sessions, size_t descriptionBytes) {
    const std::string description(descriptionBytes, 'd');
    for (int session = 0; session < sessions; ++session)
        m_threads.emplace_back(
            [this, &admin, description, name = prefix + std::to_string(session)] { _write(admin, name, description); });
}

void CWriters::_write(CAdminDaemon& admin, const std::string& prefix, const std::string& description) {
    hlx::test::CRawConsoleClient session;
    if (!admin.session(session)) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_failures += prefix + ": no session\n";
        return;
    }
    // The stop flag is looked at between requests, so a request under way still gets its reply
    // recorded.
    for (int n = 1; !m_stop; ++n) {
        const std::string name = prefix + "-" + std::to_string(n);
        const clock::time_point sent = clock::now();
        const std::string reply = session.request(request("ip", {"name=" + name, "description=" + description}),
                                                  static_cast<int>(kConsoleReplyWait.count()));
        std::lock_guard<std::mutex> guard(m_lock);
        if (acked(reply)) {
            // The time of the acknowledgement is taken after the reply and under the lock, so it
            // may be late but not early.
            m_acks.push_back({name, valueOf(reply, "oid"), sent, clock::now()});
            continue;
        }
        // While m_ending is set, a missing reply is expected and ends the thread without a
        // failure; a nak is still recorded.
        if (!(m_ending && reply.empty()))
            m_failures += name + ": " + (reply.empty() ? "<no reply>" : reply) + "\n";
        return;
    }
}

// The flag must be set before joining, or the threads would keep writing. Clearing the list makes
// a second call harmless.
void CWriters::stop() {
    m_stop = true;
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

// Counts from the moment of the call. A failure ends the wait early, and then the result is false
// even if enough acknowledgements came.
bool CWriters::waitForMore(size_t n) {
    const size_t wanted = acks().size() + n;
    return hlx::test::waitUntil([&] { return acks().size() >= wanted || !failures().empty(); },
                                static_cast<int>(kConsoleReplyWait.count())) &&
           failures().empty();
}

std::vector<CWriters::CAck> CWriters::acks() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_acks;
}

// An insert sent before the moment and acknowledged after it is neither here nor in sentAfter():
// its outcome is open. Sent at 5 and acknowledged at 7, it is in neither set for moment 6.
std::set<std::string> CWriters::ackedBefore(clock::time_point moment) const {
    std::set<std::string> names;
    for (const CAck& ack : acks())
        if (ack.acked < moment)
            names.insert(ack.name);
    return names;
}

std::set<std::string> CWriters::sentAfter(clock::time_point moment) const {
    std::set<std::string> names;
    for (const CAck& ack : acks())
        if (ack.sent > moment)
            names.insert(ack.name);
    return names;
}

std::string CWriters::failures() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failures;
}

// The block starts at the first line indented by four or more spaces that begins with firstWords.
// It ends at the first line with another indent, an empty one included. Without such a line the
// result is empty.
std::string readmeCommands(const std::string& firstWords, const std::string& folder, const std::string& copy) {
    std::istringstream readme(hlx::test::readFile(KESTREL_SOURCE_DIR "/README.md"));
    std::string commands;
    std::string indent;
    std::string line;
    while (std::getline(readme, line)) {
        const size_t text = line.find_first_not_of(' ');
        if (indent.empty()) {
            if (text != std::string::npos && text >= 4 && line.compare(text, firstWords.size(), firstWords) == 0)
                indent = line.substr(0, text);
            else
                continue;
        } else if (line.compare(0, indent.size(), indent) != 0 || text != indent.size()) {
            break;
        }
        commands += line.substr(indent.size()) + "\n";
    }
    // The longer path goes first, because replacing "/path/" would also change the start of
    // "/path/copy.db".
    replaceAll(commands, "/path/copy.db", folder + "/" + copy);
    replaceAll(commands, "/path/", folder + "/");
    return commands;
}

CCommandRun runCommands(const std::string& commands, int seconds) {
    const hlx::test::CTempDir place;
    const std::string script = place.write("commands.sh", commands);
    const std::string output = place.file("output");
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(
        ("timeout -s KILL " + std::to_string(seconds) + " sh " + script + " >" + output + " 2>&1 </dev/null").c_str());
    // A status of -1 means that the shell did not end by a normal exit.
    CCommandRun run;
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = hlx::test::readFile(output);
    return run;
}

CCommandRun runReadme(const char* firstWords, const std::string& folder, const std::string& copy) {
    const std::string commands = readmeCommands(firstWords, folder, copy);
    // The expectation does not stop the run, and an empty script would exit with 0, so the status
    // alone does not show a missing block.
    EXPECT_FALSE(commands.empty()) << "the README has no block beginning with " << firstWords;
    return runCommands(commands);
}

CSmallFileSystem::CSmallFileSystem(const std::string& folder, const std::string& size) : m_folder(folder) {
    std::filesystem::create_directories(folder);
    // Mounting needs privileges; a refusal is kept in m_mounted, and the folder then stays an
    // ordinary one.
    m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) == 0;
}

CSmallFileSystem::~CSmallFileSystem() {
    // The detaching unmount works even while a process still has files open there.
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
}

// Must be called only while the small file system is mounted, since it writes until no space is
// left. The fillers stay, and another call adds a new one that takes up space freed since.
void CSmallFileSystem::fill() const {
    const std::string filler = m_folder + "/filler." + std::to_string(m_fills++);
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Saved at once, because close() may change errno.
    const int error = errno;
    ::close(fd);
    EXPECT_EQ(error, ENOSPC);
}

} // namespace kestrel_admin::test
