#include "kestreld_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using kestreld::test::CDaemon;
using kestreld::test::CServedRoot;
using kestreld::test::CTFTPClient;
using kestreld::test::freeUdpPort;
using kestreld::test::haveFilesPlugin;
using namespace std::chrono_literals;
using hlx::test::readFile;

TEST(KestreldCommandLine, VersionAndHelpPrintTheBannerWithoutReadingTheConfiguration) {
    const std::vector<std::vector<std::string>> cases{
        {"--version"}, {"--help"}, {"--nodaemon", "--config", "x", "--help"}};
    for (const auto& arguments : cases) {
        CDaemon daemon;
        daemon.writeConfig("", freeUdpPort());
        ASSERT_EQ(daemon.runToEnd(arguments, 10s), 0) << arguments.front();
        const std::string out = daemon.out();
        EXPECT_EQ(out.rfind("\nHalcyra Labs TFTP service version 4.4\n\nBuild type:\tRetail\nBuild sha:\tec13125\n\n"
                            "Command line arguments:\n\n",
                            0),
                  0u)
            << out;
        EXPECT_NE(out.find("--nodaemon"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(daemon.logPath()));
    }
}

// Each argument error is one whole line, so that the shell's prompt or the next message starts on its own.
TEST(KestreldCommandLine, AnUnknownOptionEndsWithCodeOne) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::vector<Case> cases{
        {{"--nodaemon", "--bogus"}, "Error parsing command line arguments. (Unrecognized parameter '--bogus'.)\n"},
        {{"--nodaemon", "--config"},
         "Error parsing command line arguments. (Missing argument for parameter '--config'.)\n"},
    };
    for (const Case& c : cases) {
        CDaemon daemon;
        daemon.writeConfig("", freeUdpPort());
        ASSERT_EQ(daemon.runToEnd(c.arguments, 10s), 1) << c.arguments.back();
        EXPECT_EQ(daemon.err(), c.err);
        EXPECT_FALSE(std::filesystem::exists(daemon.logPath()));
    }
}

TEST(KestreldCommandLine, WithoutNodaemonOutsideAServiceManagerNothingStartsAndTheExitCodeIsOne) {
    CDaemon daemon;
    daemon.writeConfig("", freeUdpPort());
    ASSERT_EQ(daemon.runToEnd({}, 10s), 1);
    EXPECT_EQ(daemon.err(),
              "kestreld was not started by a service manager; use --nodaemon to run it in the foreground.\n");
    EXPECT_FALSE(std::filesystem::exists(daemon.logPath()));
}

TEST(KestreldStart, WithoutADescriptorManagerTheStartFails) {
    CDaemon daemon;
    daemon.writeConfig("system.plugins=none\n", freeUdpPort());
    ASSERT_EQ(daemon.runToEnd({"--nodaemon"}, 20s), 1);
    EXPECT_NE(daemon.log().find("Cannot load a descriptor manager."), std::string::npos) << daemon.log();
    EXPECT_NE(daemon.log().find("The TFTP Kestrel daemon has shut down."), std::string::npos);
    EXPECT_NE(daemon.err().find("Cannot load a descriptor manager. (No plugins support the descriptor manager "
                                "interface.)"),
              std::string::npos)
        << daemon.err();
    EXPECT_NE(daemon.out().find("OnInit() returned failure with error code 1"), std::string::npos);
}

// The file knows no comments and no check of its keys: the start says which lines are no settings and
// which keys nothing reads, and whether a plain virtual root is there, and serves all the same.
TEST(KestreldStart, LinesThatAreNoSettingsUnknownKeysAndAMissingRootAreWarnedOf) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the local file plug-in is not built";
    const auto warningsOf = [](CDaemon& daemon, const std::string& lines) {
        daemon.writeConfig("system.plugins=kestrel_files\n" + lines, freeUdpPort());
        daemon.start({"--nodaemon"});
        EXPECT_TRUE(daemon.waitForLog("has started", 20s)) << daemon.log() << daemon.err();
        daemon.signal(SIGTERM);
        EXPECT_EQ(daemon.waitExit(20s), 0) << daemon.err();
        std::string warnings;
        std::istringstream log(daemon.log());
        for (std::string line; std::getline(log, line);)
            if (line.find("Line ") != std::string::npos || line.find("The virtual root '") != std::string::npos)
                warnings += line.substr(line.find_first_of("LT", line.rfind(" - ") + 1)) + "\n";
        return warnings;
    };

    CDaemon missing({KESTREL_FILES_PLUGIN});
    const std::string config = missing.folder().file("kestreld.conf");
    const std::string root = missing.folder().file("no-such-folder");
    // The first five lines are writeConfig's and the sixth system.plugins.
    const std::string said = warningsOf(missing, "# the lab's boot server\n"
                                                 "tftp.virtual_root=" + root + "\n"
                                                 "\n"
                                                 "tftp.overwrite.alow=true\n"
                                                 "allow_access=[true]\n"
                                                 " = nothing\n");
    EXPECT_EQ(said, "Line 7 of the configuration file '" + config +
                        "' is not a key=value line; it is kept as the key '# the lab's boot server' with an empty "
                        "value.\n"
                        "Line 10 of the configuration file '" + config +
                        "' sets the key 'tftp.overwrite.alow', which the service does not know; it is kept, but "
                        "nothing reads it.\n"
                        "Line 12 of the configuration file '" + config +
                        "' is not a key=value line; it is kept as the key ' = nothing' with an empty value.\n"
                        "The virtual root '" + root +
                        "' cannot be found; transfers fail until it is there. (No such file or directory)\n");

    CDaemon plain({KESTREL_FILES_PLUGIN});
    const std::string file = plain.folder().write("root-file", "not a folder\n");
    EXPECT_EQ(warningsOf(plain, "tftp.virtual_root=\"" + file + "\"\ntftp.access.allow=[true]\n"),
              "The virtual root '" + file + "' is not a folder; transfers fail until it is one.\n");

    // A rule is not checked; a folder that is there is not mentioned.
    CDaemon ruled({KESTREL_FILES_PLUGIN});
    EXPECT_EQ(warningsOf(ruled, "tftp.virtual_root=[\"" + root + "\"]\n"), "");
    CDaemon served({KESTREL_FILES_PLUGIN});
    EXPECT_EQ(warningsOf(served, "tftp.virtual_root=" + served.folder().path() + "/\n"), "");
}

// Every daemon of the tests records the keys its code asks for, and CDaemon holds them against the key
// registry when it goes; here the logger reads the setting of each target it is given.
TEST(KestreldStart, TheKeysTheCodeReadsAreRecordedAndRegistered) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the local file plug-in is not built";
    CDaemon daemon({KESTREL_FILES_PLUGIN});
    daemon.folder().write("kestreld.conf", "system.log.targets=file,null,stdout\n"
                                           "system.log.target.file=" + daemon.logPath() + "\n"
                                           "system.plugins=kestrel_files\n"
                                           "tftp.engine.listen_on=127.0.0.1\n"
                                           "tftp.engine.port=" + std::to_string(freeUdpPort()) + "\n"
                                           "tftp.virtual_root=" + daemon.folder().path() + "\n");
    daemon.start({"--nodaemon"});
    ASSERT_TRUE(daemon.waitForLog("has started", 20s)) << daemon.log() << daemon.err();
    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitExit(20s), 0) << daemon.err();
    const std::string keys = "\n" + readFile(daemon.keysReadPath());
    for (const char* key : {"system.log.target.null", "system.log.target.stdout", "system.log.levels",
                            "tftp.virtual_root", "tftp.access.allow", "system.plugins"})
        EXPECT_NE(keys.find(std::string("\n") + key + "\n"), std::string::npos) << key << " not in:\n" << keys;
}

TEST(KestreldStart, AConfigurationThatCannotBeReadFailsTheStart) {
    CDaemon daemon;
    ASSERT_EQ(daemon.runToEnd({"--nodaemon", "--config", daemon.folder().file("missing.conf")}, 20s), 1);
    EXPECT_NE(daemon.err().find("Failed to read configuration file '" + daemon.folder().file("missing.conf") + "'."),
              std::string::npos)
        << daemon.err();

    // A relative path is taken from the program's folder, not from where the program was started: the
    // message names the file that was tried.
    const hlx::test::CTempDir elsewhere;
    const kestreld::test::CProgramResult run = kestreld::test::runCommand(
        "cd " + elsewhere.path() + " && " + daemon.program() + " --nodaemon --config k.conf");
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string tried = std::filesystem::canonical(daemon.folder().path()).string() + "/k.conf";
    EXPECT_NE(run.output.find("Failed to read configuration file '" + tried + "'."), std::string::npos) << run.output;
}

