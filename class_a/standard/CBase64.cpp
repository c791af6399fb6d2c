#include "standard/CBase64.h"

#include "standard/CException.h"

#include <cstdint>

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr unsigned char kPad = 64;
constexpr unsigned char kInvalid = 255;

constexpr struct CDecodeTable {
    unsigned char value[128];
    constexpr CDecodeTable() : value() {
        for (auto& v : value)
            v = kInvalid;
        for (unsigned char i = 0; i < 65; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
} kDecode;
} // namespace

std::string CBase64::encode(const hlx::CHexStore& bytes) {
    std::string text;
    const uint64_t n = bytes.length();
    if (n == 0)
        return text;
    text.reserve((n + 2) / 3 * 4);
    for (uint64_t at = 0; at < n; at += 3) {
        const uint64_t block = n - at < 3 ? n - at : 3;
        const unsigned b0 = bytes[at];
        const unsigned b1 = block > 1 ? bytes[at + 1] : 0;
        const unsigned b2 = block > 2 ? bytes[at + 2] : 0;
        text += kAlphabet[b0 >> 2];
        text += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        text += kAlphabet[block > 1 ? ((b1 & 15) << 2) | (b2 >> 6) : kPad];
        text += kAlphabet[block > 2 ? b2 & 63 : kPad];
    }
    return text;
}

hlx::CHexStore CBase64::decode(const std::string& text) {
    if (text.size() % 4 != 0)
        HLX_THROW_STATIC("CBase64::decode", HLX_MSG("Cannot decode input '%1' from base 64.").push(text),
                         HLX_MSG("Invalid length."));
    hlx::CHexStore result;
    for (size_t at = 0; at < text.size(); at += 4) {
        unsigned d[4];
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[at + i]);
            d[i] = c > 127 ? kInvalid : kDecode.value[c];
            if (d[i] == kInvalid)
                HLX_THROW_STATIC("CBase64::decode", HLX_MSG("Error decoding base 64."), HLX_MSG("Invalid data."));
        }
        result.push_back(static_cast<unsigned char>((d[0] << 2) | ((d[1] >> 4) & 3)));
        result.push_back(static_cast<unsigned char>((d[1] << 4) | ((d[2] >> 2) & 15)));
        result.push_back(static_cast<unsigned char>((d[2] << 6) | (d[3] & 63)));
        if (d[3] == kPad) {
            result.chop();
            if (d[2] == kPad)
                result.chop();
        }
    }
    return result;
}
