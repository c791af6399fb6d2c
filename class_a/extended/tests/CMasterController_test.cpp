#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CMasterController.h"
#include "platform/process.h"
#include "test_support.h"
#include "test_support/hlx_test.h"

#include <cerrno>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// A controller with the base's own directories and start, a configuration and a recording logger.
class CHost : public CMasterController {
public:
    int32_t applicationId() override { return CMasterController::applicationId(); }
    config_ptr_t config() override { return m_config; }
    CLog* logger() override { return &log; }
    hlx::CExpEval* evaluator() override { return nullptr; }
    hlx::CConfigNames* configNames() override { return nullptr; }
    int32_t run() override { return 0; }
    int32_t stop() override { return 0; }
    int32_t pause() override { return 0; }
    int32_t resume() override { return 0; }

    // A program folder of the test's own in place of the test program's, whose parents the account
    // taken on may not be allowed to search.
    std::string moduleDirectory() override {
        return programFolder.empty() ? CMasterController::moduleDirectory() : programFolder;
    }

    using CMasterController::_readSettings;

    std::string programFolder;
    hlx::CConfig settings{"2.1", "build 17", nullptr};
    hlx::test::CTestLog log;

private:
    config_ptr_t m_config{&settings};
};

std::string exeFolder() {
    return std::filesystem::path(hlx::platform::executablePath()).parent_path().string();
}
} // namespace

TEST(MasterController, QueryAnswers) {
    CHost host;
    EXPECT_EQ(host.applicationId(), 7);
    host.registerQueryResponse("config_port", "1234,clear");
    host.registerQueryResponse("query_", "six");
    const hlx::CException refused = hlx::test::caught([&] { host.registerQueryResponse("port", "1"); });
    EXPECT_EQ(refused.message().formatted(), "Failed to register query 'port'.");
    EXPECT_EQ(hlx::CException(refused).reason().formatted(),
              "A registered query must begin with 'query_' or 'config_'.");
    EXPECT_EQ(refused.where(), "CMasterController::registerQueryResponse");
    EXPECT_EQ(refused.module(), "extended");

    const std::string longName = "query_" + std::string(250, 'x');
    host.registerQueryResponse(longName, "long");

    struct Case {
        std::string data;
        bool found;
        const char* answer;
    };
    const Case cases[] = {
        {"config_port", true, "1234,clear"},
        {std::string("config_port\0", 12), false, ""},
        {"config_por", false, ""},
        {"CONFIG_PORT", false, ""},
        {"query_", true, "six"},
        {"query", false, ""},
        {"config_port" + std::string(289, 'y'), false, ""},
        {longName, true, "long"},
        {longName + "trailing bytes beyond the first 256", true, "long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 40));
        std::string answer = "unchanged";
        EXPECT_EQ(host.queryResponse(c.data.data(), c.data.size(), answer), c.found);
        EXPECT_EQ(answer, c.found ? std::string(c.answer) : std::string("unchanged"));
    }
    std::string answer;
    EXPECT_FALSE(host.queryResponse(nullptr, 11, answer));

    host.registerQueryResponse("config_port", "4321");
    EXPECT_TRUE(host.queryResponse("config_port", 11, answer));
    EXPECT_EQ(answer, "4321");
}

TEST(MasterController, SharedKeyIsReadOnceWithABuiltInDefault) {
    CHost host;
    const hlx::CHexStore& key = host.sharedKey();
    EXPECT_EQ(key.length(), 4u);
    const auto lines = host.log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].severity, hlx::CException::warning);
    EXPECT_EQ(lines[0].text, "The config file does not define a shared server key (''). A default value will be used.");
    host.settings.set(hlx::CConfigNames::systemSharedKey(), "00112233");
    EXPECT_EQ(host.sharedKey(), key);
    EXPECT_EQ(host.log.lines().size(), 1u);

    CHost configured;
    configured.settings.set(hlx::CConfigNames::systemSharedKey(), "00-11-22-33-44-55-66-77-88-99-AA-BB-CC-DD-EE-FF");
    EXPECT_EQ(configured.sharedKey().string(), "00-11-22-33-44-55-66-77-88-99-AA-BB-CC-DD-EE-FF");
    EXPECT_TRUE(configured.log.lines().empty());

    CHost bad;
    bad.settings.set(hlx::CConfigNames::systemSharedKey(), "0011zz");
    hlx::test::caught([&] { bad.sharedKey(); });
    bad.settings.set(hlx::CConfigNames::systemSharedKey(), "a0b1");
    EXPECT_EQ(bad.sharedKey().string(), "A0-B1");
}