TEST(KestreldStart, AnEngineThatCannotStartEndsWithItsCode) {
    CDaemon daemon({TEST_MANAGER_DIR "/first.so"});
    daemon.writeConfig("system.plugins=first\n", freeUdpPort());
    ASSERT_EQ(daemon.runToEnd({"--nodaemon"}, 20s), 100);
    EXPECT_NE(daemon.log().find("No virtual root path defined."), std::string::npos) << daemon.log();
    EXPECT_NE(daemon.log().find("The TFTP Kestrel daemon has shut down."), std::string::npos);
    EXPECT_NE(daemon.err().find("failed to initialise its TFTP engine"), std::string::npos) << daemon.err();
}

// A refused start says why on standard error, which a service manager's journal takes, also when the
// log goes to a file only; with a stdout target as well the reason shows once, on standard output.
TEST(KestreldStart, ARefusedStartSaysWhyOnStandardError) {
    const std::string refusal = "The TFTP Kestrel daemon failed to initialise its TFTP engine (code 100); the log says "
                                "why.\n";
    struct CCase {
        const char* name;
        bool rooted;
        const char* lines;
        // Its port taken by another socket.
        bool taken;
        std::string reason;
    };
    const CCase cases[] = {
        {"a bad rule", true, "tftp.access.allow=[$NO.SUCH(]\n", false,
         "Cannot read configuration file. (Cannot parse the 'allow_access' key.)"},
        {"a port in use", true, "", true, "(Address already in use)"},
        {"no virtual root key", false, "", false,
         "Cannot read configuration file. (No virtual root path defined. (virtual_root=xxx))"},
    };
    for (const CCase& c : cases) {
        for (const char* targets : {"file", "file,stdout"}) {
            SCOPED_TRACE(std::string(c.name) + " with " + targets);
            CDaemon daemon({TEST_MANAGER_DIR "/first.so"});
            const uint16_t port = freeUdpPort();
            std::string lines = "system.plugins=first\n" + std::string(c.lines);
            if (c.rooted)
                lines += "tftp.virtual_root=" + daemon.folder().path() + "\n";
            daemon.writeConfig(lines, port);
            const std::string config = readFile(daemon.folder().file("kestreld.conf"));
            daemon.folder().write("kestreld.conf",
                                  std::regex_replace(config, std::regex("system\\.log\\.targets=file\n"),
                                                     "system.log.targets=" + std::string(targets) + "\n"));
            const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = hlx::test::loopbackAddress(port);
            if (c.taken) {
                ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            }
            const int code = daemon.runToEnd({"--nodaemon"}, 20s);
            ::close(holder);
            ASSERT_EQ(code, 100) << daemon.err();
            const std::string reason =
                c.taken ? "The tftp frontend failed to create a socket for 127.0.0.1:" + std::to_string(port) + ". " +
                              c.reason
                        : c.reason;
            EXPECT_EQ(hlx::test::occurrences(daemon.log(), reason), 1u) << daemon.log();
            const std::string err = daemon.err();
            if (std::string(targets) == "file") {
                // The log's error lines as they are in the file, then the refusal.
                EXPECT_NE(err.find("[error] "), std::string::npos) << err;
                EXPECT_EQ(hlx::test::occurrences(err, reason), 1u) << err;
                EXPECT_EQ(err.size() >= refusal.size() ? err.substr(err.size() - refusal.size()) : err, refusal);
                EXPECT_EQ(daemon.out().find(reason), std::string::npos) << daemon.out();
                std::istringstream shown(err.substr(0, err.size() - refusal.size()));
                for (std::string line; std::getline(shown, line);) {
                    EXPECT_EQ(line.rfind("[error] ", 0), 0u) << line;
                    // From the task on, as the file has it (the stamps may be a second apart).
                    const size_t stamp = line.find("] [");
                    const size_t task = stamp == std::string::npos ? stamp : line.find("] [", stamp + 3);
                    ASSERT_NE(task, std::string::npos) << line;
                    EXPECT_NE(daemon.log().find(line.substr(task + 2) + "\n"), std::string::npos) << line;
                }
            } else {
                EXPECT_EQ(err, refusal);
                EXPECT_EQ(hlx::test::occurrences(daemon.out(), reason), 1u) << daemon.out();
            }
        }
    }
}

// A setting that the start's reader refuses ends the start with its key named, once: each reason is
// written once, and a secret's value not at all. With a stdout target as well the reason is on standard
// output, unless the refused setting is the log's own, which leaves no target active.
TEST(KestreldStart, ARefusedSettingNamesItsKeyOnce) {
    struct Case {
        const char* key;
        const char* value;
        int code;
        // The logger is configured when the setting is refused.
        bool logging;
        std::string reason;
    };
    const Case cases[] = {
        {"system.log.levels", "error,bogus", 1, false,
         "Cannot read 'system.log.levels': 'bogus' is not a log level (error, warning, info, audit, debug, "
         "verbose, all or *)."},
        {"system.log.target.file", "", 1, false,
         "Cannot read 'system.log.target.file': Cannot open log file target. (File name must be specified.)"},
        {"system.shared_key", "00112233aabbccdzz", 1, true,
         "Cannot read 'system.shared_key': The value is not hex: pairs of the digits 0 to 9 and a to f, '-' "
         "between pairs allowed, such as 00112233aabbccdd or 00-11-22-33-aa-bb-cc-dd."},
        {"tftp.engine.port", "99999", 100, true,
         "Cannot read the configuration key 'tftp.engine.port'. ('99999' is not a number from 0 to 65535.)"},
    };
    for (const Case& c : cases) {
        for (const std::string targets : {"file", "file,stdout"}) {
            SCOPED_TRACE(std::string(c.key) + " with " + targets);
            CDaemon daemon({TEST_MANAGER_DIR "/first.so"});
            daemon.writeConfig("system.plugins=first\ntftp.virtual_root=" + daemon.folder().path() + "\n",
                               freeUdpPort());
            std::string config = readFile(daemon.folder().file("kestreld.conf"));
            config = std::regex_replace(config, std::regex("system\\.log\\.targets=file\n"),
                                        "system.log.targets=" + targets + "\n");
            const std::string keyPattern = std::regex_replace(c.key, std::regex("\\."), "\\.");
            daemon.folder().write("kestreld.conf", std::regex_replace(config, std::regex("\n" + keyPattern + "=[^\n]*"),
                                                                      "") +
                                                       c.key + "=" + c.value + "\n");
            ASSERT_EQ(daemon.runToEnd({"--nodaemon"}, 20s), c.code) << daemon.err();
            const bool onStdout = targets == "file,stdout" && c.logging;
            const std::string shown = onStdout ? daemon.out() : daemon.err();
            EXPECT_EQ(hlx::test::occurrences(shown, c.reason + "\n"), 1u) << shown;
            EXPECT_EQ(hlx::test::occurrences(shown, std::string("'") + c.key + "'"), 1u) << shown;
            EXPECT_EQ((onStdout ? daemon.err() : daemon.out()).find(c.reason), std::string::npos);
            std::istringstream lines(shown);
            std::vector<std::string> seen;
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("[error] ", 0) != 0)
                    continue;
                // From the task on: the stamps of two copies may differ.
                const size_t stamp = line.find("] [");
                const size_t task = stamp == std::string::npos ? stamp : line.find("] [", stamp + 3);
                const std::string from = task == std::string::npos ? line : line.substr(task);
                EXPECT_EQ(std::count(seen.begin(), seen.end(), from), 0) << "twice: " << line;
                seen.push_back(from);
            }
            if (std::string(c.key) == "system.shared_key") {
                EXPECT_EQ((daemon.out() + daemon.err()).find(c.value), std::string::npos);
            }
            if (c.code == 100) {
                EXPECT_EQ(hlx::test::occurrences(daemon.log(), c.reason), 1u) << daemon.log();
            }
        }
    }
}

// A start that succeeds shows nothing more on standard error, though it logged an error on its way (a
// listen address that does not parse, beside one that serves).
TEST(KestreldStart, AStartThatSucceedsKeepsItsErrorsInTheLog) {
    CDaemon daemon({TEST_MANAGER_DIR "/first.so"});
    daemon.writeConfig("system.plugins=first\ntftp.virtual_root=" + daemon.folder().path() + "\n", freeUdpPort());
    const std::string config = readFile(daemon.folder().file("kestreld.conf"));
    daemon.folder().write("kestreld.conf",
                          std::regex_replace(config, std::regex("tftp\\.engine\\.listen_on=127\\.0\\.0\\.1\n"),
                                             "tftp.engine.listen_on=127.0.0.1,no-address\n"));
    daemon.start({"--nodaemon"});
    ASSERT_TRUE(daemon.waitForLog("has started", 20s)) << daemon.log() << daemon.err();
    daemon.signal(SIGTERM);
    ASSERT_EQ(daemon.waitExit(20s), 0) << daemon.err();
    EXPECT_NE(daemon.log().find("[error] "), std::string::npos) << daemon.log();
    EXPECT_NE(daemon.log().find("The tftp frontend failed to create a socket for no-address."), std::string::npos)
        << daemon.log();
    EXPECT_EQ(daemon.err(), "");
}

