#include "security/CSHA1Digest.h"

#include <cstring>
#include <string.h>

namespace hlx {

namespace {
uint32_t rotl(uint32_t x, unsigned n) {
    return x << n | x >> (32 - n);
}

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
    m_count[0] = m_count[1] = 0;
    explicit_bzero(m_buffer, sizeof m_buffer);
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
        if (i >= 16)
            w[i % 16] = rotl(w[(i + 13) % 16] ^ w[(i + 8) % 16] ^ w[(i + 2) % 16] ^ w[i % 16], 1);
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
        const uint32_t next = rotl(a, 5) + f + e + k + w[i % 16];
        e = d;
        d = c;
        c = rotl(b, 30);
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
    uint32_t index = (m_count[0] >> 3) & 0x3F;
    const uint32_t bits = count << 3;
    m_count[0] += bits;
    if (m_count[0] < bits)
        ++m_count[1];
    m_count[1] += count >> 29;

    const uint32_t room = 64 - index;
    uint32_t i = 0;
    if (count >= room) {
        std::memcpy(m_buffer + index, data, room);
        _transform(m_buffer);
        for (i = room; i + 63 < count; i += 64)
            _transform(data + i);
        index = 0;
    }
    if (count > i)
        std::memcpy(m_buffer + index, data + i, count - i);
}

void CSHA1Digest::update(const CHexStore& data) {
    const unsigned char* bytes = data.data();
    for (uint64_t left = data.length(); left > 0;) {
        const uint32_t piece = left > 0x80000000u ? 0x80000000u : static_cast<uint32_t>(left);
        update(bytes, piece);
        bytes += piece;
        left -= piece;
    }
}

CHexStore CSHA1Digest::digest() {
    unsigned char length[8];
    storeBig(length, m_count[1]);
    storeBig(length + 4, m_count[0]);
    const uint32_t index = (m_count[0] >> 3) & 0x3F;
    static const unsigned char padding[64] = {0x80};
    update(padding, index < 56 ? 56 - index : 120 - index);
    update(length, 8);
    for (int i = 0; i < 5; ++i)
        storeBig(m_digest + 4 * i, m_state[i]);
    CHexStore result(m_digest, sizeof m_digest, "-", 16);
    _reset();
    return result;
}

} // namespace hlx
