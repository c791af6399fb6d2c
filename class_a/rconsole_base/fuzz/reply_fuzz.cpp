// The console client's reply side: a reply is cut into records and parsed as its reads arrive. Whatever
// the reads, the records, the result and the last message must be those of the reply read at once.
//
// Input: one byte n (taken modulo 17), then n read sizes (each taken modulo 64, plus 1) that cut the reply
// in turn, then the reply. No read sizes mean one byte per read.
#include "rconsole_base/CRConsoleReplyParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct COutcome {
    std::vector<std::string> records;
    bool done = false;
    int32_t result = 0;
    std::string lastMessage;
    bool lastCodeWasAck = false;

    bool operator==(const COutcome& other) const {
        return records == other.records && done == other.done && result == other.result &&
               lastMessage == other.lastMessage && lastCodeWasAck == other.lastCodeWasAck;
    }
};

// Reads the sizes in turn, as the client stops reading once the reply is complete.
COutcome feed(const std::string& reply, const std::vector<size_t>& sizes) {
    CRConsoleReplyParser parser;
    COutcome outcome;
    size_t next = 0;
    for (size_t at = 0; at < reply.size() && !parser.done();) {
        const size_t count = std::min(sizes[next++ % sizes.size()], reply.size() - at);
        parser.add(reply.data() + at, count,
                   [&outcome](const std::string& record) { outcome.records.push_back(record); });
        at += count;
    }
    outcome.done = parser.done();
    outcome.result = parser.result();
    outcome.lastMessage = parser.lastMessage();
    outcome.lastCodeWasAck = parser.lastCodeWasAck();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t count = data[0] % 17;
    if (size < 1 + count)
        return 0;
    std::vector<size_t> sizes;
    for (size_t i = 1; i <= count; ++i)
        sizes.push_back(data[i] % 64 + 1);
    if (sizes.empty())
        sizes.push_back(1);
    const std::string reply(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);

    const COutcome whole = feed(reply, {reply.size() + 1});
    if (!(feed(reply, sizes) == whole) || !(feed(reply, {1}) == whole))
        std::abort();
    if (whole.result < CRConsoleReplyParser::kNoMessage || whole.result > CRConsoleReplyParser::kNak)
        std::abort();
    return 0;
}