TEST(KestreldStart, PrivilegesAreDroppedOnceTheSocketsAreBound) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    CDaemon daemon({TEST_MANAGER_DIR "/first.so"});
    const std::string common = "system.plugins=first\ntftp.virtual_root=" + daemon.folder().path() + "\n";
    daemon.writeConfig(common + "system.priv.uid=65534\nsystem.priv.gid=65534\n", freeUdpPort());
    // The log file is written on after the change of user. Without a database nothing is written in
    // the storage folder (the program's, root's), so the account need not be able to.
    ::chmod(daemon.folder().path().c_str(), 0755);
    daemon.folder().write("kestreld.log", "");
    ASSERT_EQ(::chown(daemon.logPath().c_str(), 65534, 65534), 0);
    daemon.start({"--nodaemon"});
    ASSERT_TRUE(daemon.waitForLog("has started", 20s)) << daemon.log() << daemon.err();
    const std::string status = readFile("/proc/" + std::to_string(daemon.pid()) + "/status");
    EXPECT_NE(status.find("Uid:\t65534\t65534\t65534"), std::string::npos) << status;
    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitExit(20s), 0);

    // A refused privilege change stops the start.
    CDaemon refused({TEST_MANAGER_DIR "/first.so"});
    refused.writeConfig(common + "system.priv.chroot_path=/tmp\n", freeUdpPort());
    EXPECT_EQ(refused.runToEnd({"--nodaemon"}, 20s), 1);
    EXPECT_NE(refused.log().find("The TFTP Kestrel daemon has shut down."), std::string::npos) << refused.log();
}

// Folders that root made at an earlier start and the account cannot use: with the database plug-in the
// start is refused at once, naming the folder and the account, rather than every database command
// failing later.
TEST(KestreldStart, FoldersTheAccountCannotUseRefuseTheStart) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    if (!std::filesystem::exists(KESTREL_SQLITE_PLUGIN))
        GTEST_SKIP() << "the database plug-in is not built";
    struct Case {
        const char* name;
        // Settings beside the account's, given the daemon's folder.
        std::function<std::string(const std::string&)> lines;
        std::function<std::string(const std::string&)> refusal;
    };
    const std::string account = "' as user id 65534, group id 65534. ";
    const std::vector<Case> cases{
        {"a storage folder of root's with mode 0700",
         [](const std::string& folder) { return "system.storage.path=" + folder + "/state\n"; },
         [&](const std::string& folder) {
             return "Cannot use the storage folder '" + folder + "/state" + account +
                    "(That account may not search, read or write it.)\n";
         }},
        {"the program's folder as the storage folder", [](const std::string&) { return std::string(); },
         [&](const std::string& folder) {
             return "Cannot use the storage folder '" + folder + account + "(That account may not write it.)\n";
         }},
        {"a database folder below the program's folder",
         [](const std::string& folder) { return "system.storage.path=" + folder + "/own\nsystem.db.path=state\n"; },
         [&](const std::string& folder) {
             return "Cannot use the database folder '" + folder + "/state" + account +
                    "(That account may not search, read or write it.)\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDaemon daemon({TEST_MANAGER_DIR "/first.so", KESTREL_SQLITE_PLUGIN});
        const std::string folder = daemon.folder().path();
        ::chmod(folder.c_str(), 0755);
        ASSERT_EQ(::chmod(daemon.folder().mkdir("state").c_str(), 0700), 0);
        ASSERT_EQ(::chown(daemon.folder().mkdir("own").c_str(), 65534, 65534), 0);
        daemon.writeConfig("system.plugins=first,kestrel_sqlite\ntftp.virtual_root=" + folder + "\n" + c.lines(folder) +
                               "system.priv.uid=65534\nsystem.priv.gid=65534\n",
                           freeUdpPort());
        daemon.folder().write("kestreld.log", "");
        ASSERT_EQ(::chown(daemon.logPath().c_str(), 65534, 65534), 0);
        ASSERT_EQ(daemon.runToEnd({"--nodaemon"}, 20s), 1) << daemon.log() << daemon.err();
        const std::string refusal = c.refusal(folder);
        EXPECT_NE(daemon.err().find(refusal), std::string::npos) << daemon.err();
        EXPECT_TRUE(daemon.waitForLog(refusal.substr(0, refusal.size() - 1), 10s)) << daemon.log();
        EXPECT_TRUE(daemon.waitForLog("The TFTP Kestrel daemon has shut down.", 10s)) << daemon.log();
        EXPECT_EQ(daemon.log().find("has started"), std::string::npos) << daemon.log();
    }
}

// A user id alone takes its account's primary group, which the running daemon shows as its real,
// effective and saved group; without an account the start is refused, naming the key to set; a group
// id given is taken as it is, also for a user id without an account (a container's ids).
TEST(KestreldStart, AUserIdAloneTakesItsAccountsPrimaryGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const passwd* nobody = ::getpwuid(65534);
    ASSERT_NE(nobody, nullptr);
    struct Case {
        std::string name;
        uid_t uid;
        std::string gidLine;
        gid_t gid;
        std::string logged;
    };
    std::vector<Case> cases{{"uid 65534 alone", 65534, "", nobody->pw_gid,
                             "The process runs as user id 65534 and group id " + std::to_string(nobody->pw_gid) +
                                 ", the primary group of the account '" + nobody->pw_name + "'."}};
    // Where the account database has one, an account whose group is not its user id's number.
    uid_t uid = 0;
    gid_t gid = 0;
    std::string account;
    if (hlx::test::accountWithAnotherGroup(uid, gid, account))
        cases.push_back({"the account " + account, uid, "", gid,
                         "The process runs as user id " + std::to_string(uid) + " and group id " +
                             std::to_string(gid) + ", the primary group of the account '" + account + "'."});
    const uid_t stranger = hlx::test::uidWithoutAccount();
    cases.push_back({"a uid without an account, with a gid", stranger, "system.priv.gid=65533\n", 65533, ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDaemon daemon({TEST_MANAGER_DIR "/first.so"});
        ::chmod(daemon.folder().path().c_str(), 0755);
        daemon.writeConfig("system.plugins=first\ntftp.virtual_root=" + daemon.folder().path() +
                               "\nsystem.priv.uid=" + std::to_string(c.uid) + "\n" + c.gidLine,
                           freeUdpPort());
        daemon.folder().write("kestreld.log", "");
        ASSERT_EQ(::chown(daemon.logPath().c_str(), c.uid, c.gid), 0);
        daemon.start({"--nodaemon"});
        ASSERT_TRUE(daemon.waitForLog("has started", 20s)) << daemon.log() << daemon.err();
        const std::string status = readFile("/proc/" + std::to_string(daemon.pid()) + "/status");
        const std::string uidText = std::to_string(c.uid);
        const std::string gidText = std::to_string(c.gid);
        EXPECT_NE(status.find("\nUid:\t" + uidText + "\t" + uidText + "\t" + uidText + "\t"), std::string::npos)
            << status;
        EXPECT_NE(status.find("\nGid:\t" + gidText + "\t" + gidText + "\t" + gidText + "\t"), std::string::npos)
            << status;
        // No supplementary group: the kernel shows an empty list as a blank.
        EXPECT_NE(status.find("\nGroups:\t \n"), std::string::npos) << status;
        const std::string log = daemon.log();
        if (c.logged.empty()) {
            EXPECT_EQ(log.find("the primary group of the account"), std::string::npos) << log;
        } else {
            const size_t at = log.find("] " + c.logged + "\n");
            ASSERT_NE(at, std::string::npos) << log;
            EXPECT_EQ(log.compare(log.rfind('\n', at) + 1, 7, "[info] "), 0) << log;
        }
        daemon.signal(SIGTERM);
        EXPECT_EQ(daemon.waitExit(20s), 0);
    }

    CDaemon refused({TEST_MANAGER_DIR "/first.so"});
    refused.writeConfig("system.plugins=first\ntftp.virtual_root=" + refused.folder().path() +
                            "\nsystem.priv.uid=" + std::to_string(stranger) + "\n",
                        freeUdpPort());
    ASSERT_EQ(refused.runToEnd({"--nodaemon"}, 20s), 1) << refused.log();
    const std::string refusal = "Cannot change the user id to '" + std::to_string(stranger) +
                                "'. (No account has the user id " + std::to_string(stranger) +
                                ", so 'system.priv.gid' must give the group id to take.)";
    EXPECT_NE(refused.err().find(refusal), std::string::npos) << refused.err();
    EXPECT_NE(refused.log().find(refusal), std::string::npos) << refused.log();
    EXPECT_EQ(refused.log().find("has started"), std::string::npos) << refused.log();
}

// A process that already runs as the configured user is not root, and keeps its group and its groups,
// whatever the account's primary group is: only root changes groups.
TEST(KestreldStart, ANonRootStartAsTheConfiguredUserKeepsItsGroups) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to start the daemon as another account";
    if (!kestreld::test::haveProgram("setpriv"))
        GTEST_SKIP() << "needs setpriv";
    const passwd* nobody = ::getpwuid(65534);
    ASSERT_NE(nobody, nullptr);
    // Group 100 is not the primary group of account 65534.
    ASSERT_NE(nobody->pw_gid, 100u);
    for (const std::string groups : {"--clear-groups", "--groups=65533"}) {
        SCOPED_TRACE(groups);
        CDaemon daemon({TEST_MANAGER_DIR "/first.so"});
        ::chmod(daemon.folder().path().c_str(), 0755);
        daemon.writeConfig("system.plugins=first\ntftp.virtual_root=" + daemon.folder().path() +
                               "\nsystem.priv.uid=65534\n",
                           freeUdpPort());
        daemon.folder().write("kestreld.log", "");
        ASSERT_EQ(::chown(daemon.logPath().c_str(), 65534, 100), 0);
        daemon.setLauncher({"setpriv", "--reuid=65534", "--regid=100", groups, "--"});
        daemon.start({"--nodaemon"});
        ASSERT_TRUE(daemon.waitForLog("has started", 20s)) << daemon.log() << daemon.err();
        const std::string status = readFile("/proc/" + std::to_string(daemon.pid()) + "/status");
        EXPECT_NE(status.find("\nUid:\t65534\t65534\t65534\t"), std::string::npos) << status;
        EXPECT_NE(status.find("\nGid:\t100\t100\t100\t"), std::string::npos) << status;
        EXPECT_NE(status.find(groups == "--clear-groups" ? "\nGroups:\t \n" : "\nGroups:\t65533 \n"), std::string::npos)
            << status;
        EXPECT_EQ(daemon.log().find("the primary group of the account"), std::string::npos) << daemon.log();
        daemon.signal(SIGTERM);
        EXPECT_EQ(daemon.waitExit(20s), 0) << daemon.err();
    }
}

// Under a service manager (NOTIFY_SOCKET set, no --nodaemon) the service starts and runs the engine on a
// thread of its own: its lines name the task "master" as a foreground run's do, from the start's first
// line to the transfers' and the shutdown's.
TEST(KestreldStart, TheEnginesLinesNameTheirTaskUnderAServiceManagerToo) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the file plug-in is not built";
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "under a service manager" : "in the foreground");
        CServedRoot served;
        hlx::test::CTempDir sockets;
        const std::string path = sockets.file("notify");
        const int manager = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(manager, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(manager, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (managed) {
            served.daemon.setLauncher({"env", "NOTIFY_SOCKET=" + path});
            served.daemon.start({});
            // The service is up once it says so.
            std::string said;
            const auto end = std::chrono::steady_clock::now() + 20s;
            while (said.find("READY=1") == std::string::npos && std::chrono::steady_clock::now() < end) {
                pollfd readable{manager, POLLIN, 0};
                if (::poll(&readable, 1, 200) != 1)
                    continue;
                char buffer[256];
                const ssize_t got = ::recv(manager, buffer, sizeof buffer, 0);
                if (got > 0)
                    said.append(buffer, static_cast<size_t>(got));
            }
            ASSERT_NE(said.find("READY=1"), std::string::npos) << served.daemon.log() << served.daemon.err();
            ASSERT_TRUE(served.daemon.waitForLog("has started", 20s)) << served.daemon.log();
        } else {
            kestreld::test::startServing(served);
        }
        ::close(manager);
        served.daemon.folder().write("root/a.txt", "payload");
        CTFTPClient client(served.port);
        std::string content;
        std::string error;
        ASSERT_TRUE(client.get("a.txt", content, error)) << error;
        ASSERT_TRUE(served.daemon.waitForLog("successfully downloaded file", 20s)) << served.daemon.log();
        kestreld::test::stopServing(served);
        const std::string log = served.daemon.log();
        EXPECT_EQ(log.find("[unregistered-task]"), std::string::npos) << log;
        for (const char* line : {"The TFTP Kestrel daemon is starting.", "starting binary download of file",
                                 "successfully downloaded file", "The TFTP Kestrel daemon has shut down."}) {
            const std::string found = kestreld::test::lineWith(log, line);
            EXPECT_NE(found.find("] [master] ["), std::string::npos) << line << "\n" << log;
        }
    }
}

