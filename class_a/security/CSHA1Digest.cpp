/*
 * Computes a 20-byte digest over the same block buffer as the MD5 class, but with five state words
 * and the high byte first. The updates drive _transform through the buffer, and digest closes the
 * data, writes out the state and resets. The work area is a member that _transform leaves filled,
 * so it is the reset that wipes it.
 */
#include "security/CSHA1Digest.h"

#include <bit>
#include <cstring>
#include <string.h>

namespace hlx {

namespace {
// High byte first: 0x01020304 is stored as 01 02 03 04.
void storeBig(unsigned char* out, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(word >> (24 - 8 * i));
}
} // namespace

CSHA1Digest::CSHA1Digest() {
    std::memset(m_digest, 0, sizeof m_digest);
    _reset();
}

void CSHA1Digest::_reset() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xEFCDAB89;
    m_state[2] = 0x98BADCFE;
    m_state[3] = 0x10325476;
    m_state[4] = 0xC3D2E1F0;
    m_blocks.reset();
    explicit_bzero(m_work, sizeof m_work);
}

// The block is copied into the work area, so the caller's data are never modified.
void CSHA1Digest::_transform(const unsigned char* block) {
    uint32_t* w = m_work;
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<uint32_t>(block[4 * i]) << 24 | static_cast<uint32_t>(block[4 * i + 1]) << 16 |
               static_cast<uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (unsigned i = 0; i < 80; ++i) {
        // The 80 schedule words share 16 slots. A new word mixes those of 3, 8, 14 and 16 steps
        // back and replaces the oldest: step 16 reads slots 13, 8, 2 and 0, then overwrites slot
        // 0.
        if (i >= 16)
            w[i % 16] = std::rotl(w[(i + 13) % 16] ^ w[(i + 8) % 16] ^ w[(i + 2) % 16] ^ w[i % 16], 1);
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // Computed before the words shift along, because it needs the old a and e.
        const uint32_t next = std::rotl(a, 5) + f + e + k + w[i % 16];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void CSHA1Digest::update(const unsigned char* data, uint32_t count) {
    m_blocks.add(data, count, [this](const unsigned char* block) { _transform(block); });
}

void CSHA1Digest::update(const CHexStore& data) {
    m_blocks.add(data.data(), data.length(), [this](const unsigned char* block) { _transform(block); });
}

CHexStore CSHA1Digest::digest() {
    unsigned char length[8];
    const uint64_t bits = m_blocks.bitCount();
    // The high half goes first, the reverse of MD5: 3 bytes of data put 24 in the last of the
    // eight bytes.
    storeBig(length, static_cast<uint32_t>(bits >> 32));
    storeBig(length + 4, static_cast<uint32_t>(bits));
    m_blocks.finish(length, [this](const unsigned char* block) { _transform(block); });
    for (int i = 0; i < 5; ++i)
        storeBig(m_digest + 4 * i, m_state[i]);
    CHexStore result(m_digest, sizeof m_digest, "-", 16);
    _reset();
    return result;
}

} // namespace hlx
