#pragma once

#include <cstdint>
#include <cstring>
#include <string.h>

namespace hlx {

// The block buffering and message length that MD5 and SHA-1 share: every whole 64-byte block goes
// to the digest's transform, the rest waits here for the next piece.
class CDigestBlocks {
public:
    static constexpr uint32_t blockLength = 64;

    CDigestBlocks() { reset(); }

    void reset() {
        m_bits = 0;
        explicit_bzero(m_buffer, sizeof m_buffer);
    }

    // The message length so far, in bits, modulo 2^64.
    uint64_t bitCount() const { return m_bits; }

    template <class Transform>
    void add(const unsigned char* data, uint64_t count, Transform transform) {
        uint64_t index = _index();
        m_bits += count << 3;
        const uint64_t room = blockLength - index;
        uint64_t i = 0;
        if (count >= room) {
            std::memcpy(m_buffer + index, data, room);
            transform(m_buffer);
            for (i = room; i + blockLength - 1 < count; i += blockLength)
                transform(data + i);
            index = 0;
        }
        if (count > i)
            std::memcpy(m_buffer + index, data + i, count - i);
    }

    // Pads the message and appends its length, which each digest writes in its own byte order.
    template <class Transform>
    void finish(const unsigned char (&length)[8], Transform transform) {
        static const unsigned char padding[blockLength] = {0x80};
        const uint64_t index = _index();
        add(padding, index < 56 ? 56 - index : 120 - index, transform);
        add(length, sizeof length, transform);
    }

private:
    uint64_t _index() const { return (m_bits >> 3) % blockLength; }

    unsigned char m_buffer[blockLength];
    uint64_t m_bits;
};

} // namespace hlx