// A database file that root left at an earlier start passes the folder's check: with the database
// plug-in the start is refused, naming the file and the account, rather than every database command
// failing later. The plug-in names the files: the database's own name, its log and index. The account's
// own file may be read-only.
TEST(KestreldStart, ADatabaseFileTheAccountCannotUseRefusesTheStart) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    if (!std::filesystem::exists(KESTREL_SQLITE_PLUGIN))
        GTEST_SKIP() << "the database plug-in is not built";
    struct Case {
        const char* name;
        const char* lines;
        const char* file;
        uid_t owner;
        mode_t mode;
        const char* reason;
    };
    const Case cases[] = {
        {"root's kestrel.db of mode 0600", "", "kestrel.db", 0, 0600, "That account may not read or write it."},
        {"root's log of a named database", "system.db.name=lab\n", "lab.db-wal", 0, 0644, "That account may not write it."},
        {"root's index of a named database", "system.db.name=lab\n", "lab.db-shm", 0, 0600,
         "That account may not read or write it."},
        // A database kept read-only on purpose still reads.
        {"the account's own read-only kestrel.db", "", "kestrel.db", 65534, 0400, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDaemon daemon({TEST_MANAGER_DIR "/first.so", KESTREL_SQLITE_PLUGIN});
        const std::string folder = daemon.folder().path();
        ::chmod(folder.c_str(), 0755);
        const std::string own = daemon.folder().mkdir("own");
        ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
        const std::string file = daemon.folder().write(std::string("own/") + c.file, "");
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
        daemon.writeConfig("system.plugins=first,kestrel_sqlite\ntftp.virtual_root=" + folder +
                               "\nsystem.storage.path=" + own + "\n" + c.lines +
                               "system.priv.uid=65534\nsystem.priv.gid=65534\n",
                           freeUdpPort());
        daemon.folder().write("kestreld.log", "");
        ASSERT_EQ(::chown(daemon.logPath().c_str(), 65534, 65534), 0);
        if (c.reason == nullptr) {
            daemon.start({"--nodaemon"});
            ASSERT_TRUE(daemon.waitForLog("has started", 20s)) << daemon.log() << daemon.err();
            daemon.signal(SIGTERM);
            EXPECT_EQ(daemon.waitExit(20s), 0) << daemon.err();
            continue;
        }
        ASSERT_EQ(daemon.runToEnd({"--nodaemon"}, 20s), 1) << daemon.log() << daemon.err();
        const std::string refusal = "Cannot use the database file '" + file + "' as user id 65534, group id 65534. (" +
                                    c.reason + ")";
        EXPECT_NE(daemon.err().find(refusal), std::string::npos) << daemon.err();
        EXPECT_TRUE(daemon.waitForLog(refusal, 10s)) << daemon.log();
        EXPECT_TRUE(daemon.waitForLog("The TFTP Kestrel daemon has shut down.", 10s)) << daemon.log();
        EXPECT_EQ(daemon.log().find("has started"), std::string::npos) << daemon.log();
    }
}

TEST(KestreldRun, AutoShutdownEndsTheRunInOrder) {
    CDaemon daemon({TEST_MANAGER_DIR "/first.so"});
    // An old flat key name still counts.
    daemon.writeConfig("system.plugins=first\nvirtual_root=" + daemon.folder().path() + "\n", freeUdpPort());
    ASSERT_EQ(daemon.runToEnd({"--nodaemon", "--auto-shutdown", "1"}, 20s), 0) << daemon.err();
    EXPECT_NE(daemon.log().find("The virtual root is '" + daemon.folder().path() + "'."), std::string::npos)
        << daemon.log();
    EXPECT_NE(daemon.log().find("has started"), std::string::npos);
    EXPECT_NE(daemon.log().find("The TFTP Kestrel daemon has shut down."), std::string::npos);
}

