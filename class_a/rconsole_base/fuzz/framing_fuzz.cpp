// libFuzzer target of the console's request framing: one stream of request bytes, clear or
// enciphered, is fed to the input cut into reads of fuzzed sizes. The requests must be the same as
// when the stream comes in one read, and what the input holds stays within its limit.
//
// Input: a flags byte (1: enciphered; 2: zero-byte mode), two bytes of the request limit, a count n
// and n bytes of read sizes (each byte plus one, used in turn), then the stream's text. Without the
// zero-byte mode the text's zero bytes become 1. With it they stay, and every request must also be
// the one that the stream's bytes make: zero bytes before a request are dropped, and a request with
// a zero byte that the framing can tell from padding (any in clear text; in an enciphered block one
// followed by a non-zero byte) is refused, however the stream is cut.

#include "rconsole_base/CRConsoleInput.h"
#include "security/CBlowfish.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using requests_t = std::vector<std::vector<std::string>>;

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

const hlx::CBlowfish& cipher() {
    static const hlx::CBlowfish keyed = [] {
        hlx::CBlowfish c;
        const unsigned char key[] = "fuzzkey";
        c.init(key, 7);
        return c;
    }();
    return keyed;
}

// Feeds the stream in reads of the given sizes, in turn; every request taken, or, as the handler
// does, each one discarded with the rest of its read. A request past the limit ends the run.
requests_t run(const std::string& stream, const std::vector<size_t>& cuts, bool secure, size_t limit, bool discard) {
    CRConsoleInput input(limit);
    if (secure)
        input.setCipher(&cipher());
    requests_t found;
    size_t at = 0;
    for (size_t turn = 0; at < stream.size(); ++turn) {
        const size_t length = std::min(cuts[turn % cuts.size()], stream.size() - at);
        input.feed(stream.data() + at, length);
        at += length;
        for (CRConsoleInput::state_t state = input.next(); state != CRConsoleInput::kCollecting;
             state = input.next()) {
            if (state == CRConsoleInput::kTooLarge) {
                found.push_back({"<too large>\n"});
                return found;
            }
            found.push_back(input.lines());
            if (state == CRConsoleInput::kHoldsZero)
                found.back().insert(found.back().begin(), "<zero>\n");
            if (discard) {
                input.discard();
                break;
            }
            input.takeRequest();
        }
        // The text of one request before its empty line, the read and a partial block at either end
        // of it at most; the lines taken from the text count twice while it is being cut.
        check(input.heldBytes() <= 2 * limit + length + 2 * CRConsoleInput::kBlockSize);
    }
    return found;
}

// The requests of the text as the sender meant them, with its zero bytes where the framing sees them:
// an enciphered transmission (the text padded to whole blocks) loses the zero bytes at the end of
// each block.
requests_t expected(const std::string& text, bool secure) {
    std::string seen;
    if (!secure) {
        seen = text;
    } else {
        for (size_t at = 0; at < text.size(); at += 8) {
            std::string block = text.substr(at, 8);
            block.erase(block.find_last_not_of('\0') + 1);
            seen += block;
        }
    }
    requests_t found;
    std::vector<std::string> lines;
    bool zero = false;
    size_t at = 0;
    for (;;) {
        if (lines.empty())
            at = std::min(seen.find_first_not_of('\0', at), seen.size());
        const size_t end = seen.find('\n', at);
        if (end == std::string::npos)
            return found;
        std::string line = seen.substr(at, end - at);
        at = end + 1;
        if (!line.empty()) {
            zero = zero || line.find('\0') != std::string::npos;
            lines.push_back(line);
            continue;
        }
        if (zero)
            lines.insert(lines.begin(), "<zero>\n");
        found.push_back(lines);
        lines.clear();
        zero = false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const bool secure = (data[0] & 1) != 0;
    const bool keepZeros = (data[0] & 2) != 0;
    const size_t limit = 16 + (static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8) % 4096;
    const size_t count = std::min<size_t>(data[3], size - 4);
    std::vector<size_t> cuts;
    for (size_t i = 0; i < count; ++i)
        cuts.push_back(static_cast<size_t>(data[4 + i]) + 1);
    if (cuts.empty())
        cuts.push_back(1);
    std::string text(reinterpret_cast<const char*>(data) + 4 + count, size - 4 - count);

    if (!keepZeros)
        std::replace(text.begin(), text.end(), '\0', '\1');
    // One transmission, zero-padded to whole blocks as a client sends it.
    if (secure)
        text.resize(std::max<size_t>(8, (text.size() + 7) / 8 * 8), '\0');
    std::string stream = text;
    if (secure) {
        for (size_t at = 0; at < stream.size(); at += 8)
            cipher().encrypt(reinterpret_cast<unsigned char*>(&stream[at]), 8, hlx::CBlowfish::CBC);
    }

    const requests_t cut = run(stream, cuts, secure, limit, false);
    run(stream, cuts, secure, limit, true);
    check(cut == run(stream, {stream.size() + 1}, secure, limit, false));
    if (keepZeros) {
        // The limit only ends the list early.
        const bool ended = !cut.empty() && cut.back() == std::vector<std::string>{"<too large>\n"};
        const size_t taken = cut.size() - (ended ? 1 : 0);
        requests_t meant = expected(text, secure);
        check(ended ? meant.size() >= taken : meant.size() == taken);
        meant.resize(taken);
        check(requests_t(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(taken)) == meant);
    }
    return 0;
}
