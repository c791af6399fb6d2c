// libFuzzer target of the request parser: every input is parsed the ways the engine may receive it,
// which must agree, and into an exact-size buffer, where the sanitizers catch any read beyond it.

#include "tftp_server/CTFTPPacket.h"
#include "tftp_server/CTFTPRequest.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string describe(bool parsed, const CTFTPRequest& r) {
    if (!parsed)
        return "refused";
    return std::to_string(r.opcode().code()) + "|" + r.fileName() + "|" + std::to_string(r.binary()) + "|" +
           (r.hasBlksize() ? std::to_string(r.blksize()) : "-") + "|" +
           (r.hasTimeout() ? std::to_string(r.timeout()) : "-") + "|" +
           (r.hasTsize() ? std::to_string(r.tsize()) : "-");
}

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Parsed after a full clear, and into a buffer that keeps whatever earlier inputs left, tidied only by
// setReceived: the record and the bytes must come out the same.
void parseBothWays(CTFTPPacket& clean, CTFTPPacket& reused, const uint8_t* data, size_t size) {
    const auto length = static_cast<uint32_t>(std::min<size_t>(size, clean.size()));
    clean.clear();
    std::memcpy(clean.buffer(), data, length);
    std::memcpy(reused.buffer(), data, length);
    reused.setReceived(length);

    CTFTPRequest fromClean;
    CTFTPRequest fromReused;
    const bool parsed = clean.parseRequest(fromClean);
    check(describe(parsed, fromClean) == describe(reused.parseRequest(fromReused), fromReused));
    check(std::memcmp(clean.buffer(), reused.buffer(), length) == 0);
    check(clean.fileName() == reused.fileName());
    check(clean.errorText() == reused.errorText());
    if (!parsed)
        return;

    // What was read builds a request and an acknowledgement that read back the same.
    static CTFTPPacket rebuilt(4096);
    if (rebuilt.buildRequest(fromClean) != 0) {
        CTFTPRequest again;
        check(rebuilt.parseRequest(again));
        check(describe(true, again) == describe(true, fromClean));
    }
    check(rebuilt.buildOack(fromClean) != 0);
    CTFTPRequest acknowledged;
    check(rebuilt.parseOack(acknowledged));
    check(acknowledged.hasBlksize() == fromClean.hasBlksize() && acknowledged.blksize() == fromClean.blksize());
    check(acknowledged.hasTsize() == fromClean.hasTsize() && acknowledged.tsize() == fromClean.tsize());
    check(acknowledged.hasTimeout() == fromClean.hasTimeout() &&
          acknowledged.timeoutSeconds() == fromClean.timeoutSeconds());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CTFTPPacket smallClean(512);
    static CTFTPPacket smallReused(512);
    static CTFTPPacket largeClean(4096);
    static CTFTPPacket largeReused(4096);
    parseBothWays(smallClean, smallReused, data, size);
    parseBothWays(largeClean, largeReused, data, size);

    if (size > 0 && size <= 65468) {
        std::vector<char> exact(data, data + size);
        CTFTPPacket packet(exact.data(), static_cast<uint32_t>(size));
        CTFTPRequest request;
        packet.parseRequest(request);
        packet.parseOack(request);
        packet.fileName();
        packet.errorText();
    }
    return 0;
}