TEST(KestreldRun, ServesCurlThroughTheSampleSetUp) {
    if (!haveFilesPlugin() || std::system("curl --version 2>/dev/null | grep -q tftp") != 0)
        GTEST_SKIP() << "needs the local file plug-in and curl with TFTP";
    CServedRoot served;
    served.daemon.folder().write("root/sample.txt", "sample text\n");
    const std::string upload = served.daemon.folder().write("upload.bin", std::string(3000, 'x') + "end");
    served.daemon.start({"--nodaemon"});
    ASSERT_TRUE(served.daemon.waitForLog("has started", 20s)) << served.daemon.log();

    const std::string url = "tftp://127.0.0.1:" + std::to_string(served.port) + "/";
    const std::string fetched = served.daemon.folder().file("fetched.txt");
    ASSERT_EQ(std::system(("curl -s -m 10 -o " + fetched + " " + url + "sample.txt").c_str()), 0);
    EXPECT_EQ(readFile(fetched), "sample text\n");
    ASSERT_EQ(std::system(("curl -s -m 10 -T " + upload + " " + url + "uploaded.bin").c_str()), 0);
    EXPECT_EQ(readFile(served.root + "/uploaded.bin"), readFile(upload));

    served.daemon.signal(SIGTERM);
    EXPECT_EQ(served.daemon.waitExit(20s), 0);
}

namespace {
// The value of the key in a configuration file; empty when it has none.
std::string settingIn(const std::string& file, const std::string& key) {
    std::istringstream lines(readFile(file));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return std::string();
}
} // namespace

namespace {
// The texts of the log's lines that hold the words, in the log's order.
std::vector<std::string> loggedTexts(const CDaemon& daemon, const std::string& words) {
    std::vector<std::string> texts;
    std::istringstream log(daemon.log());
    for (std::string line; std::getline(log, line);) {
        const size_t at = line.find(words);
        if (at != std::string::npos)
            texts.push_back(line.substr(line.rfind("] ", at) + 2));
    }
    return texts;
}
} // namespace

// An override appended at the end of the file is not taken: the start says so, naming the line it
// takes, which stays the first, and serves on that line's port only.
TEST(KestreldStart, AKeyOnTwoLinesIsWarnedOfAndTheFirstLineIsUsed) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the local file plug-in is not built";
    CServedRoot served;
    uint16_t other = freeUdpPort();
    while (other == served.port)
        other = freeUdpPort();
    // Lines 1 to 5 are writeConfig's, the port on line 5; 6 to 9 the served root's.
    served.daemon.writeConfig("system.plugins=kestrel_files\n"
                              "tftp.virtual_root=" + served.root + "\n"
                              "tftp.access.allow=[true]\n"
                              "tftp.overwrite.allow=[true]\n"
                              "tftp.engine.port=" + std::to_string(other) + "\n",
                              served.port);
    served.daemon.folder().write("root/first.txt", "served on the first line's port\n");
    served.daemon.start({"--nodaemon"});
    ASSERT_TRUE(served.daemon.waitForLog("has started", 20s)) << served.daemon.log() << served.daemon.err();

    const std::string config = served.daemon.folder().file("kestreld.conf");
    EXPECT_EQ(loggedTexts(served.daemon, " each set the key "),
              std::vector<std::string>{"Lines 5, 10 of the configuration file '" + config +
                                       "' each set the key 'tftp.engine.port'; line 5 is used and the others are "
                                       "ignored."})
        << served.daemon.log();
    std::string content;
    std::string error;
    EXPECT_TRUE(CTFTPClient(served.port).get("first.txt", content, error)) << error;
    EXPECT_EQ(content, "served on the first line's port\n");
    CTFTPClient ignored(other);
    ignored.setTimeout(1000);
    EXPECT_FALSE(ignored.get("first.txt", content, error));

    served.daemon.signal(SIGTERM);
    EXPECT_EQ(served.daemon.waitExit(20s), 0) << served.daemon.err();
}

// The merge file beside the program is applied at the start: of its lines, those that are ignored, set
// what nothing reads or delete what is not there (an old name among them, whose value stands under its
// new name) are warned of, a del that removes and a set of a known key are not.
TEST(KestreldStart, MergeLinesThatDoNothingAreWarnedOf) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the local file plug-in is not built";
    CServedRoot served("tftp.timeout=2\n");
    const std::string merge = served.daemon.folder().write("merge.conf", "sett tftp.max_retransmits=7\n"
                                                                         "set tftp.max_retransmit=7\n"
                                                                         "del timeout\n"
                                                                         "del tftp.timeout\n"
                                                                         "set tftp.max_connections=3\n"
                                                                         "del tftp.preprocessor\n");
    served.daemon.start({"--nodaemon"});
    ASSERT_TRUE(served.daemon.waitForLog("has started", 20s)) << served.daemon.log() << served.daemon.err();
    EXPECT_EQ(loggedTexts(served.daemon, " of the merge file "),
              (std::vector<std::string>{
                  "Line 1 of the merge file '" + merge +
                      "' has the unknown command 'sett'; it is ignored (the commands are set, add and del).",
                  "Line 2 of the merge file '" + merge +
                      "' sets the key 'tftp.max_retransmit', which the service does not know; it is kept, but "
                      "nothing reads it.",
                  "Line 3 of the merge file '" + merge +
                      "' deletes the key 'timeout', an old name of 'tftp.timeout', which is set under its new name; "
                      "nothing is removed (del tftp.timeout removes it).",
                  "Line 6 of the merge file '" + merge +
                      "' deletes the key 'tftp.preprocessor', which is not set; nothing is removed.",
              }))
        << served.daemon.log();
    served.daemon.signal(SIGTERM);
    EXPECT_EQ(served.daemon.waitExit(20s), 0) << served.daemon.err();

    // Applied and written back, the merge file is gone.
    const std::string config = served.daemon.folder().file("kestreld.conf");
    EXPECT_EQ(settingIn(config, "tftp.max_connections"), "3");
    EXPECT_EQ(settingIn(config, "tftp.max_retransmit"), "7");
    EXPECT_EQ(readFile(config).find("tftp.timeout="), std::string::npos) << readFile(config);
    EXPECT_FALSE(std::filesystem::exists(merge));
}

// A time that is no digits with their unit and a rule that cannot give a value (empty, or calling a
// function that does not exist): the start warns of each and goes on, a time taking its default (a silent
// client hears nothing again for the default 3 seconds). The start line names the connection limit.
TEST(KestreldStart, SettingsTheStartCannotUseAreWarnedOfAndTheStartLineNamesTheLimit) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the local file plug-in is not built";
    CServedRoot served("tftp.timeout=s\ntftp.min_timeout=1s500\ntftp.max_connections=2\n");
    served.daemon.folder().write("root/sample.txt", std::string(2000, 's'));
    served.daemon.start({"--nodaemon"});
    ASSERT_TRUE(served.daemon.waitForLog("has started", 20s)) << served.daemon.log() << served.daemon.err();
    const std::string time = "' is not a time above 0 of at most 4294 seconds: digits followed by s, ms, us or "
                             "nothing (seconds), such as 3, 3s, 250ms or 250us.";
    EXPECT_EQ(loggedTexts(served.daemon, "takes its default"),
              (std::vector<std::string>{"The configuration key 'tftp.min_timeout' takes its default: '1s500" + time,
                                        "The configuration key 'tftp.timeout' takes its default: 's" + time}))
        << served.daemon.log();
    EXPECT_EQ(loggedTexts(served.daemon, "Maximum number of clients"),
              std::vector<std::string>{
                  "The TFTP Kestrel daemon version 4.4, build ec13125 has started. Maximum number of clients is 2."});

    CTFTPClient silent(served.port);
    std::string block;
    ASSERT_TRUE(silent.startGet("sample.txt", block)) << served.daemon.log();
    EXPECT_TRUE(silent.quietFor(500 * hlx::test::kSlowdown));
    served.daemon.signal(SIGTERM);
    EXPECT_EQ(served.daemon.waitExit(20s), 0) << served.daemon.err();

    // Rules fail when they run, which here is each request's admission.
    CDaemon ruled({TEST_MANAGER_DIR "/first.so"});
    ruled.writeConfig("system.plugins=first\ntftp.virtual_root=" + ruled.folder().path() +
                          "\ntftp.access.allow=[]\ntftp.overwrite.allow=[$NOSUCHFUNC()]\n",
                      freeUdpPort());
    ruled.start({"--nodaemon"});
    ASSERT_TRUE(ruled.waitForLog("has started", 20s)) << ruled.log() << ruled.err();
    EXPECT_EQ(loggedTexts(ruled, "cannot give a value"),
              (std::vector<std::string>{"The rule of configuration key 'tftp.access.allow' cannot give a value: The "
                                        "rule '[]' is empty: it gives no value.",
                                        "The rule of configuration key 'tftp.overwrite.allow' cannot give a value: "
                                        "The rule calls the function 'NOSUCHFUNC', which does not exist."}));
    ruled.signal(SIGTERM);
    EXPECT_EQ(ruled.waitExit(20s), 0) << ruled.err();
}

