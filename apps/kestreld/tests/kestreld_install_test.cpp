// `cmake --install` of this build into temporary prefixes, and kestreld run from there.

#include "kestreld_process.h"
#include "ploverctl_run.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using namespace std::chrono_literals;
using hlx::test::readFile;
using kestreld::test::runCommand;

namespace {

namespace fs = std::filesystem;

// Installs this build below the prefix, with DESTDIR when one is given, under the umask given (by default
// the common 022); the install's output.
kestreld::test::CProgramResult install(const std::string& prefix, const std::string& destdir = "",
                                       const std::string& umask = "022") {
    const std::string environment = destdir.empty() ? std::string() : "DESTDIR=" + destdir + " ";
    return runCommand("umask " + umask + " && " + environment +
                          "'" CMAKE_COMMAND_PATH "' --install '" KESTREL_BUILD_DIR "' --prefix '" + prefix + "' 2>&1",
                      120 * hlx::test::kSlowdown);
}

// Every file and link below the folder, as relative paths; links end in " -> target".
std::set<std::string> treeOf(const std::string& folder) {
    std::set<std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_directory() && !entry.is_symlink())
            continue;
        // Lexically: relative() would follow the links.
        std::string line = entry.path().lexically_relative(folder).string();
        if (entry.is_symlink())
            line += " -> " + fs::read_symlink(entry.path()).string();
        tree.insert(line);
    }
    return tree;
}

const std::set<std::string> kInstalledTree = {
    "bin/kestrelctl",
    "etc/kestrel/kestreld.conf",
    "lib/kestrel/kestreld",
    "lib/kestrel/kestreld.conf -> ../../etc/kestrel/kestreld.conf",
    "lib/kestrel/plugins/kestrel_admin.so",
    "lib/kestrel/plugins/kestrel_files.so",
    "lib/kestrel/plugins/kestrel_sqlite.so",
    "lib/kestrel/sql_statements.spec",
    "lib/kestrel/sql_table_groups.spec",
    "lib/systemd/system/kestreld.service",
    "lib/sysusers.d/kestrel.conf",
    "sbin/kestreld -> ../lib/kestrel/kestreld",
};

// A configuration's text with the keys given set to their values: a key's line replaced where it has
// one, added at the end otherwise.
std::string withSettings(const std::string& text, std::map<std::string, std::string> settings) {
    std::string result;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto setting = settings.find(line.substr(0, line.find('=')));
        if (setting != settings.end()) {
            line = setting->first + "=" + setting->second;
            settings.erase(setting);
        }
        result += line + "\n";
    }
    for (const auto& [key, value] : settings)
        result += key + "=" + value + "\n";
    return result;
}

// The permission bits of every folder and file below the folder (links aside), by relative path; the
// folder itself is "".
std::map<std::string, mode_t> modesOf(const std::string& folder) {
    std::map<std::string, mode_t> modes;
    struct stat status {};
    if (::lstat(folder.c_str(), &status) == 0)
        modes[""] = status.st_mode & 07777;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink() || ::lstat(entry.path().c_str(), &status) != 0)
            continue;
        modes[entry.path().lexically_relative(folder).string()] = status.st_mode & 07777;
    }
    return modes;
}

const char* const kPrograms[] = {"lib/kestrel/kestreld", "lib/kestrel/plugins/kestrel_admin.so",
                                 "lib/kestrel/plugins/kestrel_files.so", "lib/kestrel/plugins/kestrel_sqlite.so",
                                 "bin/kestrelctl"};

// This build installed into a prefix of the test's own.
class KestreldInstall : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* plugin : {KESTREL_FILES_PLUGIN, KESTREL_ADMIN_PLUGIN, KESTREL_SQLITE_PLUGIN})
            if (!fs::exists(plugin))
                GTEST_SKIP() << plugin << " is not built";
        const auto installed = install(prefix.path());
        ASSERT_EQ(installed.status, 0) << installed.output;
    }

    const hlx::test::CTempDir prefix;
};

} // namespace

