// The console's service commands against kestreld with kestrel_files, kestrel_admin and, where a test
// needs one, the journaling test publisher, over loopback.
#include "admin_daemon.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "test_support/CRawConsoleClient.h"
#include "test_support/hlx_test.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using hlx::test::occurrences;
using kestreld::test::CDaemon;
using namespace std::chrono_literals;

namespace {

const char* const kAck = "code=ack\n\n";

std::string nak(const std::string& message) {
    return "code=nak\nmessage=" + message + "\n\n";
}

// The pairs of a reply record, its code and message among them.
hlx::CStringMap pairsOf(const std::string& reply) {
    return hlx::CStringMap(reply);
}

struct CStartOptions {
    bool publisher = false;
    bool clear = false;
    std::string more;
};

class ServiceCommands : public ::testing::Test {
protected:
    void TearDown() override {
        m_client.close();
        if (m_daemon && m_daemon->pid() > 0) {
            m_daemon->signal(SIGTERM);
            EXPECT_EQ(m_daemon->waitExit(20s), 0) << m_daemon->log();
        }
    }

    void start(const CStartOptions& options = CStartOptions()) {
        std::vector<std::string> plugins{KESTREL_FILES_PLUGIN, KESTREL_ADMIN_PLUGIN};
        if (options.publisher)
            plugins.push_back(KESTREL_TEST_PUBLISHER_PLUGIN);
        m_daemon = std::make_unique<CDaemon>(plugins);
        m_port = kestreld::test::freeUdpPort();
        m_root = m_daemon->folder().mkdir("root");
        m_daemon->writeConfig(std::string("system.plugins=kestrel_files,kestrel_admin") +
                                  (options.publisher ? ",test_publisher" : "") +
                                  "\n"
                                  "system.storage.path=" +
                                  m_daemon->folder().path() +
                                  "\n"
                                  "tftp.virtual_root=" +
                                  m_root +
                                  "\n"
                                  "tftp.access.allow=[true]\n"
                                  "tftp.overwrite.allow=[true]\n"
                                  "rconsole.listen_on=127.0.0.1\n"
                                  "rconsole.encryption=" +
                                  (options.clear ? "false" : "true") + "\n" + options.more,
                              m_port);
        m_daemon->start({"--nodaemon"});
        ASSERT_TRUE(m_daemon->waitForLog("has started", 20s)) << m_daemon->log() << m_daemon->err();
        const std::string answer = kestrel_admin::test::queryAnswer(m_port, "config_port", 20s);
        ASSERT_FALSE(answer.empty()) << m_daemon->log();
        m_consolePort = static_cast<uint16_t>(std::stoul(answer));
        m_clear = options.clear;
        ASSERT_TRUE(open(m_client));
    }

    // A session with the blank password (or in clear), up to its banner.
    bool open(hlx::test::CRawConsoleClient& client) {
        if (!client.connect(m_consolePort))
            return false;
        if (!m_clear && !client.login(""))
            return false;
        return client.readReply(10000).rfind("Connected to ", 0) == 0;
    }

    // The request's lines, each ended by a line feed, then the empty line.
    std::string request(const std::string& lines) { return m_client.request(lines + "\n\n", 20000); }

    std::string configFile() const { return m_daemon->folder().file("kestreld.conf"); }
    hlx::CStringMap onDisk() const { return hlx::CStringMap(hlx::test::readFile(configFile())); }
    std::string journal() const { return hlx::test::readFile(m_daemon->folder().file("publisher.journal")); }
    // The id of the first transfer the publisher heard of.
    uint32_t firstTransferId() {
        std::string id;
        hlx::test::waitUntil(
            [&] {
                const std::string text = journal();
                const size_t at = text.find("publish ");
                if (at == std::string::npos)
                    return false;
                id = text.substr(at + 8, text.find('\n', at) - at - 8);
                return true;
            },
            10000);
        return id.empty() ? 0 : static_cast<uint32_t>(std::stoul(id));
    }