// An open-file limit below 1 refuses the start in the limit's own words.
TEST(KestreldStart, AnOpenFileLimitBelowOneRefusesTheStart) {
    CDaemon daemon({TEST_MANAGER_DIR "/first.so"});
    daemon.writeConfig("system.plugins=first\ntftp.virtual_root=" + daemon.folder().path() +
                           "\nsystem.limits.max_open_files=0\n",
                       freeUdpPort());
    ASSERT_EQ(daemon.runToEnd({"--nodaemon"}, 20s), 1) << daemon.log();
    EXPECT_NE(daemon.err().find("Cannot set max open file limit to 0. (Invalid limit.)"), std::string::npos)
        << daemon.err();
    EXPECT_EQ(daemon.log().find("has started"), std::string::npos) << daemon.log();
}

TEST(KestreldRun, TheTrialRunFolderHasAKeyOfItsOwnAndStartsWithoutTheDefaultKeyWarning) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the local file plug-in is not built";
    const hlx::test::CTempDir first;
    const hlx::test::CTempDir second;
    const uint16_t port = freeUdpPort();
    for (const hlx::test::CTempDir* folder : {&first, &second}) {
        const auto prepared = kestreld::test::runCommand(std::string(KESTREL_SOURCE_DIR "/scripts/run --prepare ") +
                                                         folder->path() + " " + std::to_string(port));
        ASSERT_EQ(prepared.status, 0) << prepared.output;
    }
    const std::string config = first.file("kestreld.conf");
    const std::string key = settingIn(config, "system.shared_key");
    EXPECT_EQ(key.size(), 32u) << key;
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    EXPECT_NE(key, settingIn(second.file("kestreld.conf"), "system.shared_key"));
    struct stat st {};
    ASSERT_EQ(::stat(config.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A configuration that is there is left as it is.
    const std::string written = readFile(config);
    ASSERT_EQ(kestreld::test::runCommand(KESTREL_SOURCE_DIR "/scripts/run --prepare " + first.path()).status, 0);
    EXPECT_EQ(readFile(config), written);

    CDaemon daemon({KESTREL_FILES_PLUGIN});
    daemon.start({"--nodaemon", "--config", config});
    const std::string log = first.file("kestreld.log");
    for (int waited = 0; readFile(log).find("has started") == std::string::npos && waited < 2000; ++waited)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(readFile(log).find("has started"), std::string::npos) << readFile(log) << daemon.err();
    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitExit(20s), 0);
    EXPECT_EQ(readFile(log).find("does not define a shared server key"), std::string::npos) << readFile(log);
    EXPECT_EQ(daemon.out().find("does not define a shared server key"), std::string::npos);
}

// A relative folder is taken from where scripts/run is run, not from the repository's root. The script is
// copied into a tree of its own, so that the folder lands within the test's folder either way.
TEST(KestreldRun, PrepareTakesARelativeFolderFromWhereItIsRun) {
    namespace fs = std::filesystem;
    const hlx::test::CTempDir top;
    for (const char* folder : {"tree", "tree/scripts", "caller", "caller/here"})
        top.mkdir(folder);
    fs::copy_file(KESTREL_SOURCE_DIR "/scripts/run", top.file("tree/scripts/run"));
    fs::permissions(top.file("tree/scripts/run"), fs::perms::owner_all);

    const auto prepared = kestreld::test::runCommand("cd '" + top.file("caller/here") + "' && '" +
                                                     top.file("tree/scripts/run") + "' --prepare ../elsewhere 6971");
    ASSERT_EQ(prepared.status, 0) << prepared.output;
    const std::string folder = top.file("caller/elsewhere");
    EXPECT_EQ(settingIn(folder + "/kestreld.conf", "system.storage.path"), folder);
    EXPECT_EQ(settingIn(folder + "/kestreld.conf", "tftp.engine.port"), "6971");
    EXPECT_TRUE(fs::exists(folder + "/root/sample.txt"));
    EXPECT_FALSE(fs::exists(top.file("elsewhere")));

    // Without a folder it is the repository's run/, wherever the script is run from.
    const auto byDefault = kestreld::test::runCommand("cd '" + top.file("caller/here") + "' && '" +
                                                      top.file("tree/scripts/run") + "' --prepare");
    ASSERT_EQ(byDefault.status, 0) << byDefault.output;
    EXPECT_EQ(settingIn(top.file("tree/run/kestreld.conf"), "system.storage.path"), top.file("tree/run"));
    EXPECT_FALSE(fs::exists(top.file("caller/here/run")));
}

namespace {
// scripts/run copied into the tree, whose dependency check, build tools and daemon are stand-ins that do
// nothing; the command that runs it from another folder on the tree's folder "trial", port 6970.
std::string trialRunIn(const hlx::test::CTempDir& tree) {
    namespace fs = std::filesystem;
    for (const char* folder : {"scripts", "tools", "build", "build/apps", "build/apps/kestreld"})
        tree.mkdir(folder);
    fs::copy_file(KESTREL_SOURCE_DIR "/scripts/run", tree.file("scripts/run"));
    const std::string nothing = "#!/bin/sh\nexit 0\n";
    for (const char* standIn : {"scripts/deps", "tools/cmake", "tools/ninja"})
        tree.write(standIn, nothing);
    tree.write("build/apps/kestreld/kestreld", "#!/bin/sh\necho \"daemon $*\"\n");
    for (const char* program : {"scripts/run", "scripts/deps", "tools/cmake", "tools/ninja", "build/apps/kestreld/kestreld"})
        fs::permissions(tree.file(program), fs::perms::owner_all);
    return "cd / && PATH='" + tree.file("tools") + "':\"$PATH\" '" + tree.file("scripts/run") + "' '" +
           tree.file("trial") + "' 6970";
}
} // namespace

// What scripts/run says before it starts the daemon, run from another folder, so that the console's
// command it prints must be absolute.
TEST(KestreldRun, TheTrialRunWarnsOfTheBlankPasswordOnlyWhileNoneIsSet) {
    namespace fs = std::filesystem;
    const hlx::test::CTempDir tree;
    const std::string run = trialRunIn(tree);
    const std::string console =
        "  console: " + tree.file("build/apps/ploverctl/kestrelctl") + " --server 127.0.0.1:6970";

    const auto blank = kestreld::test::runCommand(run);
    ASSERT_EQ(blank.status, 0) << blank.output;
    EXPECT_NE(blank.output.find("Warning: the administrator password is blank"), std::string::npos) << blank.output;
    EXPECT_NE(blank.output.find(console + " --pass=\n"), std::string::npos) << blank.output;
    EXPECT_NE(blank.output.find("daemon --nodaemon --config " + tree.file("trial/kestreld.conf")), std::string::npos)
        << blank.output;
    EXPECT_EQ(fs::status(tree.file("trial")).permissions() & fs::perms::all, fs::perms::owner_all);

    // admin_password has stored one.
    std::ofstream(tree.file("trial/kestreld.conf"), std::ios::app) << "rconsole.password=00112233445566778899\n";
    const auto set = kestreld::test::runCommand(run);
    ASSERT_EQ(set.status, 0) << set.output;
    EXPECT_EQ(set.output.find("password is blank"), std::string::npos) << set.output;
    EXPECT_EQ(set.output.find("--pass="), std::string::npos) << set.output;
    EXPECT_NE(set.output.find(console + "\n"), std::string::npos) << set.output;
}

