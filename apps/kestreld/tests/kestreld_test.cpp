#include "kestreld_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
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

TEST(KestreldCommandLine, AnUnknownOptionEndsWithCodeOne) {
    CDaemon daemon;
    daemon.writeConfig("", freeUdpPort());
    ASSERT_EQ(daemon.runToEnd({"--nodaemon", "--bogus"}, 10s), 1);
    EXPECT_EQ(daemon.err(), "Error parsing command line arguments. (Unrecognized parameter '--bogus'.)");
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

TEST(KestreldStart, PrivilegesAreDroppedOnceTheSocketsAreBound) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    CDaemon daemon({TEST_MANAGER_DIR "/first.so"});
    const std::string common = "system.plugins=first\ntftp.virtual_root=" + daemon.folder().path() + "\n";
    daemon.writeConfig(common + "system.priv.uid=65534\nsystem.priv.gid=65534\n", freeUdpPort());
    // The log file is written on after the change of user.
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
