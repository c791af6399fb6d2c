#include "tftp_server/CTFTPPath.h"

#include <gtest/gtest.h>

TEST(CTFTPPath, BeneathTheRootAsText) {
    struct CCase {
        const char* root;
        const char* path;
        bool beneath;
    };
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
    EXPECT_EQ(CTFTPPath::normalise("a/../../b"), "../b");
    EXPECT_EQ(CTFTPPath::normalise("/"), "/");
}
