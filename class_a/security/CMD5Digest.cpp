/*
 * Computes a 16-byte digest from data that arrive in pieces. Both update forms pass their bytes to
 * the block buffer, which calls back _transform with blocks; digest has the buffer add the length,
 * writes out the state and resets. The four state words carry the result from block to block, so
 * the order of the updates matters.
 */
#include "security/CMD5Digest.h"

#include <bit>
#include <cstring>
#include <string.h>

namespace hlx {

namespace {
constexpr uint32_t kSine[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};
// The row is the round and the column the step modulo 4: step 17 takes row 1, column 1, a rotation
// by 9.
constexpr unsigned kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Low byte first, whatever the byte order of the machine: 0x01020304 is stored as 04 03 02 01.
void storeLittle(unsigned char* out, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(word >> (8 * i));
}
} // namespace

CMD5Digest::CMD5Digest() {
    std::memset(m_digest, 0, sizeof m_digest);
    _reset();
}

void CMD5Digest::_reset() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xEFCDAB89;
    m_state[2] = 0x98BADCFE;
    m_state[3] = 0x10325476;
    m_blocks.reset();
}

void CMD5Digest::_transform(const unsigned char* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (unsigned i = 0; i < 64; ++i) {
        const unsigned round = i / 16;
        uint32_t f;
        unsigned g;
        if (round == 0) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (round == 1) {
            f = (b & d) | (c & ~d);
            // The factors 5, 3 and 7 are odd, so each round reads all 16 words once, in its own
            // order: step 16 reads word 1, step 17 word 6.
            g = (5 * i + 1) % 16;
        } else if (round == 2) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t next = b + std::rotl(a + f + kSine[i] + x[g], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the state it started from, wrapping at 32 bits; overwriting
    // would give another digest.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    // The words are a copy of the caller's data. A plain memset of an array about to go out of
    // scope could be optimised away.
    explicit_bzero(x, sizeof x);
}

void CMD5Digest::update(const unsigned char* data, uint32_t count) {
    m_blocks.add(data, count, [this](const unsigned char* block) { _transform(block); });
}

void CMD5Digest::update(const CHexStore& data) {
    m_blocks.add(data.data(), data.length(), [this](const unsigned char* block) { _transform(block); });
}

CHexStore CMD5Digest::digest() {
    unsigned char length[8];
    // The length is encoded before finish, which needs it for the closing block: 3 bytes of data
    // give 24 in the first byte and zeros in the other seven.
    const uint64_t bits = m_blocks.bitCount();
    storeLittle(length, static_cast<uint32_t>(bits));
    storeLittle(length + 4, static_cast<uint32_t>(bits >> 32));
    m_blocks.finish(length, [this](const unsigned char* block) { _transform(block); });
    for (int i = 0; i < 4; ++i)
        storeLittle(m_digest + 4 * i, m_state[i]);
    CHexStore result(m_digest, sizeof m_digest, "-", 16);
    _reset();
    return result;
}

} // namespace hlx
