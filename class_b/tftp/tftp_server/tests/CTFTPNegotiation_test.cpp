/*
 * Checks how the options of a transfer request are settled against the configured limits and the
 * buffer at hand. Negotiation yields a result that says for block size, time-out and transfer size
 * both the value to use and whether to acknowledge it, and these two can differ. The result is
 * applied to a transfer state, the file size is filled in afterwards, and the acknowledgement is
 * built from that state. Time-outs are asked for in seconds and kept in microseconds.
 */
#include "tftp_interfaces/CState.h"
#include "tftp_server/CTFTPNegotiation.h"
#include "tftp_server/CTFTPRequest.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using limits_t = CTFTPNegotiation::limits_t;
using result_t = CTFTPNegotiation::result_t;

// A negative argument leaves the option out of the request. Zero is a real value and is sent,
// which the cases for a time-out of 0 and a transfer size of 0 rely on.
CTFTPRequest request(uint16_t opcode, int64_t blksize, int64_t timeoutSeconds, int64_t tsize) {
    CTFTPRequest r;
    r.setOpcode(opcode);
    if (blksize >= 0)
        r.setBlksize(static_cast<uint32_t>(blksize));
    if (timeoutSeconds >= 0)
        r.setTimeoutSeconds(static_cast<uint32_t>(timeoutSeconds));
    if (tsize >= 0)
        r.setTsize(static_cast<uint64_t>(tsize));
    return r;
}

} // namespace

TEST(CTFTPNegotiation, BlockSizeStaysWithinTheLimitsAndTheBuffer) {
    struct CCase {
        const char* what;
        int64_t requested;
        uint32_t minBlocksize;
        uint32_t maxBlocksize;
        uint32_t payload;
        bool growthWorks;
        bool accepted;
        uint32_t blksize;
    };
    // Too large a size is cut and accepted, too small a one is declined and leaves 512. A request
    // for 70000 under a maximum of 100000 still ends at 65464. When growth fails, the size falls
    // back to the present buffer: 4096 asked with 1468 at hand gives 1468.
    const std::vector<CCase> cases = {
        {"grows the buffer", 1468, 1, 8192, 512, true, true, 1468},
        {"cut to the maximum", 65464, 1, 8192, 512, true, true, 8192},
        {"cut to the datagram's limit", 70000, 1, 100000, 512, true, true, 65464},
        {"fits the grown buffer", 1024, 1, 8192, 8192, true, true, 1024},
        {"below the protocol's smallest", 7, 1, 8192, 512, true, false, 512},
        {"below the configured minimum", 1000, 1024, 8192, 512, true, false, 512},
        {"maximum below the minimum", 4096, 2048, 1024, 512, true, false, 512},
        {"failed growth gives the buffer's size", 4096, 1, 8192, 1468, false, true, 1468},
        // The buffer that is left is below the minimum: declined, not acknowledged under the minimum.
        {"failed growth below the minimum", 4096, 1032, 8192, 512, false, false, 512},
        {"not asked", -1, 1, 8192, 512, true, false, 512},
    };
    for (const CCase& c : cases) {
        limits_t limits;
        limits.minBlocksize = c.minBlocksize;
        limits.maxBlocksize = c.maxBlocksize;
        std::vector<uint32_t> grown;
        const result_t result =
            CTFTPNegotiation::negotiate(request(1, c.requested, -1, -1), limits, c.payload, [&](uint32_t payload) {
                // Records what the callback is asked for. It must be the size after cutting, and
                // asked for once: a request for 65464 under a maximum of 8192 grows the buffer to
                // 8192.
                grown.push_back(payload);
                return c.growthWorks;
            });
        EXPECT_EQ(result.blksizeAccepted, c.accepted) << c.what;
        EXPECT_EQ(result.blksize, c.blksize) << c.what;
        if (c.accepted && c.growthWorks && c.blksize > c.payload) {
            EXPECT_EQ(grown, std::vector<uint32_t>{c.blksize}) << c.what;
        } else if (c.growthWorks) {
            // A declined size, or one that fits the buffer, must not trigger growth.
            EXPECT_TRUE(grown.empty()) << c.what;
        }
    }
}

