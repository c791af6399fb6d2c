// set_properties against kestreld with the local file plug-in and the console (the database too where the
// keys are its own), then a start of what was stored: what a request acks is what the next start reads,
// and what it naks is not stored, byte for byte.
#include "admin_daemon.h"
#include "extended/CConfigReaders.h"
#include "kestreld_process.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "standard/hlx_text.h"
#include "test_support/CRawConsoleClient.h"
#include "test_support/hlx_test.h"
#include "tftp_server/CTFTPConfigNames.h"

#include <barrier>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Named, not anonymous: the daemon tests are built as one unit, where each file's helpers must keep
// their own names.
namespace settings_readers_test {

using kestrel_admin::test::CAdminDaemon;

const char* const kAck = "code=ack\n\n";
const int kWait = 20000 * hlx::test::kSlowdown;

std::string nak(const std::string& message) {
    return "code=nak\nmessage=" + message + "\n\n";
}

class SettingsReaders : public ::testing::Test {
protected:
    void TearDown() override {
        m_client.close();
        if (m_daemon && m_daemon->daemon.pid() > 0) {
            EXPECT_EQ(m_daemon->stop(), 0) << m_daemon->daemon.log();
        }
    }

    // A daemon whose configuration has each of the lines in place of the line of its key (or added), so
    // that no key stands twice.
    void prepare(const std::vector<std::pair<std::string, std::string>>& lines, bool database = false) {
        m_daemon = std::make_unique<CAdminDaemon>("rconsole.listen_on=127.0.0.1\n", database);
        hlx::CStringMap settings(readConfig());
        for (const auto& line : lines) {
            settings.erase(line.first);
            settings.add(line.first, line.second);
        }
        m_daemon->daemon.folder().write("kestreld.conf", settings.string());
    }
    void start() {
        ASSERT_TRUE(m_daemon->start()) << m_daemon->daemon.log() << m_daemon->daemon.err();
        ASSERT_TRUE(m_daemon->session(m_client)) << m_daemon->daemon.log();
    }
    // Stops the daemon, which must end with 0, and starts it on what was stored, with a new session;
    // the keys its code asks for are recorded afresh.
    void restart() {
        m_client.close();
        ASSERT_EQ(m_daemon->stop(), 0) << m_daemon->daemon.log();
        m_daemon->daemon.folder().write("keys-read", "");
        m_daemon->daemon.folder().write("kestreld.log", "");
        start();
    }

    std::string request(const std::string& lines) { return m_client.request(lines + "\n\n", kWait); }
    std::string readConfig() const { return hlx::test::readFile(m_daemon->daemon.folder().file("kestreld.conf")); }
    std::set<std::string> keysRead() const {
        std::set<std::string> keys;
        std::istringstream lines(hlx::test::readFile(m_daemon->daemon.keysReadPath()));
        for (std::string key; std::getline(lines, key);)
            keys.insert(key);
        return keys;
    }
    // A console command is logged at debug on the file target: the running logger kept its targets and
    // its levels.
    bool debugStillLogged() {
        const std::string received = "RConsole command received: fd_count";
        const size_t before = hlx::test::occurrences(m_daemon->daemon.log(), received);
        if (request("fd_count") != std::string("count=0\n") + kAck)
            return false;
        return hlx::test::waitUntil(
            [&] { return hlx::test::occurrences(m_daemon->daemon.log(), received) > before; }, kWait);
    }
    // The request naks with the message and changes neither the file nor what get_properties shows.
    void expectRefused(const std::string& lines, const std::string& message) {
        const std::string file = readConfig();
        const std::string shown = request("get_properties");
        EXPECT_EQ(request("set_properties\n" + lines), nak(message)) << lines;
        EXPECT_EQ(readConfig(), file) << lines;
        EXPECT_EQ(request("get_properties"), shown) << lines;
    }

