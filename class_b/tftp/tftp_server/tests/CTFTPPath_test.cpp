/*
 * Checks the path rules that keep requests beneath the served root and local paths out of error
 * texts. The three functions under test take and return plain text, so the tests need no files on
 * disk.
 */
#include "tftp_server/CTFTPPath.h"

#include <gtest/gtest.h>

TEST(CTFTPPath, BeneathTheRootAsText) {
    struct CCase {
        const char* root;
        const char* path;
        bool beneath;
    };
    // The path is resolved before it is compared: "/srv/a/../../b" becomes "/b" and falls outside.
    // The root itself does not count as beneath, and "/srvx/a" shows that a shared beginning of a
    // name is not enough.
    const CCase cases[] = {
        {"/srv/", "/srv/a.bin", true},       {"/srv/", "/srv/dir/a.bin", true},
        {"/srv/", "/srv//etc/passwd", true}, {"/srv/", "/srv/./a", true},
        {"/srv/", "/srv/a/../b", true},      {"/srv/", "/srv/../../etc/passwd", false},
        {"/srv/", "/srv/a/../../b", false},  {"/srv/", "/srv/..", false},
        {"/srv/", "/srv/", false},           {"/srv/", "/srv/.", false},
        {"/srv/", "/srvx/a", false},         {"/srv/", "srv/a", false},
        {"tftp/", "tftp/a", true},           {"tftp/", "tftp/../../x", false},
        {"/", "/etc/passwd", true},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(CTFTPPath::isBeneath(c.root, c.path), c.beneath) << c.root << " " << c.path;
}

TEST(CTFTPPath, NormaliseResolvesPiecesAsText) {
    EXPECT_EQ(CTFTPPath::normalise("/srv//etc/passwd"), "/srv/etc/passwd");
    EXPECT_EQ(CTFTPPath::normalise("/srv/a/./../b"), "/srv/b");
    // A relative path may climb above its start, so the extra ".." is kept rather than dropped.
    EXPECT_EQ(CTFTPPath::normalise("a/../../b"), "../b");
    EXPECT_EQ(CTFTPPath::normalise("/"), "/");
}

TEST(CTFTPPath, AnErrorTextForTheClientNamesTheRequestedFileInsteadOfLocalPaths) {
    struct CCase {
        const char* text;
        const char* file;
        const char* expected;
    };
    // A quoted parent folder is replaced by the whole requested name too. Quotes inside a file
    // name do no harm, as "it's.bin" shows.
    const CCase cases[] = {
        {"Cannot open file '/srv/tftp/a/f.bin'. (No such file or directory)", "/srv/tftp/a/f.bin",
         "Cannot open file 'a/f'. (No such file or directory)"},
        {"Cannot create directory '/srv/tftp/a'. (It is a file.)", "/srv/tftp/a/b/f.bin",
         "Cannot create directory 'a/f'. (It is a file.)"},
        {"Cannot read file '/srv/it's.bin'.", "/srv/it's.bin", "Cannot read file 'a/f'."},
        {"'/srv/x' and '/srv/x'", "/srv/x", "'a/f' and 'a/f'"},
        // Only the quoted file and its folders are replaced.
        {"Cannot open '/srv/other'.", "/srv/tftp/f", "Cannot open '/srv/other'."},
        {"Cannot open /srv/tftp/f.", "/srv/tftp/f", "Cannot open /srv/tftp/f."},
        {"Invalid descriptor.", "/srv/f", "Invalid descriptor."},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(CTFTPPath::withRequestedName(c.text, c.file, "a/f"), c.expected) << c.text;
}