// The banner of scripts/run names the endpoints that the configuration has the daemon listen on, and
// its commands use the first of them.
TEST(KestreldRun, TheTrialRunNamesTheAddressesItServesOn) {
    const hlx::test::CTempDir tree;
    const std::string run = trialRunIn(tree);
    ASSERT_EQ(kestreld::test::runCommand(run).status, 0);
    const std::string config = readFile(tree.file("trial/kestreld.conf"));
    const struct {
        const char* lines;
        const char* shown;
        const char* first;
    } cases[] = {
        {"tftp.engine.listen_on=127.0.0.1\n", "127.0.0.1:6970", "127.0.0.1:6970"},
        {"tftp.engine.listen_on=127.0.0.1,::1\n", "127.0.0.1:6970, [::1]:6970", "127.0.0.1:6970"},
        {"tftp.engine.listen_on= ::1 , 127.0.0.2:7000,[::1]:7001\ntftp.engine.port=6980\n",
         "[::1]:6980, 127.0.0.2:7000, [::1]:7001", "[::1]:6980"},
        {"tftp.engine.listen_on=\n", "every address, port 6970", "127.0.0.1:6970"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // The case's lines come first: of a key set twice the daemon takes the first line.
        tree.write("trial/kestreld.conf", c.lines + config);
        const auto said = kestreld::test::runCommand(run);
        ASSERT_EQ(said.status, 0) << said.output;
        EXPECT_NE(said.output.find("Serving " + tree.file("trial/root") + " on " + c.shown + " (configuration "),
                  std::string::npos)
            << said.output;
        EXPECT_NE(said.output.find(std::string("  fetch:  curl -o x tftp://") + c.first + "/sample.txt\n"),
                  std::string::npos)
            << said.output;
        EXPECT_NE(said.output.find(std::string(" --server ") + c.first + " --pass=\n"), std::string::npos) << said.output;
    }
}

TEST(KestreldRun, ServesDownloadsAndUploadsAndStopsInOrder) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the local file plug-in is not built";
    CServedRoot served;
    const std::string sample = "a sample file\n";
    served.daemon.folder().write("root/sample.txt", sample);
    served.daemon.start({"--nodaemon"});
    ASSERT_TRUE(served.daemon.waitForLog("has started", 20s)) << served.daemon.log() << served.daemon.err();

    // Each transfer from a port of its own, as clients do: the transfer socket tells transfers apart by the
    // client's endpoint.
    std::string content;
    std::string error;
    ASSERT_TRUE(CTFTPClient(served.port).get("sample.txt", content, error)) << error;
    EXPECT_EQ(content, sample);

    std::string upload(1500, 'u');
    upload += "end";
    ASSERT_TRUE(CTFTPClient(served.port).put("upload.txt", upload, error)) << error;

    served.daemon.signal(SIGTERM);
    ASSERT_EQ(served.daemon.waitExit(20s), 0) << served.daemon.err();
    EXPECT_EQ(readFile(served.root + "/upload.txt"), upload);
    const std::string log = served.daemon.log();
    EXPECT_NE(log.find("The virtual root is '" + served.root + "'."), std::string::npos) << log;
    EXPECT_NE(log.find("The TFTP Kestrel daemon version 4.4, build ec13125 has started. Maximum number of clients is "
                       "unlimited."),
              std::string::npos);
    EXPECT_NE(log.find("The TFTP Kestrel daemon has shut down."), std::string::npos);
}