    std::unique_ptr<CAdminDaemon> m_daemon;
    hlx::test::CRawConsoleClient m_client;
};

// A logging key whose target cannot take its setting naks naming that setting's key, before anything is
// stored: the levels and the facility given beside it are not taken either, the running logger keeps
// its targets (the file and the local syslog), levels and facility, the next start serves, and later
// requests are stored again.
TEST_F(SettingsReaders, ALoggerSettingThatATargetRefusesStoresNothing) {
    const hlx::test::CTempDir sockets;
    hlx::test::CDatagramReceiver syslog(sockets.file("log"));
    prepare({{"system.log.targets", "file,syslog"},
             {"system.log.target.syslog", sockets.file("log")},
             {"system.log.facility", "local7"}});
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string noTarget = "Cannot configure remote syslog target. (No remote target specified.)";
    const std::string noAddress =
        "Cannot configure remote syslog target. (Remote syslog target does not evaluate to a valid IP address.)";
    const struct {
        std::string lines;
        std::string message;
    } cases[] = {
        {"system.log.targets=file,rsyslog", "Cannot set 'system.log.target.rsyslog': " + noTarget},
        {"system.log.targets=file,rsyslog\nsystem.log.target.rsyslog=no.such.host.invalid",
         "Cannot set 'system.log.target.rsyslog': " + noAddress},
        {"system.log.targets=file,rsyslog\nsystem.log.target.rsyslog=127.0.0.1:70000",
         "Cannot set 'system.log.target.rsyslog': " + noAddress},
        {"system.log.target.file=[$SRC.IP( ==]", "Cannot set 'system.log.target.file': Expression does not evaluate."},
        {"system.log.target.file=", "Cannot set 'system.log.target.file': Cannot open log file target. (File name "
                                    "must be specified.)"},
    };
    for (const auto& c : cases) {
        // The system log is read from here on: while its socket is full the target drops lines.
        while (syslog.receive(100) != "<none>") {
        }
        expectRefused(c.lines + "\nsystem.log.levels=error\nsystem.log.facility=local3", c.message);
        EXPECT_TRUE(debugStillLogged()) << c.lines << "\n" << m_daemon->daemon.log();
        // Still on the local syslog, still local7 (23 * 8, with the level 6 it gives debug lines).
        bool local7 = false;
        std::string seen;
        for (std::string d = syslog.receive(); d != "<none>" && !local7; d = syslog.receive()) {
            seen += d + "\n";
            local7 = d.rfind("<190>", 0) == 0 && d.find("RConsole command received: fd_count") != std::string::npos;
        }
        EXPECT_TRUE(local7) << c.lines << "\n" << seen;
    }
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_EQ(request("set_properties\ntftp.max_connections=5"), kAck);
    EXPECT_EQ(hlx::CStringMap(readConfig()).get("tftp.max_connections"), "5");
}

// A key given two different values (an old name counting as its new one) naks naming it; a listing
// that get_properties gave, sent back as it is, acks and changes nothing.
TEST_F(SettingsReaders, AKeyGivenTwoValuesNaksAndAListingSentBackAcks) {
    prepare({});
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string missing = m_daemon->daemon.folder().file("no/such/folder");
    expectRefused("tftp.virtual_root=/tmp\ntftp.virtual_root=" + missing,
                  "Cannot set 'tftp.virtual_root': the request gives it two different values.");
    expectRefused("tftp.timeout=3\ntimeout=4", "Cannot set 'tftp.timeout': the request gives it two different values.");

    const std::string file = readConfig();
    std::string listing = request("get_properties");
    ASSERT_EQ(listing.substr(listing.size() - std::string(kAck).size()), kAck) << listing;
    listing.resize(listing.size() - 1);
    EXPECT_EQ(request("set_properties\n" + listing), kAck);
    EXPECT_EQ(readConfig(), file);
    EXPECT_EQ(hlx::CStringMap(request("set_properties\ntftp.timeout=4\ntimeout=4")).get("code"), "ack");
    EXPECT_EQ(hlx::CStringMap(readConfig()).count("tftp.timeout"), 1u);
}

// The five switches that default to true, stored empty, are true at the next start: each option is
// acknowledged, a name with ".." is refused, and a cut-off upload over a file leaves it as it was.
TEST_F(SettingsReaders, AnEmptySwitchIsItsDefaultOnTheWire) {
    prepare({{"tftp.overwrite.allow", "[true]"}});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(request("set_properties\ntftp.allow_tsize_option=\ntftp.allow_blocksize_option=\n"
                      "tftp.allow_timeout_option=\ntftp.massage_filenames=\ntftp.upload.delete_partial="),
              "code=ack\nmessage=These settings take effect when the service starts again: "
              "tftp.allow_blocksize_option, tftp.allow_timeout_option, tftp.allow_tsize_option, "
              "tftp.massage_filenames, tftp.upload.delete_partial.\n\n");
    ASSERT_NO_FATAL_FAILURE(restart());
    const std::string root = m_daemon->root;
    m_daemon->daemon.folder().mkdir("root/x");
    m_daemon->daemon.folder().write("root/kept.txt", "GOOD DATA");

    kestreld::test::CTFTPClient options(m_daemon->port);
    std::vector<std::pair<std::string, std::string>> acknowledged;
    EXPECT_EQ(options.firstAnswer("sample.txt", {{"tsize", "0"}, {"blksize", "1024"}, {"timeout", "2"}}, acknowledged),
              kestreld::test::opcodes::kOack);
    const std::map<std::string, std::string> expected{{"tsize", "26"}, {"blksize", "1024"}, {"timeout", "2"}};
    const std::map<std::string, std::string> got(acknowledged.begin(), acknowledged.end());
    EXPECT_EQ(got, expected);
    std::string content;
    std::string error;
    EXPECT_FALSE(kestreld::test::CTFTPClient(m_daemon->port).get("x/../sample.txt", content, error));
    EXPECT_EQ(error, "Invalid file name.");
    ASSERT_TRUE(kestreld::test::CTFTPClient(m_daemon->port).putCutOff("kept.txt", std::string(2000, 'p')));
    EXPECT_TRUE(hlx::test::waitUntil([&] { return request("fd_count") == std::string("count=0\n") + kAck; }, kWait));
    EXPECT_EQ(hlx::test::readFile(root + "/kept.txt"), "GOOD DATA");
}

// The console's port is read for its default endpoints only: one the readers refuse does not keep a
// console with endpoints of its own from listening.
TEST_F(SettingsReaders, TheConsolePortIsReadOnlyForTheDefaultEndpoints) {
    prepare({{"rconsole.port", "70000"}});
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(request("fd_count"), std::string("count=0\n") + kAck);
    EXPECT_EQ(keysRead().count("rconsole.port"), 0u);
}

// Every key of the readers' table that set_properties stores, as the console's users send them: each
// value the key's reader refuses naks naming the key and stores nothing, byte for byte; each good value
// acks, and the next start, of all of them at once, serves and reads every one of them.
TEST_F(SettingsReaders, EveryKeyOfTheTableNaksWhatItsReaderRefusesAndTheNextStartReadsWhatItTook) {
    const hlx::test::CTempDir sockets;
    hlx::test::CDatagramReceiver syslog(sockets.file("log"));
    hlx::test::CDatagramReceiver eventlog(sockets.file("event"));
    hlx::test::CDatagramReceiver remote;
    prepare({}, true);
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string folder = m_daemon->daemon.folder().path();
    const std::string port = std::to_string(m_daemon->port);
    const std::string plugins = folder + "/plugins";
    const std::string notABoolean = "' is not a boolean (true or false).";
    const std::string notATime = "' is not a time above 0 of at most 4294 seconds: digits followed by s, ms, us or "
                                 "nothing (seconds), such as 3, 3s, 250ms or 250us.";

    struct CRefusal {
        // With the lines of other keys it needs, if any.
        std::string lines;
        // The whole message, or only the key it must name when empty.
        std::string message;
    };
    struct CKey {
        std::string key;
        std::vector<CRefusal> refused;
        std::string good;
    };
    const std::vector<CKey> keys{
        {"system.shared_key",
         {{"zz", "Cannot set 'system.shared_key': The value is not hex: pairs of the digits 0 to 9 and a to f, '-' "
                 "between pairs allowed, such as 00112233aabbccdd or 00-11-22-33-aa-bb-cc-dd."}},
         "00112233445566778899aabbccddeeff"},
        {"system.plugins",
         {{"nosuch", "Cannot set 'system.plugins': There is no plug-in 'nosuch': the plug-in folder has no file '" +
                         plugins + "/nosuch.so'."},
          {"kestrel_files,../kestrel_files", ""}},
         "kestrel_files,kestrel_admin,kestrel_sqlite"},
        {"system.storage.path", {}, folder},
        {"system.db.path", {}, "."},
        {"system.db.name", {}, "kestrel"},
        {"system.db.statements.file", {}, "sql_statements.spec"},
        {"system.db.table_groups.file", {}, "sql_table_groups.spec"},
        {"system.db.schema.version", {{"x", ""}, {"2147483648", ""}}, "23"},
        {"system.db.sync_queries", {{"yes", "Cannot set 'system.db.sync_queries': 'yes" + notABoolean}}, "true"},
        {"ipv6.enable", {{"1", ""}}, "true"},
        {"rconsole.listen_on",
         {{"garbage!", "Cannot set 'rconsole.listen_on': 'garbage!' is not an endpoint: an IP address, with a colon "
                       "and a port up to 65535 or no port."},
          {"127.0.0.1:65536", ""}},
         "127.0.0.1"},
        {"rconsole.port", {{"70000", "Cannot set 'rconsole.port': '70000' is not a number from 0 to 65535."}}, "0"},
        {"rconsole.encryption", {{"off", ""}}, "true"},
        {"rconsole.private_key_file", {}, "private_key.bin"},
        {"rconsole.db.shared_connections", {{"no", ""}}, "true"},
        {"rconsole.force_commit_after_select", {{"0", ""}}, "false"},
        {"rconsole.commit_time_out", {{"10m", ""}}, "600"},
        {"rconsole.max_select_count", {{"-", ""}}, "10000"},
        {"system.log.synchronous", {{"on", ""}}, "false"},
        {"system.log.levels", {{"error,loud", ""}}, "error,warning,info,audit,debug"},
        {"system.log.facility", {{"local9", ""}}, "local3"},
        {"system.log.target.file", {{"[$NOSUCH.FILE()]", ""}, {"[]", ""}}, m_daemon->daemon.logPath()},
        {"system.log.target.stdout", {}, ""},
        {"system.log.target.null", {}, ""},
        {"system.log.target.syslog", {}, sockets.file("log")},
        {"system.log.target.eventlog", {}, sockets.file("event")},
        {"system.log.target.rsyslog",
         {{"127.0.0.1:70000\nsystem.log.targets=file,rsyslog", "Cannot set 'system.log.target.rsyslog': Cannot "
                                                                "configure remote syslog target. (Remote syslog "
                                                                "target does not evaluate to a valid IP address.)"}},
         "127.0.0.1:" + std::to_string(remote.port())},
        // After the settings of its targets.
        {"system.log.targets", {{"file,journal", ""}}, "file,null,stdout,syslog,eventlog,rsyslog"},
        {"tftp.virtual_root",
         {{"[$NOSUCHFUNC()]", "Cannot set 'tftp.virtual_root': The rule calls the function 'NOSUCHFUNC', which "
                              "does not exist."},
          {"[]", "Cannot set 'tftp.virtual_root': The rule '[]' is empty: it gives no value."}},
         m_daemon->root},
        {"tftp.virtual_root.enforce", {{"yes", ""}}, "true"},
        {"tftp.access.allow",
         {{"[$NOSUCHFUNC()]", "Cannot set 'tftp.access.allow': The rule calls the function 'NOSUCHFUNC', which does "
                              "not exist."},
          {"[]", "Cannot set 'tftp.access.allow': The rule '[]' is empty: it gives no value."},
          {"yes", ""}},
         "[$SRC.IP() == 127.0.0.1]"},
        {"tftp.overwrite.allow", {{"[$NOSUCHFUNC()]", ""}, {"no", ""}}, "[false]"},
        {"tftp.preprocessor", {{"[$FILE.NAMES('x')]", ""}, {"[(]", ""}}, "[true]"},
        {"tftp.engine.port", {{"70000", ""}, {"port", ""}}, port},
        {"tftp.engine.listen_on",
         {{"not-an-address", "Cannot set 'tftp.engine.listen_on': 'not-an-address' is not an endpoint: an IP "
                             "address or a host name, with a colon and a port up to 65535 or no port."},
          {"127.0.0.1:99999", "Cannot set 'tftp.engine.listen_on': '127.0.0.1:99999' is not an endpoint: an IP "
                              "address or a host name, with a colon and a port up to 65535 or no port."}},
         "127.0.0.1"},
        {"tftp.transfer_port",
         {{port, "Cannot set 'tftp.transfer_port': The transfer port " + port +
                     " is a port that the requests are received on (tftp.engine.port or tftp.engine.listen_on); "
                     "only port 69 may be both."},
          {"65536", ""}},
         "0"},
        {"tftp.max_connections", {{"ten", ""}}, "5"},
        {"system.limits.max_open_files", {{"0", ""}}, "20000"},
        {"tftp.max_retransmits", {{"-1", ""}}, "5"},
        {"tftp.min_blocksize", {{"4294967296", ""}}, "8"},
        {"tftp.max_blocksize", {{"8k", ""}}, "65464"},
        {"tftp.timeout",
         {{"s", "Cannot set 'tftp.timeout': 's" + notATime},
          {"1s500", "Cannot set 'tftp.timeout': '1s500" + notATime},
          {"0", "Cannot set 'tftp.timeout': '0" + notATime}},
         "3s"},
        {"tftp.min_timeout", {{"ms", ""}, {"s3", ""}}, "1"},
        {"tftp.max_timeout", {{"us", ""}, {"0ms", ""}}, "255000ms"},
        {"tftp.upload.permissions", {{"rw-rw----", ""}}, "0660"},
        {"tftp.upload.delete_partial", {{"yes", ""}}, "true"},
        {"tftp.upload.create_paths", {{"no", ""}}, "false"},
        {"tftp.allow_timeout_option", {{"1", ""}}, "true"},
        {"tftp.allow_blocksize_option", {{"0", ""}}, "true"},
        {"tftp.allow_tsize_option", {{"yes", ""}}, "true"},
        {"tftp.massage_filenames", {{"on", ""}}, "true"},
    };
    // Keys that set_properties never stores, that kestreld does not read (the framework's own start reads
    // them), and the console's port, which a console with endpoints of its own does not read.
    const std::set<std::string> aside{"system.priv.uid", "system.priv.gid", "system.priv.chroot_path",
                                      "rconsole.password", "system.index", "system.msg.file", "system.msg.locale"};
    const std::set<std::string> notRead{"rconsole.port"};
    std::set<std::string> covered;
    for (const CKey& k : keys)
        covered.insert(k.key);
    const CTFTPConfigNames names;
    for (const auto& entry : names.readers().table()) {
        if (aside.count(entry.first) == 0) {
            EXPECT_EQ(covered.count(entry.first), 1u) << entry.first << " has no case";
        }
    }

    for (const CKey& k : keys) {
        for (const CRefusal& r : k.refused) {
            const std::string file = readConfig();
            const std::string reply = request("set_properties\n" + k.key + "=" + r.lines);
            if (!r.message.empty())
                EXPECT_EQ(reply, nak(r.message)) << k.key << "=" << r.lines;
            else
                EXPECT_EQ(reply.rfind("code=nak\nmessage=Cannot set '" + k.key + "': ", 0), 0u)
                    << k.key << "=" << r.lines << ": " << reply;
            EXPECT_EQ(readConfig(), file) << k.key << "=" << r.lines;
        }
        const std::string reply = request("set_properties\n" + k.key + "=" + k.good);
        EXPECT_EQ(hlx::CStringMap(reply).get("code"), "ack") << k.key << "=" << k.good << ": " << reply;
        EXPECT_EQ(hlx::CStringMap(readConfig()).get(k.key), k.good) << k.key;
    }

    ASSERT_NO_FATAL_FAILURE(restart());
    // The console's session settings and the database's keys are read by the first database command.
    EXPECT_EQ(hlx::CStringMap(request("cp")).get("code"), "ack");
    EXPECT_TRUE(m_daemon->downloads()) << m_daemon->daemon.log();
    const std::set<std::string> read = keysRead();
    for (const CKey& k : keys)
        EXPECT_EQ(read.count(k.key), notRead.count(k.key) != 0 ? 0u : 1u) << k.key;
    EXPECT_NE(remote.receive(), "<none>");
}

// A pair spelled with tabs, blanks and carriage returns around its key and its value is the pair that the
// next start reads from the file: for a key of each reader, each spelling of a good value acks and stores
// the value as the start reads it, each spelling of a bad one naks as the plain line does and stores
// nothing, and a key that set_properties never stores is never written, however it is spelled. The
// running logger writes to the file that the next start writes to.
TEST_F(SettingsReaders, EachSpellingOfAPairIsReadAsTheNextStartReadsIt) {
    prepare({});
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string folder = m_daemon->daemon.folder().path();
    const std::string bad = "[$SRC.IP( ==]";
    const struct {
        std::string key;
        std::string good;
        std::string bad;
    } keys[] = {
        {"tftp.transfer_port", "0", "70000"},
        {"tftp.timeout", "4s", "1s500"},
        {"tftp.upload.permissions", "0640", "rw-r-----"},
        {"tftp.massage_filenames", "false", "yes"},
        {"tftp.access.allow", "[$SRC.IP() == 127.0.0.1]", bad},
        {"tftp.overwrite.allow", "[false]", bad},
        {"tftp.virtual_root", m_daemon->root, bad},
        {"tftp.preprocessor", "[true]", bad},
        {"system.log.levels", "error,warning,info,debug,audit", "error,loud"},
        {"system.log.targets", "file", "file,journal"},
        {"system.log.facility", "local3", "local9"},
        {"system.log.target.file", m_daemon->daemon.logPath(), bad},
        {"system.db.name", "kestrel", ""},
        {"system.shared_key", "00112233445566778899aabbccddeeff", "zz"},
        {"tftp.engine.listen_on", "127.0.0.1", "127.0.0.1:99999"},
        {"system.plugins", "kestrel_files,kestrel_admin", "nosuch"},
    };
    const auto spellings = [](const std::string& key, const std::string& value) {
        return std::vector<std::string>{"\t " + key + "=" + value,       key + " \t=" + value,
                                        key + "=" + value + "\r",        key + "=\t" + value + "\t \t",
                                        "\t " + key + " \t= \t" + value + " \t\r"};
    };
    for (const auto& k : keys) {
        if (!k.bad.empty()) {
            const std::string file = readConfig();
            const std::string refused = request("set_properties\n" + k.key + "=" + k.bad);
            ASSERT_EQ(hlx::CStringMap(refused).get("code"), "nak") << k.key << "=" << k.bad << ": " << refused;
            for (const std::string& line : spellings(k.key, k.bad)) {
                EXPECT_EQ(request("set_properties\n" + line), refused) << hlx::escape_control_chars(line);
                EXPECT_EQ(readConfig(), file) << hlx::escape_control_chars(line);
            }
        }
        for (const std::string& line : spellings(k.key, k.good)) {
            const std::string reply = request("set_properties\n" + line);
            EXPECT_EQ(hlx::CStringMap(reply).get("code"), "ack") << hlx::escape_control_chars(line) << ": " << reply;
            const std::string file = readConfig();
            EXPECT_NE(file.find("\n" + k.key + "=" + k.good + "\n"), std::string::npos)
                << hlx::escape_control_chars(line) << "\n" << file;
            EXPECT_EQ(hlx::CStringMap(file).count(k.key), 1u) << hlx::escape_control_chars(line) << "\n" << file;
            EXPECT_EQ(file.find_first_of("\t\r"), std::string::npos) << hlx::escape_control_chars(line);
        }
    }

    // Never stored, however spelled.
    for (const std::string key : {"rconsole.password", "system.priv.uid", "system.priv.gid", "system.priv.chroot_path",
                                  "code", "set_properties"}) {
        for (const std::string& line : spellings(key, "0")) {
            const std::string file = readConfig();
            const std::string reply = request("set_properties\n" + line + "\ntftp.max_connections=7");
            EXPECT_EQ(hlx::CStringMap(reply).get("code"), "ack") << hlx::escape_control_chars(line) << ": " << reply;
            const hlx::CStringMap stored(readConfig());
            EXPECT_FALSE(stored.exists(key)) << hlx::escape_control_chars(line);
            EXPECT_EQ(readConfig().find(key + "="), std::string::npos) << hlx::escape_control_chars(line);
            EXPECT_EQ(stored.get("tftp.max_connections"), "7");
            hlx::CStringMap before(file);
            before.erase("tftp.max_connections");
            before.add("tftp.max_connections", "7");
            EXPECT_EQ(stored.string(), before.string()) << hlx::escape_control_chars(line);
        }
    }

    // The running logger opens the file without the CR that ended the line.
    const std::string other = folder + "/other.log";
    ASSERT_EQ(hlx::CStringMap(request("set_properties\nsystem.log.target.file=" + other + "\r")).get("code"), "ack");
    EXPECT_EQ(request("fd_count"), std::string("count=0\n") + kAck);
    EXPECT_TRUE(hlx::test::waitUntil(
        [&] { return hlx::test::readFile(other).find("RConsole command received: fd_count") != std::string::npos; },
        kWait))
        << m_daemon->daemon.log();
    EXPECT_FALSE(std::filesystem::exists(other + "\r"));
    ASSERT_EQ(hlx::CStringMap(request("set_properties\nsystem.log.target.file=" + m_daemon->daemon.logPath()))
                  .get("code"),
              "ack");

    ASSERT_NO_FATAL_FAILURE(restart());
    const hlx::CStringMap shown(request("get_properties"));
    for (const auto& k : keys) {
        if (k.key != "system.shared_key") {
            EXPECT_EQ(shown.get(k.key), k.good) << k.key;
        }
    }
    for (const char* key : {"rconsole.password", "system.priv.uid", "system.priv.gid", "system.priv.chroot_path"})
        EXPECT_FALSE(shown.exists(key)) << key;
    EXPECT_TRUE(m_daemon->downloads()) << m_daemon->daemon.log();
}

// What the next start cannot use naks naming the key, stores nothing, and leaves the service as it was:
// a rule whose form cannot give the value its key needs, a plug-in list without the descriptor manager,
// a storage folder or a key file folder that is not there. What a start can use acks, an address that
// no interface has today among it, and the next start serves on what was stored.
TEST_F(SettingsReaders, WhatTheNextStartCannotUseNaks) {
    prepare({});
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string folder = m_daemon->daemon.folder().path();
    const std::string missing = folder + "/no-such-folder";
    const std::string noSuchFile = hlx::CException::errorText(ENOENT);
    const std::string boolean = "cannot give a boolean, which the key needs: by its form its value is of the type ";
    const struct {
        std::string lines;
        std::string message;
    } refused[] = {
        {"tftp.access.allow=[1]", "Cannot set 'tftp.access.allow': The rule '[1]' " + boolean + "integer."},
        {"tftp.access.allow=[\"abc\"]", "Cannot set 'tftp.access.allow': The rule '[\"abc\"]' " + boolean + "string."},
        {"tftp.overwrite.allow=[1]", "Cannot set 'tftp.overwrite.allow': The rule '[1]' " + boolean + "integer."},
        {"tftp.overwrite.allow=[$FILE.NAME() + 'x']",
         "Cannot set 'tftp.overwrite.allow': The rule '[$FILE.NAME() + 'x']' " + boolean +
             "ip address or time or string or byte sequence or integer or uinteger."},
        {"tftp.virtual_root=[$SRC.IP() == 127.0.0.1]",
         "Cannot set 'tftp.virtual_root': The rule '[$SRC.IP() == 127.0.0.1]' cannot give a string, which the key "
         "needs: by its form its value is of the type boolean."},
        {"system.plugins=kestrel_admin",
         "Cannot set 'system.plugins': No plug-in of the list offers 'CITFTPFDManagerFactory', without which the "
         "service does not start; of the loaded plug-ins, 'kestrel_files' offers it."},
        {"tftp.virtual_root=" + missing, "Cannot verify the virtual root path. The system error is: " + noSuchFile +
                                             " (tftp.virtual_root=" + missing + ")"},
        {"system.storage.path=" + missing, "Cannot verify the storage path. The system error is: " + noSuchFile +
                                               " (system.storage.path=" + missing + ")"},
        {"rconsole.private_key_file=keys/console.bin",
         "Cannot verify the folder of the console's key file '" + folder + "/keys'. The system error is: " +
             noSuchFile + " (rconsole.private_key_file=keys/console.bin)"},
    };
    for (const auto& r : refused) {
        expectRefused(r.lines + "\ntftp.max_connections=9", r.message);
        EXPECT_TRUE(m_daemon->downloads()) << r.lines << "\n" << m_daemon->daemon.log();
    }

    // A key that is never stored acks with nothing stored, and says so.
    const std::string file = readConfig();
    EXPECT_EQ(request("set_properties\nsystem.priv.uid=65534"),
              "code=ack\nmessage=Not stored: system.priv.uid (the daemon's account and root change in its "
              "configuration file only).\n\n");
    EXPECT_EQ(readConfig(), file);

    m_daemon->daemon.folder().mkdir("keys");
    const std::string unbound = "192.0.2.1";
    for (const std::string& lines : std::vector<std::string>{"tftp.access.allow=[$SRC.IP() == 127.0.0.1]", "tftp.overwrite.allow=[$FILE.NAME() == 'x']",
          "system.plugins=kestrel_admin,kestrel_files", "rconsole.private_key_file=keys/console.bin",
          std::string("system.storage.path=") + folder, "tftp.engine.listen_on=127.0.0.1, " + unbound}) {
        const std::string reply = request("set_properties\n" + lines);
        EXPECT_EQ(hlx::CStringMap(reply).get("code"), "ack") << lines << ": " << reply;
    }
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(m_daemon->downloads()) << m_daemon->daemon.log();
    EXPECT_NE(m_daemon->daemon.log().find("The tftp frontend failed to create a socket for " + unbound + ":" +
                                          std::to_string(m_daemon->port) + "."),
              std::string::npos)
        << m_daemon->daemon.log();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/keys/console.bin"));
    EXPECT_EQ(hlx::CStringMap(request("get_properties")).get("system.plugins"), "kestrel_admin,kestrel_files");
}

// Two sessions' requests released together, trial after trial, are applied one after the other: of a
// transfer port and a request port that are the same, one acks and the other naks, so the two are never
// stored alike; a log level and a log file both ack, and the running logger is always on the file and
// the levels that are stored.
TEST_F(SettingsReaders, TwoSessionsAtOnceAreAppliedOneAfterTheOther) {
    prepare({});
    ASSERT_NO_FATAL_FAILURE(start());
    hlx::test::CRawConsoleClient other;
    ASSERT_TRUE(m_daemon->session(other)) << m_daemon->daemon.log();
    const auto otherRequest = [&](const std::string& lines) { return other.request(lines + "\n\n", kWait); };

    // Runs the two requests of each trial at once, one on each session, and checks after each trial.
    const auto race = [&](int trials, const std::function<std::string(int)>& mine,
                          const std::function<std::string(int)>& theirs,
                          const std::function<void(int, const std::string&, const std::string&)>& check) {
        std::barrier together(2);
        std::vector<std::string> replies(static_cast<size_t>(trials));
        std::thread second([&] {
            for (int i = 0; i < trials; ++i) {
                const std::string lines = theirs(i);
                together.arrive_and_wait();
                replies[static_cast<size_t>(i)] = otherRequest(lines);
                together.arrive_and_wait();
            }
        });
        for (int i = 0; i < trials; ++i) {
            const std::string lines = mine(i);
            together.arrive_and_wait();
            const std::string reply = request(lines);
            together.arrive_and_wait();
            check(i, reply, replies[static_cast<size_t>(i)]);
        }
        second.join();
    };
    const auto code = [](const std::string& reply) { return hlx::CStringMap(reply).get("code"); };

    int bothStored = 0;
    race(
        300, [](int i) { return "set_properties\ntftp.transfer_port=" + std::to_string(30000 + i); },
        [](int i) { return "set_properties\ntftp.engine.port=" + std::to_string(30000 + i); },
        [&](int i, const std::string& transfer, const std::string& engine) {
            const hlx::CStringMap stored(readConfig());
            const bool together = stored.get("tftp.transfer_port") == stored.get("tftp.engine.port");
            bothStored += together ? 1 : 0;
            EXPECT_FALSE(together) << "trial " << i;
            EXPECT_NE(code(transfer), code(engine)) << "trial " << i << ": " << transfer << engine;
        });
    EXPECT_EQ(bothStored, 0);

    const std::string folder = m_daemon->daemon.folder().path();
    const std::string withDebug = "error,warning,info,audit,debug";
    const std::string received = "RConsole command received: fd_count";
    const std::string fence = "Memory tracking set to 'false'.";
    int unlike = 0;
    race(
        200, [&](int i) { return "set_properties\nsystem.log.levels=" + (i % 2 == 0 ? withDebug : "error,warning,info,audit"); },
        [&](int i) { return "set_properties\nsystem.log.target.file=" + folder + "/log-" + std::to_string(i); },
        [&](int i, const std::string& levels, const std::string& file) {
            EXPECT_EQ(code(levels), "ack") << "trial " << i << ": " << levels;
            EXPECT_EQ(code(file), "ack") << "trial " << i << ": " << file;
            const std::string log = folder + "/log-" + std::to_string(i);
            const hlx::CStringMap stored(readConfig());
            EXPECT_EQ(stored.get("system.log.target.file"), log) << "trial " << i;
            EXPECT_EQ(stored.get("system.log.levels").find("debug") != std::string::npos, i % 2 == 0) << "trial " << i;
            // A debug line, then one at info: once the second is in the stored file, the first is there
            // exactly when the stored levels log it.
            ASSERT_EQ(request("fd_count"), std::string("count=0\n") + kAck);
            ASSERT_EQ(code(request("set_memtrack=false")), "ack");
            const bool fenced = hlx::test::waitUntil(
                [&] { return hlx::test::readFile(log).find(fence) != std::string::npos; }, 2000 * hlx::test::kSlowdown);
            const bool debugged = hlx::test::readFile(log).find(received) != std::string::npos;
            const bool like = fenced && debugged == (i % 2 == 0);
            unlike += like ? 0 : 1;
            EXPECT_TRUE(like) << "trial " << i << ": the running logger is not on the stored settings";
        });
    EXPECT_EQ(unlike, 0);

    ASSERT_EQ(code(request("set_properties\nsystem.log.target.file=" + m_daemon->daemon.logPath() +
                           "\nsystem.log.levels=" + withDebug + "\ntftp.transfer_port=0\ntftp.engine.port=" +
                           std::to_string(m_daemon->port))),
              "ack");
    other.close();
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(m_daemon->downloads()) << m_daemon->daemon.log();
}

} // namespace settings_readers_test
