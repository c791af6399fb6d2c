#pragma once

#include "security/CDigestBlocks.h"
#include "standard/CHexStore.h"

#include <cstdint>

namespace hlx {

// The MD5 digest of RFC 1321 over data fed in pieces. Taking the digest starts a fresh one.
class CMD5Digest {
public:
    CMD5Digest();

    void update(const unsigned char* data, uint32_t count);
    void update(const CHexStore& data);
    // 16 bytes, separator "-".
    CHexStore digest();

    static constexpr uint32_t digestLength() { return 16; }
    static constexpr uint32_t blockLength() { return CDigestBlocks::blockLength; }

private:
    void _reset();
    void _transform(const unsigned char* block);

    uint32_t m_state[4];
    CDigestBlocks m_blocks;
    unsigned char m_digest[16];
};

} // namespace hlx