TEST(MasterController, Directories) {
    CHost plain;
    EXPECT_EQ(plain.moduleDirectory(), exeFolder());
    EXPECT_EQ(plain.pluginDirectory(), exeFolder() + "/plugins");
    EXPECT_EQ(plain.storagePath(), exeFolder());
    EXPECT_EQ(plain.databasePath(), exeFolder());
    EXPECT_EQ(plain.extraDirectory1(), exeFolder());
    EXPECT_EQ(plain.extraDirectory2(), exeFolder());

    CHost relative;
    relative.settings.set(hlx::CConfigNames::systemStoragePath(), "/srv/kestrel");
    relative.settings.set(hlx::CConfigNames::systemDbPath(), "data");
    EXPECT_EQ(relative.storagePath(), "/srv/kestrel");
    EXPECT_EQ(relative.databasePath(), exeFolder() + "/data");
    // Computed once.
    relative.settings.set(hlx::CConfigNames::systemDbPath(), "other");
    EXPECT_EQ(relative.databasePath(), exeFolder() + "/data");

    CHost absolute;
    absolute.settings.set(hlx::CConfigNames::systemStoragePath(), "/srv/kestrel");
    absolute.settings.set(hlx::CConfigNames::systemDbPath(), "/var/lib/kestrel");
    EXPECT_EQ(absolute.databasePath(), "/var/lib/kestrel");

    CHost fromStorage;
    fromStorage.settings.set(hlx::CConfigNames::systemStoragePath(), "/srv/kestrel");
    EXPECT_EQ(fromStorage.databasePath(), "/srv/kestrel");
}

TEST(MasterController, HostInfoAndSettings) {
    CHost host;
    host.settings.set(hlx::CConfigNames::systemIndex(), "3");
    host.init();
    host._readSettings();
    EXPECT_EQ(host.appCode(), 3);
    std::string name;
    ASSERT_TRUE(hlx::platform::localHostName(name));
    EXPECT_EQ(host.hostName(), name);
    hlx::CStringMap info;
    info.set("stale", "x");
    host.hostInfo(info);
    EXPECT_FALSE(info.exists("stale"));
    EXPECT_EQ(info.get("platform").rfind("Linux ", 0), 0u) << info.get("platform");
    EXPECT_EQ(info.get("name"), name);
    EXPECT_EQ(info.get("index"), "3");
    EXPECT_EQ(info.get("version"), "2.1");
    EXPECT_EQ(info.get("build"), "build 17");
}

