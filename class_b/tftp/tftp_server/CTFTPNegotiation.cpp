#include "tftp_server/CTFTPNegotiation.h"

#include "tftp_interfaces/CState.h"
#include "tftp_server/CTFTPRequest.h"

#include <algorithm>

namespace {
constexpr uint32_t kMicroPerSecond = 1000000;

void negotiateBlksize(const CTFTPRequest& request, const CTFTPNegotiation::limits_t& limits, uint32_t payload,
                      const CTFTPNegotiation::grow_t& grow, CTFTPNegotiation::result_t& result) {
    if (!request.hasBlksize() || !limits.allowBlocksize)
        return;
    const uint32_t lowest = std::max(CTFTPNegotiation::kSmallestBlockSize, limits.minBlocksize);
    uint32_t size = std::min({request.blksize(), limits.maxBlocksize, CTFTPNegotiation::kLargestBlockSize});
    if (request.blksize() < lowest || size < lowest)
        return;
    // The shared buffer only grows; a failed growth leaves a smaller size that is still at most the request,
    // but never one below the configured minimum: then the option is declined.
    if (size > payload && !grow(size)) {
        if (payload < lowest)
            return;
        size = payload;
    }
    result.blksize = size;
    result.blksizeAccepted = true;
}

void negotiateTimeout(const CTFTPRequest& request, const CTFTPNegotiation::limits_t& limits,
                      CTFTPNegotiation::result_t& result) {
    uint32_t timeout = limits.defaultTimeout;
    if (request.hasTimeout()) {
        const uint32_t requested = request.timeout();
        if (requested < limits.minTimeout || requested == 0) {
            result.timeoutClamp = CTFTPNegotiation::raisedToMinimum;
            timeout = limits.minTimeout;
        } else if (requested > limits.maxTimeout) {
            result.timeoutClamp = CTFTPNegotiation::loweredToMaximum;
            timeout = limits.maxTimeout;
        } else {
            timeout = requested;
            // A request at the record's ceiling may have asked for more: echoing it would tell the client a
            // time-out it did not ask for, so it is used but not acknowledged.
            result.timeoutAccepted =
                limits.allowTimeout && request.timeoutSeconds() < CTFTPRequest::kLargestTimeoutSeconds;
        }
    }
    result.timeout = std::max(timeout, CTFTPNegotiation::kShortestTimeout);
}
} // namespace

CTFTPNegotiation::result_t CTFTPNegotiation::negotiate(const CTFTPRequest& request, const limits_t& limits,
                                                       uint32_t payload, const grow_t& grow) {
    result_t result;
    negotiateBlksize(request, limits, payload, grow, result);
    negotiateTimeout(request, limits, result);
    if (request.opcode() == CTFTPOpcode::rrq) {
        result.tsizeAccepted = request.hasTsize() && limits.allowTsize;
    } else {
        // A write's size is only announced to the server, so it is acknowledged whatever the setting says.
        result.tsizeAccepted = request.hasTsize();
        if (request.hasTsize())
            result.tsize = request.tsize();
    }
    return result;
}

void CTFTPNegotiation::apply(const result_t& result, CState& state) {
    state.setBlksize(result.blksize);
    state.setTimeout(result.timeout);
    state.setBlksizeAccepted(result.blksizeAccepted);
    state.setTimeoutAccepted(result.timeoutAccepted);
    state.setTsizeAccepted(result.tsizeAccepted);
    if (result.tsizeAccepted)
        state.setTsize(result.tsize);
}

void CTFTPNegotiation::setFileSize(CState& state, int64_t size) {
    // A size that is not known (a converted netascii file) is not offered to the client.
    if (size >= 0)
        state.setTsize(static_cast<uint64_t>(size));
    else
        state.setTsizeAccepted(false);
}

CTFTPRequest CTFTPNegotiation::acknowledgement(const CState& state) {
    CTFTPRequest options;
    if (state.blksizeAccepted())
        options.setBlksize(state.blksize());
    if (state.tsizeAccepted())
        options.setTsize(state.tsize());
    if (state.timeoutAccepted())
        options.setTimeout(state.timeout() >= kMicroPerSecond ? state.timeout() : 0);
    return options;
}
