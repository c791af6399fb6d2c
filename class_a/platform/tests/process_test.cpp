/*
 * Exercises process identity, account lookups, access checks, library loading and the address
 * watch against the running system. The access tests need root: they lay out files with chosen
 * modes, then give up their privileges in a child process and report back through its exit code.
 * The parent remains root, so later tests aren't affected. Output variables are often preset to a
 * wrong value, so that a call which leaves them alone is noticed.
 */
#include "platform/address_watch.h"
#include "platform/process.h"
#include "platform/shared_library.h"
#include "test_support/hlx_test.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(Process, ExecutableAndHost) {
    const std::string path = hlx::platform::executablePath();
    // The part after the last slash must be as long as the test program's name, 18 characters.
    EXPECT_EQ(path.rfind('/') + 1, path.size() - std::string("hlx_platform_tests").size()) << path;
    EXPECT_EQ(hlx::platform::systemDescription().rfind("Linux ", 0), 0u);
    std::string name;
    EXPECT_TRUE(hlx::platform::localHostName(name));
    EXPECT_FALSE(name.empty());
}

TEST(Process, NoPrivilegesToDropIsNoChange) {
    // Starts at a step other than none, so the check below proves that the call set it.
    hlx::platform::CPrivilegeStep failed = hlx::platform::CPrivilegeStep::uid;
    EXPECT_EQ(hlx::platform::dropPrivileges(nullptr, nullptr, failed), 0);
    EXPECT_EQ(failed, hlx::platform::CPrivilegeStep::none);
}

TEST(Process, AnAccountsPrimaryGroup) {
    int64_t gid = -1;
    std::string name;
    ASSERT_EQ(hlx::platform::accountPrimaryGroup(0, gid, name), 0);
    EXPECT_EQ(gid, 0);
    EXPECT_EQ(name, "root");
    uid_t uid = 0;
    gid_t expected = 0;
    std::string account;
    // Runs only where the system has an account whose primary group differs from its user id; on
    // such an account a mix-up of the two ids would show.
    if (hlx::test::accountWithAnotherGroup(uid, expected, account)) {
        ASSERT_EQ(hlx::platform::accountPrimaryGroup(uid, gid, name), 0);
        EXPECT_EQ(gid, static_cast<int64_t>(expected));
        EXPECT_EQ(name, account);
    }
    gid = -1;
    EXPECT_EQ(hlx::platform::accountPrimaryGroup(hlx::test::uidWithoutAccount(), gid, name), ENOENT);
    // A lookup that fails must leave the caller's group id as it was.
    EXPECT_EQ(gid, -1);
}