    std::unique_ptr<CDaemon> m_daemon;
    hlx::test::CRawConsoleClient m_client;
    uint16_t m_port = 0;
    uint16_t m_consolePort = 0;
    std::string m_root;
    bool m_clear = false;
};

TEST_F(ServiceCommands, HelpListsEveryNameOnceInByteOrder) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string reply = request("help");
    ASSERT_GE(reply.size(), std::string(kAck).size()) << reply;
    ASSERT_EQ(reply.substr(reply.size() - 10), kAck) << reply;
    std::vector<std::string> names;
    std::string rest = reply.substr(0, reply.size() - 10);
    for (size_t at = 0; at < rest.size();) {
        const size_t end = rest.find('\n', at);
        names.push_back(rest.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(names.size(), 109u) << reply;
    EXPECT_EQ(names.front(), "abort");
    EXPECT_EQ(names.back(), "update_policy");
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(names[i - 1], names[i]) << "at " << i;
}

TEST_F(ServiceCommands, GetPropertiesShowsEveryKeyWithTheSecretsMasked) {
    ASSERT_NO_FATAL_FAILURE(start({false, false, "system.db.password=dbsecret\n"
                                                 "system.shared_key=00112233445566778899aabbccddeeff\n"}));
    // The session keeps its keys when the password changes.
    ASSERT_EQ(request("admin_password=secret1"), kAck);
    const std::string reply = request("get_properties");
    const hlx::CStringMap shown = pairsOf(reply);
    EXPECT_EQ(shown.get("code"), "ack") << reply;
    const hlx::CStringMap file = onDisk();
    ASSERT_TRUE(file.exists("rconsole.password"));
    for (const auto& pair : file)
        EXPECT_TRUE(shown.exists(pair.first)) << pair.first << "\n" << reply;
    EXPECT_EQ(shown.size(), file.size() + 1) << reply;
    for (const char* secret : {"rconsole.password", "system.db.password", "system.shared_key"})
        EXPECT_EQ(shown.get(secret), "**********") << secret;
    EXPECT_EQ(shown.get("tftp.virtual_root"), m_root);
    EXPECT_EQ(reply.find("dbsecret"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("00112233"), std::string::npos) << reply;
}

TEST_F(ServiceCommands, SetProperties) {
    ASSERT_NO_FATAL_FAILURE(start({false, false, "system.db.password=dbsecret\ntftp.timeout=3\n"}));
    const std::string served = m_daemon->folder().mkdir("served");
    const std::string plain = m_daemon->folder().write("plain.txt", "x");
    const std::string missing = m_daemon->folder().file("missing");
    const std::string noSuchFile = hlx::CException::errorText(ENOENT);
    const std::string broken = "[(1]";
    const std::string reason = "Expression does not evaluate.";
    // The engine reads these at its start; a key that nothing reads (tftp.fresh) goes unmentioned.
    const auto atTheStart = [](const std::string& keys) {
        return "code=ack\nmessage=These settings take effect when the service starts again: " + keys + ".\n\n";
    };
    const struct {
        std::string request;
        std::string reply;
        // Pairs that the file must hold afterwards, and keys it must not.
        std::vector<std::pair<std::string, std::string>> stored;
        std::vector<std::string> absent;
    } cases[] = {
        {"tftp.virtual_root=" + served + "\ntftp.fresh=1", atTheStart("tftp.virtual_root"),
         {{"tftp.virtual_root", served}, {"tftp.fresh", "1"}},
         {}},
        // The nak names the key and the path.
        {"tftp.virtual_root=" + missing + "\ntftp.timeout=9",
         nak("Cannot verify the virtual root path. The system error is: " + noSuchFile + " (tftp.virtual_root=" +
             missing + ")"),
         {{"tftp.virtual_root", served}, {"tftp.timeout", "3"}},
         {}},
        {"virtual_root=" + missing + "\ntftp.timeout=9",
         nak("Cannot verify the virtual root path. The system error is: " + noSuchFile + " (tftp.virtual_root=" +
             missing + ")"),
         {{"tftp.timeout", "3"}},
         {"virtual_root"}},
        {"tftp.virtual_root=" + plain, nak("The virtual root path '" + plain + "' does not reference a directory."), {{"tftp.virtual_root", served}}, {}},
        {"tftp.virtual_root=" + broken, nak("Error setting the virtual root: " + reason), {{"tftp.virtual_root", served}}, {}},
        {"tftp.overwrite.allow=" + broken, nak("Error setting the Overwrite Policy: " + reason), {{"tftp.overwrite.allow", "[true]"}}, {}},
        {"tftp.access.allow=" + broken, nak("Error setting the Access Policy: " + reason), {{"tftp.access.allow", "[true]"}}, {}},
        {"tftp.overwrite.allow=yes",
         nak("Cannot set 'tftp.overwrite.allow': 'yes' is neither a boolean (true or false) nor a rule in square "
             "brackets."),
         {{"tftp.overwrite.allow", "[true]"}},
         {}},
        {"tftp.overwrite.allow=False", atTheStart("tftp.overwrite.allow"), {{"tftp.overwrite.allow", "False"}}, {}},
        // Acked with what is not stored named.
        {"rconsole.password=AA\ncode=nak\nsystem.priv.uid=0\npassword=BB\nset_uid=0\nchroot_path=/tmp\ntftp.timeout=5",
         "code=ack\nmessage=These settings take effect when the service starts again: tftp.timeout. Not stored: "
         "rconsole.password (the administrator password changes through admin_password only); "
         "system.priv.chroot_path, system.priv.uid (the daemon's account and root change in its configuration file "
         "only).\n\n",
         {{"tftp.timeout", "5"}},
         {"rconsole.password", "code", "system.priv.uid", "password", "set_uid", "chroot_path",
          "system.priv.chroot_path", "set_properties"}},
        {"system.db.password=**********", kAck, {{"system.db.password", "dbsecret"}}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(request("set_properties\n" + c.request), c.reply) << c.request;
        const hlx::CStringMap file = onDisk();
        for (const auto& pair : c.stored)
            EXPECT_EQ(file.get(pair.first), pair.second) << c.request << ": " << pair.first;
        for (const std::string& key : c.absent)
            EXPECT_FALSE(file.exists(key)) << c.request << ": " << key;
    }
}

TEST_F(ServiceCommands, SetPropertiesTakesEffect) {
    if (!kestreld::test::haveProgram("curl"))
        GTEST_SKIP() << "curl is not installed";
    ASSERT_NO_FATAL_FAILURE(start());
    // Uploads into a folder that does not exist yet.
    ASSERT_EQ(request("set_properties\ntftp.upload.create_paths=true"), kAck);
    const std::string local = m_daemon->folder().write("upload.txt", "uploaded\n");
    const kestreld::test::CProgramResult upload = kestreld::test::runCommand(kestreld::test::clientCommand(
        {hlx::test::client_t::curl, false}, m_port, "fresh/folder/upload.txt", local));
    EXPECT_EQ(upload.status, 0) << upload.output << m_daemon->log();
    EXPECT_TRUE(kestreld::test::waitForContent(m_root + "/fresh/folder/upload.txt", "uploaded\n", 10s));

    // Without debug the requests are no longer logged.
    ASSERT_EQ(request("set_properties\nsystem.log.levels=error,warning,info,audit"), kAck);
    EXPECT_EQ(pairsOf(request("fd_count")).get("code"), "ack");
    EXPECT_EQ(pairsOf(request("set_memtrack=false")).get("code"), "ack");
    ASSERT_TRUE(m_daemon->waitForLog("Memory tracking set to 'false'.", 10s)) << m_daemon->log();
    EXPECT_EQ(m_daemon->log().find("RConsole command received: fd_count"), std::string::npos) << m_daemon->log();
}

// A value that the service's reader of its key does not take refuses the whole command: nothing of it
// is stored or reaches the running logger, which still logs its debug lines. A value of each kind that
// the reader takes is stored.
TEST_F(ServiceCommands, SetPropertiesRefusesAValueTheServiceCannotRead) {
    ASSERT_NO_FATAL_FAILURE(start({false, false, "tftp.timeout=3\n"}));
    const std::string neither = "' is neither a boolean (true or false) nor a rule in square brackets.";
    const struct {
        std::string request;
        std::string reply;
    } refused[] = {
        {"tftp.access.allow=[$SRC.IP( ==", nak("Cannot set 'tftp.access.allow': '[$SRC.IP( ==" + neither)},
        {"tftp.engine.port=notaport", nak("Cannot set 'tftp.engine.port': 'notaport' is not a number.")},
        {"tftp.engine.port=70000", nak("Cannot set 'tftp.engine.port': '70000' is not a number from 0 to 65535.")},
        {"daemon_port=70000", nak("Cannot set 'tftp.engine.port': '70000' is not a number from 0 to 65535.")},
        {"system.log.levels=error,loud",
         nak("Cannot set 'system.log.levels': 'loud' is not a log level (error, warning, info, audit, debug, "
             "verbose, all or *).")},
        {"system.log.targets=file,journal",
         nak("Cannot set 'system.log.targets': 'journal' is not a log target (stdout, file, syslog, eventlog, "
             "rsyslog or null).")},
        {"system.log.facility=local9",
         nak("Cannot set 'system.log.facility': 'local9' is not a syslog facility (kern, user, mail, daemon, auth, "
             "syslog, local0 to local7, or a number from 0 to 23).")},
        // A good key beside a bad one is not stored either: the levels would have silenced the debug lines.
        {"tftp.timeout=9\nsystem.log.levels=error\nsystem.log.targets=file,journal",
         nak("Cannot set 'system.log.targets': 'journal' is not a log target (stdout, file, syslog, eventlog, "
             "rsyslog or null).")},
    };
    const std::string received = "RConsole command received: fd_count";
    const std::string file = hlx::test::readFile(configFile());
    const std::string shown = request("get_properties");
    ASSERT_EQ(pairsOf(shown).get("code"), "ack") << shown;
    for (const auto& c : refused) {
        EXPECT_EQ(request("set_properties\n" + c.request), c.reply) << c.request;
        EXPECT_EQ(hlx::test::readFile(configFile()), file) << c.request;
        EXPECT_EQ(request("get_properties"), shown) << c.request;
        const size_t before = occurrences(m_daemon->log(), received);
        ASSERT_EQ(request("fd_count"), std::string("count=0\n") + kAck);
        EXPECT_TRUE(hlx::test::waitUntil([&] { return occurrences(m_daemon->log(), received) > before; }, 10000))
            << c.request << "\n"
            << m_daemon->log();
    }

    const struct {
        std::string line;
        std::string key;
        std::string value;
    } taken[] = {
        {"tftp.engine.port=" + std::to_string(m_port), "tftp.engine.port", std::to_string(m_port)},
        {"tftp.max_retransmits=6", "tftp.max_retransmits", "6"},
        {"tftp.timeout=250ms", "tftp.timeout", "250ms"},
        {"tftp.upload.permissions=0644", "tftp.upload.permissions", "0644"},
        {"tftp.massage_filenames=true", "tftp.massage_filenames", "true"},
        {"tftp.access.allow=[$SRC.IP() == 127.0.0.1]", "tftp.access.allow", "[$SRC.IP() == 127.0.0.1]"},
        {"system.log.levels=error, warning, info, audit, debug", "system.log.levels",
         "error, warning, info, audit, debug"},
        {"system.log.targets=file", "system.log.targets", "file"},
        {"system.log.facility=local3", "system.log.facility", "local3"},
    };
    for (const auto& c : taken) {
        const std::string reply = request("set_properties\n" + c.line);
        EXPECT_EQ(pairsOf(reply).get("code"), "ack") << c.line << ": " << reply;
        EXPECT_EQ(onDisk().get(c.key), c.value) << c.line;
    }
    const size_t before = occurrences(m_daemon->log(), received);
    ASSERT_EQ(request("fd_count"), std::string("count=0\n") + kAck);
    EXPECT_TRUE(hlx::test::waitUntil([&] { return occurrences(m_daemon->log(), received) > before; }, 10000))
        << m_daemon->log();
}

TEST_F(ServiceCommands, AFailedWriteNaksLogsAndKeepsTheOldValues) {
    ASSERT_NO_FATAL_FAILURE(start({false, false, "tftp.timeout=3\n"}));
    ASSERT_EQ(std::remove(configFile().c_str()), 0);
    EXPECT_EQ(request("set_properties\ntftp.timeout=8\ntftp.fresh=1"),
              nak("Cannot write to the configuration file. The system error is: " + hlx::CException::errorText(ENOENT)));
    EXPECT_TRUE(m_daemon->waitForLog("Cannot write to the configuration file '" + configFile() + "'.", 10s))
        << m_daemon->log();
    const hlx::CStringMap shown = pairsOf(request("get_properties"));
    EXPECT_EQ(shown.get("tftp.timeout"), "3");
    EXPECT_FALSE(shown.exists("tftp.fresh"));
}

TEST_F(ServiceCommands, PluginsAndOpenDescriptors) {
    ASSERT_NO_FATAL_FAILURE(start({true, false, ""}));
    const hlx::CStringMap plugins = pairsOf(request("get_plugins"));
    EXPECT_EQ(plugins.get("Remote Console"), "CRConsole");
    EXPECT_EQ(plugins.get("Local FS Handler"), "CITFTPFDManagerFactory,CPlugin");
    EXPECT_EQ(plugins.get("Test Publisher"), "CIUDPPublisherFactory");
    EXPECT_EQ(request("fd_count"), std::string("count=0\n") + kAck);

    m_daemon->folder().write("root/held.bin", std::string(5000, 'h'));
    kestreld::test::CTFTPClient client(m_port);
    std::string block;
    ASSERT_TRUE(client.startGet("held.bin", block)) << m_daemon->log();
    EXPECT_EQ(request("fd_count"), std::string("count=1\n") + kAck);

    // Aborted, the download ends with an error packet and its file is closed.
    EXPECT_EQ(request("abort\nid=" + std::to_string(firstTransferId())), kAck);
    std::string error;
    EXPECT_TRUE(client.awaitError(error, 10000));
    EXPECT_TRUE(hlx::test::waitUntil([&] { return request("fd_count") == std::string("count=0\n") + kAck; }, 10000));
}

TEST_F(ServiceCommands, AbortRefusals) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::string conversion;
    try {
        hlx::CStringMap("id=abc").getULong("id");
    } catch (hlx::CException& e) {
        conversion = e.text();
    }
    ASSERT_FALSE(conversion.empty());
    EXPECT_EQ(request("abort"), nak("No transfer id specified."));
    EXPECT_EQ(request("abort\nid=4000000"), nak("No such transfer id."));
    EXPECT_EQ(request("abort\nid=abc"), nak(conversion));
}

TEST_F(ServiceCommands, WithoutAPublisherItsCommandsNak) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (const char* command : {"subscribe\nport=5000", "subscribe_udp\nport=5000", "unsubscribe\nport=5000",
                                "unsubscribe_udp\nport=5000", "archive_count", "clear_archive"})
        EXPECT_EQ(request(command), nak("The publisher plugin is not loaded")) << command;
}

TEST_F(ServiceCommands, PublisherCommandsReachThePublisher) {
    ASSERT_NO_FATAL_FAILURE(start({true, false, ""}));
    const struct {
        std::string request;
        std::string reply;
        std::string journaled;
    } cases[] = {
        {"subscribe\nport=5000", kAck, "subscribe 127.0.0.1:5000 tag= class="},
        {"subscribe_udp\nendpoint=10.1.1.1:6000\nport=7000\ntag=t1\nclass=c1", kAck,
         "subscribe 10.1.1.1:6000 tag=t1 class=c1"},
        {"subscribe\nendpoint=10.1.1.2\nport=7001", kAck, "subscribe 10.1.1.2:7001 tag= class="},
        {"unsubscribe\nendpoint=10.1.1.1:6000", kAck, "unsubscribe 10.1.1.1:6000"},
        {"unsubscribe_udp\nport=5000", kAck, "unsubscribe 127.0.0.1:5000"},
        {"subscribe", nak("Subscription requires a 'port=' setting."), ""},
        {"unsubscribe\nendpoint=10.1.1.1", nak("Unsubscribe requires a 'port=' setting."), ""},
        {"subscribe\nendpoint=:5000", nak("Endpoint ':5000' is not does not contain a valid ip address."), ""},
        {"subscribe\nport=70000", nak("The port '70000' is out of range."), ""},
        {"clear_archive", kAck, "clear_archive"},
    };
    for (const auto& c : cases) {
        const std::string before = journal();
        EXPECT_EQ(request(c.request), c.reply) << c.request;
        const std::string added = journal().substr(before.size());
        EXPECT_EQ(added, c.journaled.empty() ? "" : c.journaled + "\n") << c.request;
    }
    const hlx::CStringMap counts = pairsOf(request("archive_count"));
    EXPECT_EQ(counts.get("code"), "ack");
    EXPECT_EQ(counts.get("subscribers"), "1");
    EXPECT_EQ(counts.get("published"), "0");
}

TEST_F(ServiceCommands, DisableEncryption) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(request("disable_encryption"), kAck);
    m_client.useClear();
    EXPECT_NE(pairsOf(request("info")).get("name"), "");
    EXPECT_EQ(pairsOf(request("info")).get("code"), "ack");
}

TEST_F(ServiceCommands, DisableEncryptionInAClearSessionOnlyAcks) {
    ASSERT_NO_FATAL_FAILURE(start({false, true, ""}));
    EXPECT_EQ(request("disable_encryption"), kAck);
    EXPECT_EQ(pairsOf(request("info")).get("code"), "ack");
}

TEST_F(ServiceCommands, AStopWhileASessionChangesSettingsEndsInOrder) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::atomic<int> rounds{0};
    std::thread session([&] {
        for (;;) {
            if (m_client.request("fd_count\n\n", 20000).empty())
                return;
            if (m_client.request("set_properties\ntftp.upload.create_paths=true\n\n", 20000).empty())
                return;
            ++rounds;
        }
    });
    EXPECT_TRUE(hlx::test::waitUntil([&] { return rounds.load() >= 20; }, 20000));
    m_daemon->signal(SIGTERM);
    EXPECT_EQ(m_daemon->waitExit(20s), 0) << m_daemon->log();
    session.join();
}

} // namespace