TEST(MasterController, ReadConfigFailureNamesTheFile) {
    hlx::test::CTempDir temp;
    CHost host;
    host.settings.read(temp.file("missing.conf"));
    const hlx::CException e = hlx::test::caught([&] { host.readConfig(host.config()); });
    EXPECT_EQ(e.message().formatted(), "Failed to read configuration file '" + temp.file("missing.conf") + "'.");
    EXPECT_EQ(e.errorCode(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(e.where(), "CMasterController::readConfig");
}

TEST(MasterController, BaseStartReadsTheFileAndLoadsNoPluginsFromAnEmptyFolder) {
    hlx::test::CTempDir temp;
    const std::string folder = temp.mkdir("plugins");
    struct CFolderHost : CHost {
        std::string folder;
        std::string pluginDirectory() override { return folder; }
    } host;
    host.folder = folder;
    temp.write("kestreld.conf", "system.index=5\n");
    host.settings.read(temp.file("kestreld.conf"));
    host.settings.clear();
    EXPECT_EQ(host.start(), 0);
    EXPECT_EQ(host.appCode(), 5);
    EXPECT_TRUE(host.plugins().empty());
    EXPECT_EQ(host.log.lines().back().text, "Loaded 0 plugins: .");
}

TEST(MasterController, OpenFileLimitIsRaisedToTheHardLimitAtMost) {
    CHost host;
    const hlx::CException zero = hlx::test::caught([&] { host.setOpenFileLimit(0); });
    EXPECT_EQ(zero.message().formatted(), "Cannot set max open file limit to 0.");
    EXPECT_EQ(hlx::CException(zero).reason().formatted(), "Invalid limit.");
    hlx::test::caught([&] { host.setOpenFileLimit(-5); });

    const int result = hlx::test::runInChild([] {
        CHost child;
        rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_max < 1024)
            return 10;
        limit.rlim_cur = 256;
        setrlimit(RLIMIT_NOFILE, &limit);
        uint64_t soft = 0;
        uint64_t hard = 0;
        child.setOpenFileLimit(512);
        if (!hlx::platform::openFileLimits(soft, hard) || soft != 512)
            return 11;
        child.setOpenFileLimit(300);
        if (!hlx::platform::openFileLimits(soft, hard) || soft != 512)
            return 12;
        child.setOpenFileLimit(INT32_MAX);
        if (!hlx::platform::openFileLimits(soft, hard) || soft != hard)
            return 13;
        return child.log.lines().empty() ? 0 : 14;
    });
    EXPECT_EQ(result, 0);
}

TEST(MasterController, PrivilegesAreDroppedOnceInOrder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const int result = hlx::test::runInChild([] {
        CHost host;
        host.settings.set(hlx::CConfigNames::systemPrivUid(), "65534");
        host.settings.set(hlx::CConfigNames::systemPrivGid(), " 65533 ");
        host.applyPrivileges(host.config());
        if (!host.privilegesDropped())
            return 10;
        if (::getuid() != 65534 || ::geteuid() != 65534)
            return 11;
        if (::getgid() != 65533 || ::getegid() != 65533)
            return 12;
        if (::getgroups(0, nullptr) != 0)
            return 13;
        // Once: a second call changes nothing and does not fail.
        host.settings.set(hlx::CConfigNames::systemPrivUid(), "0");
        host.applyPrivileges(host.config());
        // Another controller of the same account asks for the ids it has already: the group given is
        // taken as it is, though it is not the account's primary group.
        CHost same;
        same.settings.set(hlx::CConfigNames::systemPrivUid(), "65534");
        same.settings.set(hlx::CConfigNames::systemPrivGid(), "65533");
        same.applyPrivileges(same.config());
        // Taking root back is refused with the step that failed: the user id's, since a process that is
        // not root keeps its groups.
        CHost back;
        back.settings.set(hlx::CConfigNames::systemPrivUid(), "0");
        try {
            back.applyPrivileges(back.config());
            return 14;
        } catch (hlx::CException& e) {
            if (e.message().formatted() != "Cannot change the user id to '0'." || e.errorCode() != EPERM)
                return 15;
        }
        return back.privilegesDropped() ? 16 : 0;
    });
    EXPECT_EQ(result, 0);
}

// A user id alone takes its account's primary group, logged, or refuses without an account; a group id
// given is taken as it is, also for a user id without an account (a container's ids).
TEST(MasterController, AUserIdAloneTakesItsAccountsPrimaryGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    uid_t uid = 65534;
    gid_t gid = 0;
    std::string name;
    if (!hlx::test::accountWithAnotherGroup(uid, gid, name)) {
        const passwd* nobody = ::getpwuid(65534);
        ASSERT_NE(nobody, nullptr);
        gid = nobody->pw_gid;
        name = nobody->pw_name;
    }
    const int taken = hlx::test::runInChild([&] {
        CHost host;
        host.settings.set(hlx::CConfigNames::systemPrivUid(), std::to_string(uid));
        host.applyPrivileges(host.config());
        gid_t real = 0;
        gid_t effective = 0;
        gid_t saved = 0;
        if (::getresgid(&real, &effective, &saved) != 0 || real != gid || effective != gid || saved != gid)
            return 10;
        if (::getuid() != uid || ::geteuid() != uid || ::getgroups(0, nullptr) != 0)
            return 11;
        const auto lines = host.log.lines();
        if (lines.size() != 1 || lines[0].severity != hlx::CException::info ||
            lines[0].text != "The process runs as user id " + std::to_string(uid) + " and group id " +
                                 std::to_string(gid) + ", the primary group of the account '" + name + "'.")
            return 12;
        return 0;
    });
    EXPECT_EQ(taken, 0);

    const uid_t stranger = hlx::test::uidWithoutAccount();
    const int refused = hlx::test::runInChild([&] {
        CHost host;
        host.settings.set(hlx::CConfigNames::systemPrivUid(), std::to_string(stranger));
        try {
            host.applyPrivileges(host.config());
            return 10;
        } catch (hlx::CException& e) {
            std::cerr << e.text() << std::endl;
            if (e.message().formatted() != "Cannot change the user id to '" + std::to_string(stranger) + "'.")
                return 11;
            if (e.reason().formatted() != "No account has the user id " + std::to_string(stranger) +
                                              ", so 'system.priv.gid' must give the group id to take.")
                return 12;
            if (e.where() != "CMasterController::applyPrivileges")
                return 13;
        }
        return !host.privilegesDropped() && ::geteuid() == 0 && ::getegid() == 0 ? 0 : 14;
    });
    EXPECT_EQ(refused, 0);

    const int container = hlx::test::runInChild([&] {
        CHost host;
        host.settings.set(hlx::CConfigNames::systemPrivUid(), std::to_string(stranger));
        host.settings.set(hlx::CConfigNames::systemPrivGid(), "65533");
        host.applyPrivileges(host.config());
        if (::getuid() != stranger || ::geteuid() != stranger || ::getgid() != 65533 || ::getegid() != 65533)
            return 10;
        return host.log.lines().empty() ? 0 : 11;
    });
    EXPECT_EQ(container, 0);
}

// Folders that root made at an earlier start: the account taken on must be able to search, read and write
// the storage folder and the database folder, or the check fails naming the folder and the ids.
TEST(MasterController, TheAccountTakenOnMustBeAbleToUseItsFolders) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const hlx::test::CTempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string closed = dir.mkdir("closed");
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    const std::string readable = dir.mkdir("readable");
    const std::string own = dir.mkdir("own");
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    // The program's folder, which a relative database folder lies below: the test's own, so that the
    // account may search its parents wherever the build lies.
    const std::string program = dir.mkdir("program");
    const std::string storageText = "Cannot use the storage folder '%1' as user id 65534, group id 65534.";
    const std::string databaseText = "Cannot use the database folder '%1' as user id 65534, group id 65534.";
    const auto naming = [](std::string text, const std::string& folder) {
        return text.replace(text.find("%1"), 2, folder);
    };
    struct Case {
        const char* name;
        std::string storage;
        std::string database;
        std::string message;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"a closed storage folder", closed, "", naming(storageText, closed),
         "That account may not search, read or write it."},
        {"a storage folder it only reads", readable, "", naming(storageText, readable),
         "That account may not write it."},
        {"a missing storage folder", dir.file("missing"), "", naming(storageText, dir.file("missing")),
         "No such file or directory"},
        {"a closed database folder", own, closed, naming(databaseText, closed),
         "That account may not search, read or write it."},
        // A relative database folder lies below the program's folder.
        {"a relative database folder", own, "no-such-db-folder", naming(databaseText, program + "/no-such-db-folder"),
         "No such file or directory"},
        {"its own folders", own, own, "", ""},
        {"the database in the storage folder", own, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = hlx::test::runInChild([&c, &program] {
            CHost host;
            host.programFolder = program;
            host.settings.set(hlx::CConfigNames::systemStoragePath(), c.storage);
            if (!c.database.empty())
                host.settings.set(hlx::CConfigNames::systemDbPath(), c.database);
            host.settings.set(hlx::CConfigNames::systemPrivUid(), "65534");
            host.settings.set(hlx::CConfigNames::systemPrivGid(), "65534");
            host.applyPrivileges(host.config());
            try {
                host.requireFolderRights();
            } catch (hlx::CException& e) {
                std::cerr << e.text() << std::endl;
                if (e.message().formatted() != c.message)
                    return 10;
                if (e.reason().formatted() != c.reason)
                    return 11;
                if (e.where() != "CMasterController::requireFolderRights" || e.module() != "extended")
                    return 12;
                // The privileges are gone all the same: the start ends as the account.
                return host.privilegesDropped() && ::geteuid() == 65534 ? 0 : 13;
            }
            return c.message.empty() && host.privilegesDropped() ? 0 : 14;
        });
        EXPECT_EQ(result, 0);
    }

    // Without an account to take on nothing is checked.
    CHost unchanged;
    unchanged.settings.set(hlx::CConfigNames::systemStoragePath(), dir.file("missing"));
    unchanged.applyPrivileges(unchanged.config());
    unchanged.requireFolderRights();
    EXPECT_FALSE(unchanged.privilegesDropped());
}

