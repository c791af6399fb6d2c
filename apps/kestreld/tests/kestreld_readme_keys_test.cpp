// The README's key tables against the keys the daemon's code reads: a key the tables name must be one
// that a daemon with every plug-in reads, and every key it reads must be named in the README, or be one
// of the few kept out of it on purpose.

#include "kestreld_process.h"
#include "ploverctl_run.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace std::chrono_literals;
using hlx::test::readFile;

namespace {

// Read by nothing but the start's check of every boolean key: they change nothing.
const std::set<std::string> kInternalKeys = {
    "ipv6.enable",
    "rconsole.db.shared_connections",
    "system.db.sync_queries",
    "tftp.virtual_root.enforce",
};

// Read only where the daemon's settings use them: the console's port serves its default endpoints, and
// this daemon's console has endpoints of its own.
const std::set<std::string> kUnusedHere = {"rconsole.port"};

const std::regex kKeyPattern("`((?:tftp|system|rconsole|udp_publisher|ipv6)\\.[a-z0-9_.]*[a-z0-9_])[`=]");

// The keys in backquotes on the lines of the text that the filter takes.
template <class FILTER>
std::set<std::string> keysNamed(const std::string& text, FILTER takes) {
    std::set<std::string> keys;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!takes(line))
            continue;
        for (std::sregex_iterator it(line.begin(), line.end(), kKeyPattern), end; it != end; ++it)
            keys.insert((*it)[1]);
    }
    return keys;
}

std::string listed(const std::set<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys)
        text += "  " + key + "\n";
    return text;
}

} // namespace

TEST(KestreldReadme, ItsKeyTablesNameTheKeysTheCodeReads) {
    for (const char* plugin : {KESTREL_FILES_PLUGIN, KESTREL_ADMIN_PLUGIN, KESTREL_SQLITE_PLUGIN})
        if (!std::filesystem::exists(plugin))
            GTEST_SKIP() << plugin << " is not built";
    const std::string readme = readFile(KESTREL_SOURCE_DIR "/README.md");
    const std::set<std::string> inTables = keysNamed(readme, [](const std::string& line) { return line.rfind("|", 0) == 0; });
    const std::set<std::string> named = keysNamed(readme, [](const std::string&) { return true; });
    ASSERT_GT(inTables.size(), 30u) << "the README's key tables were not found";

    // Every plug-in, every log target, a download, an upload and a console session that opens the
    // database and sets a log key, which the logger reads anew.
    kestreld::test::CDaemon daemon({KESTREL_FILES_PLUGIN, KESTREL_ADMIN_PLUGIN, KESTREL_SQLITE_PLUGIN});
    const std::string root = daemon.folder().mkdir("root");
    daemon.folder().write("root/sample.txt", "sample\n");
    const uint16_t port = kestreld::test::freeUdpPort();
    daemon.folder().write("kestreld.conf",
                          "system.plugins=kestrel_files,kestrel_sqlite,kestrel_admin\n"
                          "system.storage.path=" + daemon.folder().path() + "\n"
                          "system.log.targets=file,stdout,syslog,eventlog,null,rsyslog\n"
                          "system.log.target.file=" + daemon.logPath() + "\n"
                          "system.log.target.rsyslog=127.0.0.1:" + std::to_string(ploverctl::test::silentPort()) + "\n"
                          "tftp.engine.listen_on=127.0.0.1\n"
                          "tftp.engine.port=" + std::to_string(port) + "\n"
                          "tftp.virtual_root=" + root + "\n"
                          "tftp.access.allow=[true]\n"
                          "rconsole.listen_on=127.0.0.1\n");
    daemon.start({"--nodaemon"});
    ASSERT_TRUE(daemon.waitForLog("has started", 20s * hlx::test::kSlowdown)) << daemon.log() << daemon.err();

    std::string content;
    std::string error;
    EXPECT_TRUE(kestreld::test::CTFTPClient(port).get("sample.txt", content, error)) << error;
    EXPECT_TRUE(kestreld::test::CTFTPClient(port).put("uploaded.txt", "uploaded\n", error)) << error;
    const ploverctl::test::CRun console = ploverctl::test::run(
        ploverctl::test::kestrelctl(),
        {"--server", "127.0.0.1:" + std::to_string(port), "--pass=", "--noheader", "-e", "cp", "-e",
         "set_properties\nsystem.log.levels=error,warning,info,audit,debug"},
        "", 60s * hlx::test::kSlowdown);
    EXPECT_EQ(console.status, 0) << console.out << console.err;
    daemon.signal(SIGTERM);
    ASSERT_EQ(daemon.waitExit(20s * hlx::test::kSlowdown), 0) << daemon.err();

    std::set<std::string> read;
    std::istringstream lines(readFile(daemon.keysReadPath()));
    for (std::string key; std::getline(lines, key);)
        read.insert(key);

    std::set<std::string> notRead;
    for (const std::string& key : inTables)
        if (read.count(key) == 0 && kUnusedHere.count(key) == 0)
            notRead.insert(key);
    EXPECT_TRUE(notRead.empty()) << "The README's tables name keys that no code read:\n" << listed(notRead);

    std::set<std::string> unnamed;
    for (const std::string& key : read)
        if (named.count(key) == 0 && kInternalKeys.count(key) == 0)
            unnamed.insert(key);
    EXPECT_TRUE(unnamed.empty()) << "The code reads keys that the README does not name:\n" << listed(unnamed);

    // A key kept out of the README on purpose is still one the code reads, and the README leaves it out.
    for (const std::string& key : kInternalKeys) {
        EXPECT_EQ(read.count(key), 1u) << key;
        EXPECT_EQ(named.count(key), 0u) << key;
    }
}
