// libFuzzer target of option negotiation: a request datagram and the server's limits go through the
// engine's own receive buffer, parser, negotiation and option acknowledgement, and what the server would
// send must keep the protocol's promises. The requested values are read a second time, independently,
// from the raw datagram.
//
// An input is a 32-byte head of limits, little-endian, followed by the datagram:
//   0 tftp.min_blocksize, 4 tftp.max_blocksize, 8 tftp.timeout, 12 tftp.min_timeout, 16 tftp.max_timeout
//   (u32 each, time-outs in microseconds); 20 the packet buffer's payload (u16, taken into 512..65464);
//   22 flags (u8): 1 allow blksize, 2 allow timeout, 4 allow tsize, 8 buffer growth fails, 16 file size
//   unknown; 23 unused; 24 the file's size (u64, top bit cleared).

#include "tftp_interfaces/CState.h"
#include "tftp_server/CTFTPNegotiation.h"
#include "tftp_server/CTFTPPacket.h"
#include "tftp_server/CTFTPRequest.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kHeadSize = 32;
constexpr uint32_t kMicroPerSecond = 1000000;

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

uint64_t little(const uint8_t* at, size_t bytes) {
    uint64_t value = 0;
    for (size_t i = bytes; i-- > 0;)
        value = value << 8 | at[i];
    return value;
}

struct CInput {
    CTFTPNegotiation::limits_t limits;
    uint32_t payload = 512;
    bool growthFails = false;
    bool sizeKnown = true;
    int64_t fileSize = 0;
};

CInput readHead(const uint8_t* head) {
    CInput input;
    input.limits.minBlocksize = static_cast<uint32_t>(little(head, 4));
    input.limits.maxBlocksize = static_cast<uint32_t>(little(head + 4, 4));
    input.limits.defaultTimeout = static_cast<uint32_t>(little(head + 8, 4));
    input.limits.minTimeout = static_cast<uint32_t>(little(head + 12, 4));
    input.limits.maxTimeout = static_cast<uint32_t>(little(head + 16, 4));
    input.payload =
        std::clamp<uint32_t>(static_cast<uint32_t>(little(head + 20, 2)), 512, CTFTPNegotiation::kLargestBlockSize);
    const uint8_t flags = head[22];
    input.limits.allowBlocksize = (flags & 1) != 0;
    input.limits.allowTimeout = (flags & 2) != 0;
    input.limits.allowTsize = (flags & 4) != 0;
    input.growthFails = (flags & 8) != 0;
    input.sizeKnown = (flags & 16) == 0;
    input.fileSize = static_cast<int64_t>(little(head + 24, 8) & INT64_MAX);
    return input;
}

bool startsWithNoCase(std::string_view text, std::string_view name) {
    if (text.size() < name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != static_cast<unsigned char>(name[i]))
            return false;
    }
    return true;
}

// Every value the client gave an option of this name: each text after the mode that begins with the
// name, in any case, stands for the option, and the text after it is its value, read as strtoll reads.
std::vector<int64_t> requestedValues(const std::vector<char>& raw, std::string_view name) {
    std::vector<int64_t> values;
    size_t at = 2;
    for (int skip = 0; skip < 2; ++skip) {
        const void* zero = at < raw.size() ? std::memchr(raw.data() + at, 0, raw.size() - at) : nullptr;
        if (zero == nullptr)
            return values;
        at = static_cast<size_t>(static_cast<const char*>(zero) - raw.data()) + 1;
    }
    auto textAt = [&raw](size_t from) {
        if (from >= raw.size())
            return std::string_view();
        return std::string_view(raw.data() + from, strnlen(raw.data() + from, raw.size() - from));
    };
    for (; at < raw.size(); at += textAt(at).size() + 1) {
        if (!startsWithNoCase(textAt(at), name))
            continue;
        const std::string value(textAt(at + textAt(at).size() + 1));
        values.push_back(std::strtoll(value.c_str(), nullptr, 10));
    }
    return values;
}

bool anyOf(const std::vector<int64_t>& values, bool (*fits)(int64_t, uint64_t), uint64_t sent) {
    return std::any_of(values.begin(), values.end(), [&](int64_t v) { return fits(v, sent); });
}

// The acknowledgement as bytes: name and value pairs of known options, each once, values plain decimals.
void checkLayout(const char* bytes, uint32_t length) {
    check(length >= 2 && bytes[length - 1] == 0);
    std::set<std::string> seen;
    uint32_t at = 2;
    while (at < length) {
        const std::string name(bytes + at);
        at += static_cast<uint32_t>(name.size() + 1);
        check(at < length);
        const std::string value(bytes + at);
        at += static_cast<uint32_t>(value.size() + 1);
        check(name == "blksize" || name == "timeout" || name == "tsize");
        check(seen.insert(name).second);
        check(!value.empty() && value.size() <= 20 && (value == "0" || value[0] != '0'));
        check(value.find_first_not_of("0123456789") == std::string::npos);
    }
    check(at == length);
}

