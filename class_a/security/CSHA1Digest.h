#pragma once

#include "security/CDigestBlocks.h"
#include "standard/CHexStore.h"

#include <cstdint>

namespace hlx {

// The SHA-1 digest of FIPS 180-1 over data fed in pieces. Taking the digest wipes the state and
// starts a fresh one, as MD5 does, so one object can serve several digests.
class CSHA1Digest {
public:
    CSHA1Digest();

    void update(const unsigned char* data, uint32_t count);
    void update(const CHexStore& data);
    // 20 bytes, separator "-".
    CHexStore digest();

    static constexpr uint32_t digestLength() { return 20; }
    static constexpr uint32_t blockLength() { return CDigestBlocks::blockLength; }

private:
    void _reset();
    void _transform(const unsigned char* block);

    uint32_t m_state[5];
    CDigestBlocks m_blocks;
    unsigned char m_digest[20];
    uint32_t m_work[16];
};

} // namespace hlx
