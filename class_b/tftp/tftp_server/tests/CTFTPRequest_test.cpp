/*
 * Checks a request's defaults and how its setters, presence flags and limits work together.
 */
#include "tftp_server/CTFTPRequest.h"

#include <gtest/gtest.h>

TEST(CTFTPRequest, StartsWithTheProtocolDefaults) {
    const CTFTPRequest request;
    EXPECT_EQ(request.fileName(), "");
    EXPECT_FALSE(request.binary());
    EXPECT_EQ(request.opcode().code(), 0u);
    EXPECT_FALSE(request.hasBlksize());
    // The value getters give a usable default even while the option is absent, so callers must ask
    // hasBlksize() to learn whether the client sent it.
    EXPECT_EQ(request.blksize(), 512u);
    EXPECT_FALSE(request.hasTimeout());
    EXPECT_EQ(request.timeout(), 3000000u);
    EXPECT_EQ(request.timeoutSeconds(), 3u);
    EXPECT_FALSE(request.hasTsize());
    EXPECT_EQ(request.tsize(), 0u);
    EXPECT_EQ(request.peer().port(), 0u);
    EXPECT_EQ(request.local().port(), 0u);
}

TEST(CTFTPRequest, ValueSettersMarkTheOptionPresent) {
    CTFTPRequest request;
    request.setBlksize(1428);
    request.setTsize(5368709120u);
    request.setTimeoutSeconds(5);
    EXPECT_TRUE(request.hasBlksize());
    EXPECT_TRUE(request.hasTsize());
    EXPECT_TRUE(request.hasTimeout());
    EXPECT_EQ(request.blksize(), 1428u);
    EXPECT_EQ(request.tsize(), 5368709120u);
    EXPECT_EQ(request.timeoutSeconds(), 5u);
    EXPECT_EQ(request.timeout(), 5000000u);

    // The flag is cleared first to show that the setter in microseconds raises it as well.
    request.setHasTimeout(false);
    request.setTimeout(2500000);
    EXPECT_TRUE(request.hasTimeout());
    EXPECT_EQ(request.timeoutSeconds(), 2u);

    // Beyond 32 bits of microseconds the seconds stop at the largest that fits.
    request.setTimeoutSeconds(5000);
    EXPECT_EQ(request.timeoutSeconds(), 4294u);

    // Clearing the flag hides the option but keeps its value: 1428 stays and does not fall back to
    // 512.
    request.setHasBlksize(false);
    EXPECT_FALSE(request.hasBlksize());
    EXPECT_EQ(request.blksize(), 1428u);
}