void negotiate(const CInput& input, const uint8_t* datagram, size_t size) {
    // Received as the engine receives: into its packet buffer, cut to it, tidied by setReceived.
    CTFTPPacket packet(input.payload);
    const auto length = static_cast<uint32_t>(std::min<size_t>(size, packet.size()));
    if (length == 0)
        return;
    std::memcpy(packet.buffer(), datagram, length);
    packet.setReceived(length);
    // The parser reads nothing past the buffer's last byte, which it takes as the end of the last text.
    std::vector<char> raw(datagram, datagram + length);
    if (length == packet.size())
        raw.back() = 0;

    CTFTPRequest request;
    if (!packet.parseRequest(request))
        return;
    const bool download = request.opcode() == CTFTPOpcode::rrq;
    const CTFTPNegotiation::limits_t& limits = input.limits;
    const uint32_t before = packet.payloadSize();
    const CTFTPNegotiation::result_t result =
        CTFTPNegotiation::negotiate(request, limits, before, [&](uint32_t payload) {
            check(payload > before);
            return !input.growthFails && packet.allocate(payload);
        });

    CState state(1, CState::send_data, hlx::CEndpoint(), result.timeout, result.blksize);
    state.setTransmit(download);
    CTFTPNegotiation::apply(result, state);
    if (download)
        CTFTPNegotiation::setFileSize(state, input.sizeKnown ? input.fileSize : -1);

    // What is in force, acknowledged or not.
    check(state.blksize() >= CTFTPNegotiation::kSmallestBlockSize && state.blksize() <= packet.payloadSize());
    check(state.blksizeAccepted() || state.blksize() == CTFTPNegotiation::kDefaultBlockSize);
    check(state.timeout() >= CTFTPNegotiation::kShortestTimeout);
    if (!request.hasTimeout())
        check(state.timeout() == std::max(limits.defaultTimeout, CTFTPNegotiation::kShortestTimeout));

    // Only what was asked for, and what the settings allow, is acknowledged.
    check(!state.blksizeAccepted() || (request.hasBlksize() && limits.allowBlocksize));
    check(!state.timeoutAccepted() || (request.hasTimeout() && limits.allowTimeout));
    check(!state.tsizeAccepted() || (request.hasTsize() && (!download || (limits.allowTsize && input.sizeKnown))));
    // And what fits every limit is not declined.
    const uint32_t lowest = std::max(CTFTPNegotiation::kSmallestBlockSize, limits.minBlocksize);
    if (request.hasBlksize() && limits.allowBlocksize && request.blksize() >= lowest &&
        request.blksize() <= std::min(limits.maxBlocksize, CTFTPNegotiation::kLargestBlockSize) &&
        (request.blksize() <= before || !input.growthFails))
        check(state.blksizeAccepted() && state.blksize() == request.blksize());
    if (request.hasTimeout() && limits.allowTimeout && request.timeout() >= std::max(limits.minTimeout, 1u) &&
        request.timeout() <= limits.maxTimeout && request.timeoutSeconds() < CTFTPRequest::kLargestTimeoutSeconds)
        check(state.timeoutAccepted());
    if (request.hasTsize() && (!download || (limits.allowTsize && input.sizeKnown)))
        check(state.tsizeAccepted());
    if (!state.blksizeAccepted() && !state.timeoutAccepted() && !state.tsizeAccepted())
        return;

    const uint32_t oack = packet.buildOack(CTFTPNegotiation::acknowledgement(state));
    check(oack > 2 && oack <= packet.size());
    checkLayout(packet.buffer(), oack);

    // The client reads it back with the codec, from a buffer of exactly its size.
    std::vector<char> sent(packet.buffer(), packet.buffer() + oack);
    CTFTPPacket received(sent.data(), oack);
    CTFTPRequest heard;
    check(received.parseOack(heard));
    check(heard.hasBlksize() == state.blksizeAccepted() && heard.hasTimeout() == state.timeoutAccepted() &&
          heard.hasTsize() == state.tsizeAccepted());

    if (heard.hasBlksize()) {
        const uint32_t blksize = heard.blksize();
        check(blksize == state.blksize());
        check(blksize >= std::max(CTFTPNegotiation::kSmallestBlockSize, limits.minBlocksize));
        check(blksize <= std::min({request.blksize(), limits.maxBlocksize, CTFTPNegotiation::kLargestBlockSize}));
        check(anyOf(
            requestedValues(raw, "blksize"), [](int64_t v, uint64_t b) { return v >= 0 && uint64_t(v) >= b; },
            blksize));
    }
    if (heard.hasTimeout()) {
        const uint32_t seconds = heard.timeoutSeconds();
        check(seconds >= 1 && seconds == request.timeoutSeconds());
        check(uint64_t{seconds} * kMicroPerSecond == state.timeout());
        check(state.timeout() >= limits.minTimeout && state.timeout() <= limits.maxTimeout);
        check(anyOf(
            requestedValues(raw, "timeout"), [](int64_t v, uint64_t s) { return v >= 0 && uint64_t(v) == s; },
            seconds));
    }
    if (heard.hasTsize()) {
        if (download) {
            check(heard.tsize() == static_cast<uint64_t>(input.fileSize));
        } else {
            check(heard.tsize() == request.tsize());
            check(anyOf(
                requestedValues(raw, "tsize"),
                [](int64_t v, uint64_t t) { return uint64_t(std::max<int64_t>(v, 0)) == t; }, heard.tsize()));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeadSize)
        return 0;
    negotiate(readHead(data), data + kHeadSize, size - kHeadSize);
    return 0;
}
