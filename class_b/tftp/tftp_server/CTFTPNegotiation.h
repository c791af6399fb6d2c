#pragma once

#include <cstdint>
#include <functional>

class CState;
class CTFTPRequest;

// What the engine agrees to of a client's options (blksize, timeout, tsize) within its settings, and
// which options its option acknowledgement carries. Pure apart from the growth of the packet buffer,
// which the caller does, so that admission and the fuzz target run the same code.
class CTFTPNegotiation {
public:
    static constexpr uint32_t kDefaultBlockSize = 512;
    // The smallest block size a client may ask for, and the largest that fits a UDP datagram.
    static constexpr uint32_t kSmallestBlockSize = 8;
    static constexpr uint32_t kLargestBlockSize = 65464;
    // No timer runs shorter, whatever the settings say: a zero time-out would spin the loop.
    static constexpr uint32_t kShortestTimeout = 1000;

    struct limits_t {
        uint32_t minBlocksize = 1;
        uint32_t maxBlocksize = 8192;
        // Microseconds.
        uint32_t defaultTimeout = 3000000;
        uint32_t minTimeout = 1000000;
        uint32_t maxTimeout = 255000000;
        bool allowBlocksize = true;
        bool allowTimeout = true;
        bool allowTsize = true;
    };

    enum clamp_t {
        unclamped,
        raisedToMinimum,
        loweredToMaximum,
    };

    struct result_t {
        uint32_t blksize = kDefaultBlockSize;
        // Microseconds, in force whether or not it is acknowledged.
        uint32_t timeout = 0;
        // A write's announced size; a read's is the file's, set once it is open.
        uint64_t tsize = 0;
        clamp_t timeoutClamp = unclamped;
        bool blksizeAccepted = false;
        bool timeoutAccepted = false;
        bool tsizeAccepted = false;
    };

    // Grows the shared packet buffer to this payload; false when it cannot, keeping the old buffer.
    using grow_t = std::function<bool(uint32_t payload)>;

    // The options of a read or write request. The packet buffer has `payload` bytes of payload and is
    // grown through `grow` when the block size needs more.
    static result_t negotiate(const CTFTPRequest& request, const limits_t& limits, uint32_t payload,
                              const grow_t& grow);
    // Writes the result into a new transfer's state.
    static void apply(const result_t& result, CState& state);
    // A read's file size once the file is open; a negative one is not known and is not offered.
    static void setFileSize(CState& state, int64_t size);
    // The record from which the transfer's option acknowledgement is built: the accepted options only.
    static CTFTPRequest acknowledgement(const CState& state);
};