TEST(CTFTPNegotiation, TimeOutIsEchoedOnlyAsRequested) {
    struct CCase {
        const char* what;
        int64_t seconds;
        uint32_t maxTimeout;
        bool allowed;
        bool accepted;
        uint32_t timeout;
        CTFTPNegotiation::clamp_t clamp;
    };
    // Microseconds in 32 bits end at 4294967295, so 4294 seconds still fit and 4295 would not.
    const uint32_t ceiling = CTFTPRequest::kLargestTimeoutSeconds * 1000000u;
    // A time-out that had to be changed is still used but not acknowledged: 0 becomes 1 second and
    // 300 becomes 255. Without the option the default of 3 seconds applies.
    const std::vector<CCase> cases = {
        {"in range", 5, 255000000, true, true, 5000000, CTFTPNegotiation::unclamped},
        {"zero", 0, 255000000, true, false, 1000000, CTFTPNegotiation::raisedToMinimum},
        {"above the maximum", 300, 255000000, true, false, 255000000, CTFTPNegotiation::loweredToMaximum},
        {"not allowed, still used", 7, 255000000, false, false, 7000000, CTFTPNegotiation::unclamped},
        {"not asked", -1, 255000000, true, false, 3000000, CTFTPNegotiation::unclamped},
        {"just below the ceiling", 4293, UINT32_MAX, true, true, 4293000000u, CTFTPNegotiation::unclamped},
        // 5000 s does not fit the record and reads as its ceiling: echoing 4294 would answer another value.
        {"beyond the ceiling", 5000, UINT32_MAX, true, false, ceiling, CTFTPNegotiation::unclamped},
    };
    for (const CCase& c : cases) {
        limits_t limits;
        limits.maxTimeout = c.maxTimeout;
        limits.allowTimeout = c.allowed;
        const result_t result =
            CTFTPNegotiation::negotiate(request(1, -1, c.seconds, -1), limits, 512, [](uint32_t) { return true; });
        EXPECT_EQ(result.timeoutAccepted, c.accepted) << c.what;
        EXPECT_EQ(result.timeout, c.timeout) << c.what;
        EXPECT_EQ(result.timeoutClamp, c.clamp) << c.what;
    }
}

TEST(CTFTPNegotiation, TransferSizeOfReadsIsTheFileSizeAndOfWritesTheAnnouncedOne) {
    limits_t noTsize;
    noTsize.allowTsize = false;
    auto grow = [](uint32_t) { return true; };

    CState read(1, CState::send_data, hlx::CEndpoint(), 0, 0);
    CTFTPNegotiation::apply(CTFTPNegotiation::negotiate(request(1, -1, -1, 0), limits_t(), 512, grow), read);
    // The size comes after the negotiated result is applied, and it is above 32 bits to show that
    // it is not truncated.
    CTFTPNegotiation::setFileSize(read, 5000000000);
    EXPECT_TRUE(read.tsizeAccepted());
    EXPECT_EQ(read.tsize(), 5000000000u);

    CState unknown(2, CState::send_data, hlx::CEndpoint(), 0, 0);
    CTFTPNegotiation::apply(CTFTPNegotiation::negotiate(request(1, -1, -1, 0), limits_t(), 512, grow), unknown);
    // A size of -1 stands for unknown and takes back the acceptance that negotiation had granted.
    CTFTPNegotiation::setFileSize(unknown, -1);
    EXPECT_FALSE(unknown.tsizeAccepted());

    EXPECT_FALSE(CTFTPNegotiation::negotiate(request(1, -1, -1, 0), noTsize, 512, grow).tsizeAccepted);
    // The switch that declines the option for a read leaves a write alone: the announced 77 is
    // accepted.
    const result_t write = CTFTPNegotiation::negotiate(request(2, -1, -1, 77), noTsize, 512, grow);
    EXPECT_TRUE(write.tsizeAccepted);
    EXPECT_EQ(write.tsize, 77u);
}

TEST(CTFTPNegotiation, AcknowledgementCarriesTheAcceptedOptionsInForce) {
    CState state(1, CState::send_oack, hlx::CEndpoint(), 0, 0);
    CTFTPNegotiation::apply(
        CTFTPNegotiation::negotiate(request(1, 70000, 9, 0), limits_t(), 512, [](uint32_t) { return true; }), state);
    // The request carried a size of 0, so the acknowledgement shows 1234 because the file size
    // reached the state before it was built.
    CTFTPNegotiation::setFileSize(state, 1234);
    const CTFTPRequest options = CTFTPNegotiation::acknowledgement(state);
    EXPECT_TRUE(options.hasBlksize());
    EXPECT_EQ(options.blksize(), 8192u);
    EXPECT_TRUE(options.hasTimeout());
    EXPECT_EQ(options.timeoutSeconds(), 9u);
    EXPECT_TRUE(options.hasTsize());
    EXPECT_EQ(options.tsize(), 1234u);

    // This state has a time-out and a block size in force but accepted no option, so nothing is
    // acknowledged.
    CState plain(2, CState::send_data, hlx::CEndpoint(), 3000000, 512);
    const CTFTPRequest none = CTFTPNegotiation::acknowledgement(plain);
    EXPECT_FALSE(none.hasBlksize() || none.hasTimeout() || none.hasTsize());
}
