/*
 * Checks how request paths are split and then resolved below a root folder, so that neither ".."
 * nor a symbolic link leads out of it. One table of paths and expected errors is run twice over
 * the same tree of links, first with the kernel's resolution and then with the walk, so a
 * difference between the two shows up as a failed row.
 */
#include "test_support/hlx_test.h"
#include "tftp_base/CVirtualRoot.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(CVirtualRoot, SplitsAtBothSeparators) {
    EXPECT_EQ(CVirtualRoot::split("a/b\\c"), (CVirtualRoot::path_t{"a", "b", "c"}));
    // Empty components and "." vanish, so leading, doubled and trailing separators have no effect.
    EXPECT_EQ(CVirtualRoot::split("//a/./b//"), (CVirtualRoot::path_t{"a", "b"}));
    // The ".." stays in the result; whether it leaves the root is decided when the path is opened.
    EXPECT_EQ(CVirtualRoot::split("../x"), (CVirtualRoot::path_t{"..", "x"}));
    EXPECT_TRUE(CVirtualRoot::split("./.").empty());
}

// The kernel's resolution and the walk give the same answer for every path.
TEST(CVirtualRoot, BothWaysAgree) {
    ASSERT_TRUE(CVirtualRoot::kernelResolves()) << "this kernel has no openat2";
    hlx::test::CTempDir temp;
    // This file lies beside the root and holds "o", while the file inside holds "f", so the byte
    // read back tells an escape from a proper open.
    temp.write("outside", "o");
    const std::string root = temp.mkdir("root");
    auto at = [&](const std::string& name) { return root + "/" + name; };
    ::mkdir(at("d").c_str(), 0755);
    ::mkdir(at("d/e").c_str(), 0755);
    std::ofstream(at("d/e/f")) << "f";
    const struct {
        const char* link;
        const char* target;
    } links[] = {
        {"up", ".."},
        {"out", "../outside"},
        {"abs", "/etc"},
        {"in", "d/e/f"},
        {"dir", "d/e"},
        {"d/back", "../d/e"},
        {"d/e/top", "../../"},
        {"loop1", "loop2"},
        {"loop2", "loop1"},
        {"dangling", "none"},
        {"d/esc", "../../outside"},
        {"self", "."},
    };
    for (const auto& l : links)
        ASSERT_EQ(::symlink(l.target, at(l.link).c_str()), 0) << l.link;
    // A chain of 40 links resolves, one of 41 does not.
    for (int i = 0; i < 41; ++i)
        ASSERT_EQ(
            ::symlink(i == 0 ? "d/e/f" : ("c" + std::to_string(i - 1)).c_str(), at("c" + std::to_string(i)).c_str()),
            0);

    // Zero means the open succeeds and reads "f". EXDEV marks leaving the root, even when the path
    // would come back in, as "up/root/in" does. Going up inside the root is allowed: "d/e/top"
    // climbs two folders from d/e and lands on the root itself. Opening c39 follows c39 down to
    // c0, which is 40 links; c40 adds one more and gives ELOOP.
    const struct {
        const char* path;
        int error;
    } cases[] = {
        {"d/e/f", 0},
        {"in", 0},
        {"dir/f", 0},
        {"d/back/f", 0},
        {"d/e/top/d/e/f", 0},
        {"d/../d/e/f", 0},
        {"self/self/in", 0},
        {"c39", 0},
        {"c40", ELOOP},
        {"..", EXDEV},
        {"d/../../outside", EXDEV},
        {"up", EXDEV},
        {"up/root/in", EXDEV},
        {"out", EXDEV},
        {"abs", EXDEV},
        {"abs/hostname", EXDEV},
        {"d/esc", EXDEV},
        {"loop1", ELOOP},
        {"dangling", ENOENT},
        {"none", ENOENT},
        {"d/e/f/g", ENOTDIR},
    };
    for (bool kernel : {true, false}) {
        const CVirtualRoot beneath(CFileHandle(CVirtualRoot::openDirectory(root)), kernel);
        EXPECT_EQ(beneath.usesKernel(), kernel);
        for (const auto& c : cases) {
            const CVirtualRoot::path_t path = CVirtualRoot::split(c.path);
            // A failure comes back as a negated errno value, not through errno, hence the sign
            // change in the comparison below.
            const int fd = beneath.open(path, path.size(), O_RDONLY);
            EXPECT_EQ(fd < 0 ? -fd : 0, c.error) << c.path << (kernel ? " kernel" : " walk");
            if (fd >= 0) {
                char byte = 0;
                EXPECT_EQ(::read(fd, &byte, 1), 1);
                EXPECT_EQ(byte, 'f') << c.path;
                ::close(fd);
            }
        }
        // A prefix of the path: the folder of an upload.
        const CVirtualRoot::path_t path = CVirtualRoot::split("dir/new.bin");
        // Only the first component, "dir", is resolved, through its link to d/e; new.bin does not
        // exist and must not matter.
        const int folder = beneath.open(path, 1, O_PATH | O_DIRECTORY);
        EXPECT_GE(folder, 0);
        ::close(folder);
        // "in" leads to a regular file, so it cannot serve as a folder.
        EXPECT_EQ(-beneath.open(CVirtualRoot::split("in/x"), 1, O_PATH | O_DIRECTORY), ENOTDIR);
        // With no components the root itself is opened.
        const int self = beneath.open(CVirtualRoot::path_t(), 0, O_PATH | O_DIRECTORY);
        EXPECT_GE(self, 0);
        ::close(self);
    }
}

} // namespace
