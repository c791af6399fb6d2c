// libFuzzer target of the console's request framing: one stream of request bytes, clear or
// enciphered, is fed to the input cut into reads of fuzzed sizes. The requests must be the same as
// when the stream comes in one read, and what the input holds stays within its limit.
//
// Input: a flags byte (1: enciphered; 2: keep zero bytes of a clear stream, which end the text of a
// read, so only crashes and memory are checked), two bytes of the request limit, a count n and n
// bytes of read sizes (each byte plus one, used in turn), then the stream's text.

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
                found.push_back({"<too large>"});
                return found;
            }
            found.push_back(input.lines());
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

    const bool comparable = secure || !keepZeros;
    if (!secure && !keepZeros)
        std::replace(text.begin(), text.end(), '\0', '\1');
    std::string stream = text;
    if (secure) {
        // One transmission, zero-padded to whole blocks as a client sends it.
        stream.resize(std::max<size_t>(8, (text.size() + 7) / 8 * 8), '\0');
        for (size_t at = 0; at < stream.size(); at += 8)
            cipher().encrypt(reinterpret_cast<unsigned char*>(&stream[at]), 8, hlx::CBlowfish::CBC);
    }

    const requests_t cut = run(stream, cuts, secure, limit, false);
    run(stream, cuts, secure, limit, true);
    if (comparable)
        check(cut == run(stream, {stream.size() + 1}, secure, limit, false));
    return 0;
}