// Judged for the effective account, which after a drop of privileges is not the owner of root's folders.
TEST(Process, TheRightsAFolderRefusesTheAccount) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to take on another account";
    const hlx::test::CTempDir dir;
    // The other account has to pass through this folder to reach the cases below it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // The three flags are the rights refused, not granted, to an account that is neither owner nor
    // in the group. Mode 0744 gives others only read (4), so search and write are refused and read
    // is not.
    struct Case {
        const char* name;
        mode_t mode;
        bool search;
        bool read;
        bool write;
    };
    const Case cases[] = {
        {"closed", 0700, true, true, true},    {"readable", 0755, false, false, true},
        {"listable", 0744, true, false, true}, {"searchable", 0711, false, true, true},
        {"open", 0777, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string folder = dir.mkdir(c.name);
        // Set separately because the mode given when a folder is created is reduced by the
        // process's umask.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    }
    dir.write("file", "");
    // Lies inside the folder with mode 0700, so the other account can't even look it up.
    const std::string below = dir.mkdir("closed/below");
    // The ids can't be taken back once dropped, so this happens in a child. Exit codes tell the
    // failures apart: for the third case, 23 means the call failed and 33 that the rights were
    // wrong.
    const int result = hlx::test::runInChild([&] {
        // The order matters: after setuid the process may no longer change its groups. The
        // supplementary groups are cleared because one of them could otherwise grant access.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 10;
        int code = 20;
        for (const Case& c : cases) {
            ++code;
            hlx::platform::CFolderRights refused;
            if (hlx::platform::refusedFolderRights(dir.file(c.name), refused) != 0)
                return code;
            if (refused.search != c.search || refused.read != c.read || refused.write != c.write ||
                refused.any() != (c.search || c.read || c.write))
                return code + 10;
        }
        // What cannot be looked at at all: the ids asked are then none of the answer.
        hlx::platform::CFolderRights refused;
        // Set beforehand to show that a failing call clears the old answer.
        refused.write = true;
        if (hlx::platform::refusedFolderRights(below, refused) != EACCES || refused.any())
            return 41;
        if (hlx::platform::refusedFolderRights(dir.file("missing"), refused) != ENOENT)
            return 42;
        if (hlx::platform::refusedFolderRights(dir.file("file"), refused) != ENOTDIR)
            return 43;
        return 0;
    });
    EXPECT_EQ(result, 0);

    // Root itself may do everything.
    hlx::platform::CFolderRights refused;
    // The mode bits don't hold root back, so even the closed folder refuses it nothing.
    EXPECT_EQ(hlx::platform::refusedFolderRights(dir.file("closed"), refused), 0);
    EXPECT_FALSE(refused.any());
}

TEST(Process, TheRightsAFileRefusesTheAccount) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to take on another account";
    const hlx::test::CTempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // As with the folders, the flags are the rights refused to others: 0622 leaves them write (2),
    // so only read is refused.
    struct Case {
        const char* name;
        mode_t mode;
        bool read;
        bool write;
    };
    const Case cases[] = {
        {"closed", 0600, true, true}, {"readable", 0644, false, true},
        {"writable", 0622, true, false}, {"open", 0666, false, false},
    };
    for (const Case& c : cases)
        ASSERT_EQ(::chmod(dir.write(c.name, "").c_str(), c.mode), 0);
    const std::string own = dir.write("own", "");
    ASSERT_EQ(::chmod(own.c_str(), 0400), 0);
    // The account owns this file, so the owner's bits count: 0400 allows reading and refuses
    // writing.
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    const int result = hlx::test::runInChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 10;
        int code = 20;
        for (const Case& c : cases) {
            ++code;
            hlx::platform::CFolderRights refused;
            // Preset to the opposite of the expected answer, since root owns these files.
            bool owned = true;
            if (hlx::platform::refusedFileRights(dir.file(c.name), refused, owned) != 0)
                return code;
            if (refused.search || refused.read != c.read || refused.write != c.write || owned)
                return code + 10;
        }
        hlx::platform::CFolderRights refused;
        bool owned = false;
        if (hlx::platform::refusedFileRights(own, refused, owned) != 0 || refused.read || !refused.write || !owned)
            return 41;
        // The call before this one left write refused, so an empty answer here shows that it was
        // cleared.
        if (hlx::platform::refusedFileRights(dir.file("missing"), refused, owned) != ENOENT || refused.any())
            return 42;
        if (hlx::platform::refusedFileRights(dir.path(), refused, owned) != EISDIR)
            return 43;
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(SharedLibrary, OnlyPathsAreLoaded) {
    std::string error;
    int code = 0;
    // A bare name is refused with EINVAL although the system's loader could find it on its search
    // path.
    EXPECT_EQ(hlx::platform::openLibrary("libc.so.6", error, code), nullptr);
    EXPECT_EQ(code, EINVAL);
    EXPECT_EQ(hlx::platform::openLibrary("/nonexistent/x.so", error, code), nullptr);
    EXPECT_EQ(code, ENOENT);
    EXPECT_NE(error.find("/nonexistent/x.so"), std::string::npos);
}

// A library is known by the path it was opened by, which the host compares with the paths of plug-ins.
TEST(SharedLibrary, ALoadedLibraryNamesThePathItWasOpenedBy) {
    Dl_info info{};
    // Asks the loader which file holds strlen, which gives a library path that exists on the
    // machine without a fixed name in the test.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::strlen), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    const std::string path = info.dli_fname;
    ASSERT_NE(path.find('/'), std::string::npos) << path;
    std::string error;
    int code = 0;
    hlx::platform::library_t library = hlx::platform::openLibrary(path, error, code);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(hlx::platform::libraryPath(library), path);
    // The library was loaded before the test opened it, so closing gives back only this one
    // reference.
    EXPECT_EQ(hlx::platform::closeLibrary(library), 0);
    EXPECT_EQ(hlx::platform::libraryPath(nullptr), "");
}

TEST(AddressWatch, ArmingLeavesNothingToRead) {
    auto watch = hlx::platform::createAddressWatch();
    // There is no descriptor until the watch is armed for the first time.
    EXPECT_EQ(watch->handle(), -1);
    ASSERT_TRUE(watch->arm());
    ASSERT_GE(watch->handle(), 0);
    pollfd entry{watch->handle(), POLLIN, 0};
    // A zero timeout only looks: arming must not leave input that would pass for an address
    // change.
    EXPECT_EQ(::poll(&entry, 1, 0), 0);
    const int handle = watch->handle();
    EXPECT_TRUE(watch->arm());
    // Arming again keeps the same descriptor, so a caller that already polls it can go on.
    EXPECT_EQ(watch->handle(), handle);
}