namespace {

// A small tmpfs of its own at the path, unmounted at the end.
class CSmallFileSystem {
public:
    explicit CSmallFileSystem(const std::string& path) : m_path(path) {
        m_mounted = ::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
        m_error = errno;
    }
    ~CSmallFileSystem() {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    std::string error() const { return std::strerror(m_error); }

    // Writes a file until the file system is full; false when it never filled.
    bool fill(const std::string& name) const {
        const int fd = ::open((m_path + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const std::string chunk(512, 'f');
        bool full = false;
        for (int i = 0; i < 1000 && !full; ++i)
            full = ::write(fd, chunk.data(), chunk.size()) < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    std::string m_path;
    bool m_mounted = false;
    int m_error = 0;
};

size_t occurrences(const std::string& text, const std::string& piece) {
    size_t found = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++found;
    return found;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace

// The file target on a full disk stays on: the first failed line is reported once to the other targets,
// the lines while the disk is full are counted, and once there is room again the file goes on with a
// line that says how many were lost, then the new lines; it holds whole lines only.
TEST(KestreldLogFile, AFullDiskLosesCountedLinesAndTheFileGoesOnWithRoom) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the local file plug-in is not built";
    CServedRoot served;
    served.daemon.folder().write("root/sample.txt", "a sample file\n");
    const std::string logs = served.daemon.folder().mkdir("logs");
    const CSmallFileSystem disk(logs);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs: " << disk.error() << " (the file target's unit tests fail its writes)";
    const std::string file = logs + "/kestreld.log";
    const std::string config = readFile(served.daemon.folder().file("kestreld.conf"));
    const std::string target = "system.log.targets=file\nsystem.log.target.file=" + served.daemon.logPath() + "\n";
    ASSERT_NE(config.find(target), std::string::npos) << config;
    served.daemon.folder().write("kestreld.conf",
                                 std::string(config).replace(config.find(target), target.size(),
                                                             "system.log.targets=file,stdout\nsystem.log.target.file=" +
                                                                 file + "\n"));
    served.daemon.start({"--nodaemon"});
    const auto downloads = [&] { return occurrences(served.daemon.out(), "successfully downloaded"); };
    ASSERT_TRUE(waitFor([&] { return served.daemon.out().find("has started") != std::string::npos; }, 20s))
        << served.daemon.out() << served.daemon.err();

    ASSERT_TRUE(disk.fill("filler"));
    const std::string failure = "Cannot write to log file '" + file + "'. (No space left on device)";
    std::string content;
    std::string error;
    // The log's last page may still take a few lines.
    size_t done = 0;
    while (served.daemon.out().find(failure) == std::string::npos && done < 200) {
        ASSERT_TRUE(CTFTPClient(served.port).get("sample.txt", content, error)) << error;
        ASSERT_TRUE(waitFor([&] { return downloads() == done + 1; }, 20s)) << served.daemon.out();
        ++done;
    }
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(CTFTPClient(served.port).get("sample.txt", content, error)) << error;
    ASSERT_TRUE(waitFor([&] { return downloads() == done + 40; }, 20s)) << served.daemon.out();
    ASSERT_EQ(::unlink((logs + "/filler").c_str()), 0);
    for (const char* name : {"last-1.txt", "last-2.txt", "last-3.txt"}) {
        served.daemon.folder().write(std::string("root/") + name, name);
        ASSERT_TRUE(CTFTPClient(served.port).get(name, content, error)) << error;
    }
    ASSERT_TRUE(waitFor([&] { return readFile(file).find("last-3.txt") != std::string::npos; }, 20s))
        << readFile(file);
    served.daemon.signal(SIGTERM);
    ASSERT_EQ(served.daemon.waitExit(20s), 0) << served.daemon.err();

    const std::string text = readFile(file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    std::string line;
    const std::regex whole("\\[[a-z]+\\] \\[[0-9/]+ [0-9:]+\\] \\[[a-z-]+\\] \\[0x[0-9a-f]+\\] \\[[a-z_]+\\] .*");
    const std::regex notice(".*\\] ([0-9]+) log lines were not written to this file\\.");
    size_t written = 0;
    uint64_t lost = 0;
    size_t notices = 0;
    while (std::getline(lines, line)) {
        ++written;
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
        std::smatch match;
        if (std::regex_match(line, match, notice)) {
            ++notices;
            lost = std::stoull(match[1]);
        }
    }
    ASSERT_EQ(notices, 1u) << text;
    EXPECT_GE(lost, 40u) << text;
    for (const char* name : {"last-1.txt", "last-2.txt", "last-3.txt"})
        EXPECT_GT(text.find(std::string("file '") + name + "'"), text.find("log lines were not written")) << name;
    // Every line of standard output is in the file or counted.
    const std::string out = served.daemon.out();
    EXPECT_EQ(occurrences(out, "\n"), written - 1 + lost) << out;
    EXPECT_EQ(occurrences(out, failure), 1u) << out;
}

// The syslog target without the system log's socket: its failure is reported once, to the other target
// or to standard error when it is the only one; the daemon serves on, and once the socket is there the
// lines reach it again, led by the count of those lost.
TEST(KestreldLogSyslog, WithoutTheSocketItIsReportedOnceAndCountsUntilTheSocketIsThere) {
    for (const char* targets : {"syslog,stdout", "syslog"}) {
        SCOPED_TRACE(targets);
        const bool alone = std::string(targets) == "syslog";
        CDaemon daemon({TEST_MANAGER_DIR "/first.so"});
        const uint16_t port = freeUdpPort();
        const std::string socket = daemon.folder().file("log");
        daemon.writeConfig("system.plugins=first\ntftp.access.allow=[true]\ntftp.virtual_root=" +
                               daemon.folder().path() + "\nsystem.log.target.syslog=" + socket + "\n",
                           port);
        const std::string config = readFile(daemon.folder().file("kestreld.conf"));
        daemon.folder().write("kestreld.conf", std::regex_replace(config, std::regex("system\\.log\\.targets=file\n"),
                                                                  "system.log.targets=" + std::string(targets) + "\n"));
        const std::string failure = "Cannot send to the system log '" + socket + "'. (" + std::strerror(ENOENT) + ")";
        const auto reports = [&] { return hlx::test::occurrences(alone ? daemon.err() : daemon.out(), failure); };
        daemon.start({"--nodaemon"});
        ASSERT_TRUE(waitFor([&] { return reports() > 0; }, 20s)) << daemon.out() << daemon.err();
        std::string content;
        std::string error;
        ASSERT_TRUE(waitFor([&] { return CTFTPClient(port).get("before.txt", content, error); }, 20s)) << error;

        hlx::test::CDatagramReceiver log(socket);
        ASSERT_TRUE(CTFTPClient(port).get("after.txt", content, error)) << error;
        const std::string first = log.receive(20000);
        EXPECT_TRUE(std::regex_search(first, std::regex("^<28>.*\\]: [1-9][0-9]* log lines were not sent to the "
                                                        "system log\\.$")))
            << first;
        bool after = false;
        for (std::string datagram = log.receive(20000); datagram != "<none>" && !after; datagram = log.receive(20000))
            after = datagram.find("after.txt") != std::string::npos;
        EXPECT_TRUE(after);
        daemon.signal(SIGTERM);
        ASSERT_EQ(daemon.waitExit(20s), 0) << daemon.err();
        EXPECT_EQ(reports(), 1u) << daemon.out() << daemon.err();
        if (alone) {
            EXPECT_EQ(daemon.out(), "");
        } else {
            EXPECT_EQ(daemon.err(), "");
        }
    }
}

// Every line of the local system log is tagged "kestreld[PID]:", one word that journalctl -t and syslog
// filters find, and every remote syslog datagram names the host, from the logger's first line on.
TEST(KestreldLogSyslog, LocalLinesAreTaggedWithTheProgramAndRemoteOnesNameTheHostFromTheFirst) {
    CDaemon daemon({TEST_MANAGER_DIR "/first.so"});
    const uint16_t port = freeUdpPort();
    const std::string socket = daemon.folder().file("log");
    hlx::test::CDatagramReceiver local(socket);
    hlx::test::CDatagramReceiver remote;
    daemon.writeConfig("system.plugins=first\ntftp.access.allow=[true]\ntftp.virtual_root=" + daemon.folder().path() +
                           "\nsystem.log.target.syslog=" + socket +
                           "\nsystem.log.target.rsyslog=127.0.0.1:" + std::to_string(remote.port()) + "\n",
                       port);
    // Without debug the lines are fewer than a local socket holds, so none is lost to a slow reader.
    std::string config = readFile(daemon.folder().file("kestreld.conf"));
    config = std::regex_replace(config, std::regex("system\\.log\\.targets=file\n"),
                                "system.log.targets=file,syslog,rsyslog\n");
    config = std::regex_replace(config, std::regex("system\\.log\\.levels=.*\n"),
                                "system.log.levels=error,warning,info,audit\n");
    daemon.folder().write("kestreld.conf", config);
    std::vector<std::string> localLines;
    std::vector<std::string> remoteLines;
    // Both are read while the daemon writes, since a local socket holds a few datagrams only.
    const auto readUntil = [&](const std::string& text) {
        const auto seen = [&text](const std::vector<std::string>& lines) {
            return !lines.empty() && lines.back().find(text) != std::string::npos;
        };
        const auto end = std::chrono::steady_clock::now() + 20s;
        while ((!seen(localLines) || !seen(remoteLines)) && std::chrono::steady_clock::now() < end)
            for (hlx::test::CDatagramReceiver* receiver : {&local, &remote})
                for (std::string datagram = receiver->receive(20); datagram != "<none>";
                     datagram = receiver->receive(0))
                    (receiver == &local ? localLines : remoteLines).push_back(datagram);
        return seen(localLines) && seen(remoteLines);
    };
    daemon.start({"--nodaemon"});
    const pid_t pid = daemon.pid();
    ASSERT_TRUE(readUntil("has started.")) << daemon.log() << daemon.err();
    daemon.signal(SIGTERM);
    ASSERT_TRUE(readUntil("has shut down.")) << daemon.log() << daemon.err();
    ASSERT_EQ(daemon.waitExit(20s), 0) << daemon.err();

    const std::regex tagged("<[0-9]+>[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} kestreld\\[" +
                            std::to_string(pid) + "\\]: [^ ].*");
    for (const std::string& line : localLines)
        EXPECT_TRUE(std::regex_match(line, tagged)) << line;
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::regex stamped(
        "<[0-9]+> [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4} (.*)");
    const std::string named = std::string(host) + " [Halcyra Labs] ";
    for (const std::string& line : remoteLines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, stamped)) << line;
        EXPECT_EQ(match[1].str().rfind(named, 0), 0u) << line;
    }
    // The first is the logger's first line, and the local log has the same lines.
    EXPECT_NE(remoteLines.front().find("The system is logging "), std::string::npos) << remoteLines.front();
    EXPECT_EQ(localLines.size(), remoteLines.size());
}

TEST(KestreldRun, UploadPermissionsAreReadInDecimalOrWithALeadingZeroInOctal) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the local file plug-in is not built";
    for (const char* value : {"432", "0660"}) {
        CServedRoot served(std::string("tftp.upload.permissions=") + value + "\n");
        served.daemon.start({"--nodaemon"});
        ASSERT_TRUE(served.daemon.waitForLog("has started", 20s)) << served.daemon.log() << served.daemon.err();
        std::string error;
        ASSERT_TRUE(CTFTPClient(served.port).put("new.txt", "new file", error)) << error;
        served.daemon.signal(SIGTERM);
        ASSERT_EQ(served.daemon.waitExit(20s), 0) << served.daemon.err();
        struct stat st {};
        ASSERT_EQ(::stat((served.root + "/new.txt").c_str(), &st), 0) << value;
        EXPECT_EQ(st.st_mode & 07777, 0660u) << value;
    }
}

TEST(KestreldRun, WhilePausedNewRequestsAreIgnored) {
    CDaemon daemon({TEST_MANAGER_DIR "/first.so"});
    const uint16_t port = freeUdpPort();
    daemon.writeConfig(
        "system.plugins=first\ntftp.access.allow=[true]\ntftp.virtual_root=" + daemon.folder().path() + "\n", port);
    daemon.start({"--nodaemon"});
    ASSERT_TRUE(daemon.waitForLog("has started", 20s)) << daemon.log();

    CTFTPClient paused(port);
    paused.setTimeout(300);
    std::string content;
    std::string error;
    daemon.signal(SIGUSR1);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(paused.get("paused.txt", content, error));
    EXPECT_EQ(error, "no answer");
    daemon.signal(SIGUSR2);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(CTFTPClient(port).get("resumed.txt", content, error)) << error;
    EXPECT_EQ(content, "first");
    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitExit(20s), 0);
}

TEST(KestreldRun, SigtermInTheMiddleOfATransferEndsInOrder) {
    if (!haveFilesPlugin())
        GTEST_SKIP() << "the local file plug-in is not built";
    CServedRoot served;
    served.daemon.folder().write("root/big.bin", std::string(200 * 1024, 'b'));
    served.daemon.start({"--nodaemon"});
    ASSERT_TRUE(served.daemon.waitForLog("has started", 20s)) << served.daemon.log();

    CTFTPClient client(served.port);
    std::string block;
    ASSERT_TRUE(client.startGet("big.bin", block));
    EXPECT_EQ(block.size(), 512u);
    served.daemon.signal(SIGTERM);
    ASSERT_EQ(served.daemon.waitExit(20s), 0);
    EXPECT_NE(served.daemon.log().find("The TFTP Kestrel daemon has shut down."), std::string::npos);
}

TEST(KestreldRun, TheLaterOfTwoManagersForOneSchemeWins) {
    CDaemon daemon({TEST_MANAGER_DIR "/first.so", TEST_MANAGER_DIR "/second.so"});
    const std::string journal = daemon.folder().file("journal");
    ::setenv("HLX_TEST_MANAGER_JOURNAL", journal.c_str(), 1);
    const uint16_t port = freeUdpPort();
    // The loader initialises the plug-ins of one pass the last named first, so "first" comes before "second".
    daemon.writeConfig("system.plugins=second,first\n"
                       "tftp.virtual_root=" +
                           daemon.folder().path() +
                           "\n"
                           "tftp.access.allow=[true]\n",
                       port);
    daemon.start({"--nodaemon"});
    ::unsetenv("HLX_TEST_MANAGER_JOURNAL");
    ASSERT_TRUE(daemon.waitForLog("has started", 20s)) << daemon.log() << daemon.err();
    EXPECT_EQ(hlx::test::occurrences(daemon.log(), "Multiple descriptor managers are registered for protocol"), 1u)
        << daemon.log();
    EXPECT_NE(daemon.log().find("Multiple descriptor managers are registered for protocol 'file'."), std::string::npos);

    std::string content;
    std::string error;
    ASSERT_TRUE(CTFTPClient(port).get("file://any.txt", content, error)) << error;
    EXPECT_EQ(content, "second");
    ASSERT_TRUE(CTFTPClient(port).get("plain.txt", content, error)) << error;
    EXPECT_EQ(content, "first");

    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitExit(20s), 0);
    // Each manager is told once, however many schemes it served.
    EXPECT_EQ(readFile(journal), "first attached\nsecond attached\nfirst detaching\nsecond detaching\n");
}
