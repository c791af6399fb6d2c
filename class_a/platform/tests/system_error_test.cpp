/*
 * Checks that the last error is errno itself, in both directions, and which codes have a text or
 * count as time-outs.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace hlx::platform;

TEST(SystemError, LastErrorIsErrno) {
    setLastError(ENOENT);
    EXPECT_EQ(lastError(), ENOENT);
    errno = EACCES;
    EXPECT_EQ(lastError(), EACCES);
}

TEST(SystemError, DescriptionOfKnownAndUnknownCodes) {
    ASSERT_NE(errorDescription(ENOENT), nullptr);
    EXPECT_STREQ(errorDescription(ENOENT), "No such file or directory");
    // An unknown code gives null instead of a made-up text.
    EXPECT_EQ(errorDescription(123456), nullptr);
    EXPECT_EQ(errorDescription(-1), nullptr);
}

TEST(SystemError, TimeoutCodes) {
    for (int64_t code :
         {int64_t{EAGAIN}, int64_t{EWOULDBLOCK}, int64_t{ETIMEDOUT}, int64_t{ETIME}, int64_t{10035}, int64_t{10060}})
        EXPECT_TRUE(isTimeoutError(code)) << code;
    // 10054 is Winsock's connection reset: not every code from that range is a time-out.
    for (int64_t code : {int64_t{0}, int64_t{10054}, int64_t{ECONNRESET}, int64_t{EINTR}, int64_t{-1}})
        EXPECT_FALSE(isTimeoutError(code)) << code;
}