TEST_F(KestreldInstall, InstallsTheProgramsTheUnitAndASampleThatIsNeverOverwritten) {
    EXPECT_EQ(treeOf(prefix.path()), kInstalledTree);

    for (const char* program : kPrograms) {
        const auto sections = runCommand("readelf -S -W '" + prefix.file(program) + "'");
        ASSERT_EQ(sections.status, 0) << sections.output;
        EXPECT_NE(sections.output.find(".dynsym"), std::string::npos) << program;
        EXPECT_EQ(sections.output.find(".debug_info"), std::string::npos) << program << " is not stripped";
    }

    const std::string unit = readFile(prefix.file("lib/systemd/system/kestreld.service"));
    const std::string config = prefix.file("etc/kestrel");
    for (const std::string& line :
         {"ExecStart=" + prefix.file("sbin/kestreld") + " --config " + config + "/kestreld.conf",
          "ReadWritePaths=" + config + " -/srv/tftp", std::string("Type=notify"), std::string("User=kestrel"),
          std::string("Group=kestrel"), std::string("Restart=on-failure"), std::string("RestartPreventExitStatus=1 100"),
          std::string("StateDirectory=kestrel"), std::string("StateDirectoryMode=0700"),
          std::string("LogsDirectory=kestrel"), std::string("ProtectSystem=strict"), std::string("ProtectHome=yes"),
          std::string("PrivateTmp=yes"), std::string("NoNewPrivileges=yes"),
          std::string("CapabilityBoundingSet=CAP_NET_BIND_SERVICE"),
          std::string("AmbientCapabilities=CAP_NET_BIND_SERVICE")})
        EXPECT_NE(unit.find("\n" + line + "\n"), std::string::npos) << line << "\n" << unit;
    EXPECT_NE(readFile(prefix.file("lib/sysusers.d/kestrel.conf")).find("u kestrel "), std::string::npos);
    if (kestreld::test::haveProgram("systemd-analyze")) {
        const auto verified = runCommand("systemd-analyze verify '" + prefix.file("lib/systemd/system/kestreld.service") +
                                         "' 2>&1");
        EXPECT_EQ(verified.status, 0) << verified.output;
    }

    // The sample: the state and logs folders of the unit, no account of its own (the unit's User= is),
    // only its owner may read it, and a key of its own.
    const std::string sample = prefix.file("etc/kestrel/kestreld.conf");
    const std::string text = readFile(sample);
    EXPECT_NE(text.find("\nsystem.storage.path=/var/lib/kestrel\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nsystem.log.target.file=/var/log/kestrel/kestreld.log\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("system.priv."), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\nsystem\\.shared_key=[0-9a-f]{32}\n"))) << text;
    EXPECT_EQ(text.find('#'), std::string::npos) << "the configuration knows no comments";
    struct stat status {};
    ASSERT_EQ(::stat(sample.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Its key is written into the staging folder first: others may not look in there, whatever an
    // earlier install left.
    const std::string stagingFolder = KESTREL_BUILD_DIR "/packaging/staging";
    ASSERT_EQ(::chmod(stagingFolder.c_str(), 0755), 0);
    const auto reinstalled = install(prefix.path());
    ASSERT_EQ(reinstalled.status, 0) << reinstalled.output;
    ASSERT_EQ(::stat(stagingFolder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    prefix.write("etc/kestrel/kestreld.conf", "system.plugins=kestrel_files\n");
    const auto again = install(prefix.path());
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(readFile(sample), "system.plugins=kestrel_files\n");
    EXPECT_EQ(treeOf(prefix.path()), kInstalledTree);

    // DESTDIR places the files and leaves the paths that they name as the prefix gives them.
    const hlx::test::CTempDir staging;
    const auto staged = install("/opt/kestrel", staging.path());
    ASSERT_EQ(staged.status, 0) << staged.output;
    EXPECT_EQ(treeOf(staging.file("opt/kestrel")), kInstalledTree);
    const std::string stagedUnit = readFile(staging.file("opt/kestrel/lib/systemd/system/kestreld.service"));
    EXPECT_NE(stagedUnit.find("\nExecStart=/opt/kestrel/sbin/kestreld --config /opt/kestrel/etc/kestrel/kestreld.conf\n"),
              std::string::npos)
        << stagedUnit;
    EXPECT_EQ(stagedUnit.find(staging.path()), std::string::npos) << stagedUnit;
    // The link beside the program reaches the sample within DESTDIR, also where the sample lies outside
    // the prefix.
    const hlx::test::CTempDir system;
    const auto forUsr = install("/usr", system.path());
    ASSERT_EQ(forUsr.status, 0) << forUsr.output;
    for (const auto& [root, link, sample] :
         {std::tuple{staging.path(), "opt/kestrel/lib/kestrel/kestreld.conf", "opt/kestrel/etc/kestrel/kestreld.conf"},
          std::tuple{system.path(), "usr/lib/kestrel/kestreld.conf", "etc/kestrel/kestreld.conf"}}) {
        const fs::path linked = fs::path(root) / link;
        ASSERT_TRUE(fs::is_symlink(linked)) << linked;
        EXPECT_TRUE(fs::read_symlink(linked).is_relative()) << fs::read_symlink(linked);
        EXPECT_EQ(fs::canonical(linked), fs::canonical(fs::path(root) / sample)) << linked;
    }
}

// Under any umask each folder that the install makes is 0755, so that the unit's account reaches the
// daemon and no other account can replace a plug-in or the configuration (none is writable by others);
// the files keep their own modes, and the folders that were there before stay as they were. The trees lie
// in a folder that account 65534 may search, wherever the clone lies.
TEST_F(KestreldInstall, EveryFolderItMakesIsOpenToReadingOnlyWhateverTheUmask) {
    const hlx::test::CTempDir base;
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    std::map<std::string, mode_t> files = {{"etc/kestrel/kestreld.conf", 0600}};
    for (const std::string& file : kInstalledTree)
        if (file.find(" -> ") == std::string::npos)
            files.emplace(file, 0644);
    for (const char* program : {"lib/kestrel/kestreld", "bin/kestrelctl"})
        files[program] = 0755;

    // Under 077 into a prefix that is there, of an unusual mode and with a private etc; under 000 within
    // a DESTDIR that the install makes, from DESTDIR on.
    const std::string kept = base.file("kept");
    ASSERT_EQ(::mkdir(kept.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((kept + "/etc").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(kept.c_str(), 0711), 0);
    const std::string staged = base.file("staged");
    for (const auto& [umask, root, destdir, prefix, before] :
         {std::tuple{"077", kept, std::string(), kept, std::map<std::string, mode_t>{{"", 0711}, {"etc", 0700}}},
          std::tuple{"000", staged, staged, std::string("/opt/kestrel"), std::map<std::string, mode_t>{}}}) {
        SCOPED_TRACE(std::string("umask ") + umask + (destdir.empty() ? " into " + prefix : " DESTDIR " + destdir));
        const auto installed = install(prefix, destdir, umask);
        ASSERT_EQ(installed.status, 0) << installed.output;
        for (const auto& [path, mode] : modesOf(root)) {
            if (!fs::is_directory(fs::path(root) / path))
                continue;
            EXPECT_EQ(mode, before.count(path) != 0 ? before.at(path) : 0755) << std::oct << path << " " << mode;
        }
        const std::string tree = destdir + prefix;
        std::map<std::string, mode_t> fileModes;
        for (const auto& [path, mode] : modesOf(tree)) {
            if (!fs::is_directory(fs::path(tree) / path))
                fileModes[path] = mode;
        }
        EXPECT_EQ(fileModes, files);
        struct stat status {};
        ASSERT_EQ(::stat(KESTREL_BUILD_DIR "/packaging/staging", &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);

        // The account takes over in the child before the program is looked up, so that no right of root's
        // finds it. Only root can take another account: without it the modes above are what is checked.
        if (::geteuid() != 0)
            continue;
        const std::string program = tree + "/sbin/kestreld";
        const std::string output = base.file("version-" + std::string(umask));
        const int exited = hlx::test::runInChild([&] {
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0)
                return 120;
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                return 121;
            ::execl(program.c_str(), program.c_str(), "--version", static_cast<char*>(nullptr));
            std::perror(program.c_str());
            return 122;
        });
        EXPECT_EQ(exited, 0) << readFile(output);
        EXPECT_NE(readFile(output).find(" version "), std::string::npos) << readFile(output);
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "the folders' modes hold; the run as account 65534 needs root";
}

// What is beside the program under that name is the administrator's: a file of its own, or a link to
// another configuration, even one that is not there yet.
TEST_F(KestreldInstall, AConfigurationBesideTheProgramIsLeftAsItIs) {
    const std::string beside = prefix.file("lib/kestrel/kestreld.conf");
    fs::remove(beside);
    prefix.write("lib/kestrel/kestreld.conf", "system.plugins=kestrel_files\n");
    const auto overFile = install(prefix.path());
    ASSERT_EQ(overFile.status, 0) << overFile.output;
    EXPECT_FALSE(fs::is_symlink(beside));
    EXPECT_EQ(readFile(beside), "system.plugins=kestrel_files\n");

    fs::remove(beside);
    fs::create_symlink("/etc/elsewhere/kestreld.conf", beside);
    const auto overLink = install(prefix.path());
    ASSERT_EQ(overLink.status, 0) << overLink.output;
    EXPECT_EQ(fs::read_symlink(beside), "/etc/elsewhere/kestreld.conf");
}

// The administrator's road by hand: install, set the sample's port and folders, start the installed
// daemon without --config, fetch a file, set the console's password; the password lands in the sample.
TEST_F(KestreldInstall, WithoutConfigTheInstalledDaemonReadsTheInstalledSample) {
    if (!kestreld::test::haveProgram("tftp"))
        GTEST_SKIP() << "needs tftp-hpa";
    kestreld::test::CDaemon daemon(kestreld::test::CDaemon::CInPlace{}, prefix.file("sbin/kestreld"));
    const std::string root = daemon.folder().mkdir("root");
    daemon.folder().write("root/boot.cfg", "read through the link\n");
    const uint16_t port = kestreld::test::freeUdpPort();
    const std::string sample = prefix.file("etc/kestrel/kestreld.conf");
    prefix.write("etc/kestrel/kestreld.conf",
                 withSettings(readFile(sample), {{"system.storage.path", daemon.folder().path()},
                                                 {"system.log.target.file", daemon.logPath()},
                                                 {"tftp.virtual_root", root},
                                                 {"tftp.engine.listen_on", "127.0.0.1"},
                                                 {"tftp.engine.port", std::to_string(port)}}));
    daemon.start({"--nodaemon"});
    ASSERT_TRUE(daemon.waitForLog("has started", 20s * hlx::test::kSlowdown)) << daemon.log() << daemon.err();

    const std::string fetched = daemon.folder().file("fetched");
    const auto got =
        runCommand(kestreld::test::clientCommand({hlx::test::client_t::hpa, true}, port, "boot.cfg", fetched));
    EXPECT_EQ(got.status, 0) << got.output;
    EXPECT_EQ(readFile(fetched), "read through the link\n");

    const ploverctl::test::CRun set = ploverctl::test::run(
        prefix.file("bin/kestrelctl"),
        {"--server", "127.0.0.1:" + std::to_string(port), "--pass=", "--noheader", "-e", "admin_password=s3cret"}, "",
        30s * hlx::test::kSlowdown);
    EXPECT_EQ(set.status, 0) << set.out << set.err << daemon.log();
    EXPECT_NE(readFile(sample).find("\nrconsole.password="), std::string::npos) << readFile(sample);
    EXPECT_TRUE(fs::is_symlink(prefix.file("lib/kestrel/kestreld.conf")));

    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitExit(20s * hlx::test::kSlowdown), 0) << daemon.err();
}

TEST_F(KestreldInstall, TheInstalledDaemonServesAndItsConsoleCountsWithoutSpecFilesInItsStorage) {
    // The storage folder holds the configuration, the log and the database, and no spec file: the
    // database reads the installed ones beside the program.
    kestreld::test::CDaemon daemon(kestreld::test::CDaemon::CInPlace{}, prefix.file("sbin/kestreld"));
    const std::string root = daemon.folder().mkdir("root");
    daemon.folder().write("root/boot.cfg", "served from the installed tree\n");
    const uint16_t port = kestreld::test::freeUdpPort();
    daemon.writeConfig("system.plugins=kestrel_files,kestrel_sqlite,kestrel_admin\n"
                       "system.storage.path=" +
                           daemon.folder().path() + "\ntftp.virtual_root=" + root +
                           "\ntftp.access.allow=[true]\nrconsole.listen_on=127.0.0.1\n",
                       port);
    daemon.start({"--nodaemon", "--config", daemon.folder().file("kestreld.conf")});
    ASSERT_TRUE(daemon.waitForLog("has started", 20s * hlx::test::kSlowdown)) << daemon.log() << daemon.err();

    kestreld::test::CTFTPClient client(port);
    std::string content;
    std::string error;
    ASSERT_TRUE(client.get("boot.cfg", content, error)) << error;
    EXPECT_EQ(content, "served from the installed tree\n");

    const ploverctl::test::CRun counted =
        ploverctl::test::run(prefix.file("bin/kestrelctl"),
                             {"--server", "127.0.0.1:" + std::to_string(port), "--pass=", "--noheader", "-e", "cp"}, "",
                             30s * hlx::test::kSlowdown);
    EXPECT_EQ(counted.status, 0) << counted.err << daemon.log();
    EXPECT_NE(counted.out.find("count=0\ncode=ack\n"), std::string::npos) << counted.out << counted.err;
    EXPECT_TRUE(fs::exists(daemon.folder().file("kestrel.db")));
    for (const char* spec : {"sql_statements.spec", "sql_table_groups.spec"})
        EXPECT_FALSE(fs::exists(daemon.folder().file(spec))) << spec;

    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitExit(20s * hlx::test::kSlowdown), 0) << daemon.err();
}
