/*
 * Tries files, a link, a folder, a FIFO and a device to show that only regular files open, with
 * links followed. The function that opens and the one that merely asks must agree on each path.
 */
#include "platform/regular_file.h"
#include "test_support/hlx_test.h"

#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hlx::platform;

TEST(RegularFile, OpensOnlyRegularFiles) {
    hlx::test::CTempDir dir;
    const std::string file = dir.write("a.txt", "x");
    const std::string empty = dir.write("empty", "");
    const std::string folder = dir.mkdir("sub");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.file("link");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);

    const struct {
        std::string path;
        bool opens;
        int error;
    } cases[] = {
        {file, true, 0},
        {empty, true, 0},
        {link, true, 0},
        {folder, false, EISDIR},
        {fifo, false, ENXIO},
        {"/dev/null", false, ENXIO},
        {dir.file("missing"), false, ENOENT},
        {"", false, ENOENT},
    };
    for (const auto& c : cases) {
        // Cleared so that a code left by an earlier case can't pass for this one's.
        errno = 0;
        const auto started = std::chrono::steady_clock::now();
        const int fd = openRegularFile(c.path);
        // A plain read-only open of a FIFO blocks until a writer comes; the time limit shows that
        // this open doesn't.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.path;
        EXPECT_EQ(fd >= 0, c.opens) << c.path;
        if (fd >= 0)
            ::close(fd);
        else
            EXPECT_EQ(errno, c.error) << c.path;
        EXPECT_EQ(canOpenRegularFile(c.path), c.opens) << c.path;
    }
}