// Files that root made at an earlier start pass their folder's check: each one that is there must be one
// the account may read and write, or read when it is the account's own (a database kept read-only on
// purpose), or the check fails naming the file and the ids.
TEST(MasterController, TheAccountTakenOnMustBeAbleToUseTheDatabaseFiles) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const hlx::test::CTempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string own = dir.mkdir("own");
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    const auto made = [&](const std::string& name, mode_t mode, uid_t owner) {
        const std::string file = dir.write("own/" + name, "");
        EXPECT_EQ(::chmod(file.c_str(), mode), 0);
        EXPECT_EQ(::chown(file.c_str(), owner, owner), 0);
        return file;
    };
    const std::string account = "' as user id 65534, group id 65534.";
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string message;
        std::string reason;
    };
    const std::string closed = made("closed.db", 0600, 0);
    const std::string readable = made("readable.db-wal", 0644, 0);
    const std::string theirs = made("theirs.db", 0600, 65534);
    const std::string kept = made("kept.db", 0400, 65534);
    const std::string hidden = made("hidden.db", 0200, 65534);
    const std::vector<Case> cases{
        {"root's file of mode 0600", {own + "/missing.db", theirs, closed}, "Cannot use the database file '" + closed + account,
         "That account may not read or write it."},
        {"root's file it only reads", {readable}, "Cannot use the database file '" + readable + account,
         "That account may not write it."},
        {"a folder in the file's place", {own}, "Cannot use the database file '" + own + account, "Is a directory"},
        {"its own file it may not read", {hidden}, "Cannot use the database file '" + hidden + account,
         "That account may not read it."},
        {"its own files, one read-only, and a missing one", {theirs, kept, own + "/missing.db-shm"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = hlx::test::runInChild([&c] {
            CHost host;
            host.settings.set(hlx::CConfigNames::systemPrivUid(), "65534");
            host.settings.set(hlx::CConfigNames::systemPrivGid(), "65534");
            host.applyPrivileges(host.config());
            try {
                host.requireFileRights(c.files);
            } catch (hlx::CException& e) {
                std::cerr << e.text() << std::endl;
                if (e.message().formatted() != c.message)
                    return 10;
                if (e.reason().formatted() != c.reason)
                    return 11;
                return e.where() == "CMasterController::requireFileRights" ? 0 : 12;
            }
            return c.message.empty() ? 0 : 13;
        });
        EXPECT_EQ(result, 0);
    }

    // Without an account to take on nothing is checked.
    CHost unchanged;
    unchanged.applyPrivileges(unchanged.config());
    unchanged.requireFileRights({own});
}

TEST(MasterController, PrivilegeSettingsThatCannotBeAppliedStopTheStart) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"system.priv.chroot_path", "/srv/jail", "Cannot change the process root to '/srv/jail'."},
        {"system.priv.uid", "nobody", "Cannot change the user id to 'nobody'."},
        {"system.priv.uid", "-1", "Cannot change the user id to '-1'."},
        {"system.priv.gid", "4294967295", "Cannot change the group id to '4294967295'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CHost host;
        host.settings.set(c.key, c.value);
        hlx::CException e = hlx::test::caught([&] { host.applyPrivileges(host.config()); });
        EXPECT_EQ(e.message().formatted(), c.message);
        EXPECT_EQ(e.where(), "CMasterController::applyPrivileges");
        EXPECT_FALSE(host.privilegesDropped());
    }
    CHost root;
    root.settings.set(hlx::CConfigNames::systemPrivChrootPath(), "/srv/jail");
    hlx::CException e = hlx::test::caught([&] { root.applyPrivileges(root.config()); });
    EXPECT_EQ(e.reason().formatted(), "Changing the process root is not supported on this platform; remove the setting "
                                      "'system.priv.chroot_path'.");
    CHost none;
    none.applyPrivileges(none.config());
    EXPECT_FALSE(none.privilegesDropped());
}

TEST(MasterController, FinishedEvent) {
    CHost host;
    host.signalFinished();
    host.waitFinished();
    host.waitFinished();
}
