#include "security/CBlowfish.h"

#include "security/blowfish_tables.h"
#include "standard/CException.h"
#include "standard/CHexStore.h"

#include <cstring>
#include <new>
#include <string.h>

namespace hlx {

namespace {
uint32_t loadWord(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

void storeWord(unsigned char* bytes, uint32_t word) {
    bytes[0] = static_cast<unsigned char>(word >> 24);
    bytes[1] = static_cast<unsigned char>(word >> 16);
    bytes[2] = static_cast<unsigned char>(word >> 8);
    bytes[3] = static_cast<unsigned char>(word);
}

// Scratch areas that held plain text or key bytes are wiped before they are freed.
struct CWipedBytes {
    explicit CWipedBytes(uint64_t size) : data(new unsigned char[size]()), size(size) {}
    ~CWipedBytes() {
        explicit_bzero(data, size);
        delete[] data;
    }
    CWipedBytes(const CWipedBytes&) = delete;
    CWipedBytes& operator=(const CWipedBytes&) = delete;
    unsigned char* data;
    uint64_t size;
};
} // namespace

CBlowfish::CBlowfish() {
    std::memset(m_p, 0, sizeof m_p);
    std::memset(m_s, 0, sizeof m_s);
}

CBlowfish::~CBlowfish() {
    explicit_bzero(m_p, sizeof m_p);
    explicit_bzero(m_s, sizeof m_s);
}

void CBlowfish::init(const unsigned char* key, uint64_t length) {
    if (length == 0)
        HLX_THROW("CBlowfish::init", HLX_MSG("Cannot decipher blowfish buffer."), HLX_MSG("Invalid key length."));
    if (length > kMaxKeyLength)
        length = kMaxKeyLength;
    std::memcpy(m_p, blowfish::kInitialP, sizeof m_p);
    std::memcpy(m_s, blowfish::kInitialS, sizeof m_s);
    uint64_t next = 0;
    for (uint32_t& p : m_p) {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            word = word << 8 | key[next];
            next = next + 1 == length ? 0 : next + 1;
        }
        p ^= word;
    }
    uint32_t left = 0, right = 0;
    for (int i = 0; i < 18; i += 2) {
        _encipher(left, right);
        m_p[i] = left;
        m_p[i + 1] = right;
    }
    for (auto& box : m_s) {
        for (int i = 0; i < 256; i += 2) {
            _encipher(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

void CBlowfish::init(const CHexStore& key) {
    init(key.data(), key.length());
}

uint32_t CBlowfish::_f(uint32_t x) const {
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xFF]) ^ m_s[2][(x >> 8) & 0xFF]) + m_s[3][x & 0xFF];
}

void CBlowfish::_encipher(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= m_p[i];
        r ^= _f(l);
        r ^= m_p[i + 1];
        l ^= _f(r);
    }
    left = r ^ m_p[17];
    right = l ^ m_p[16];
}

void CBlowfish::_decipher(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 17; i > 1; i -= 2) {
        l ^= m_p[i];
        r ^= _f(l);
        r ^= m_p[i - 1];
        l ^= _f(r);
    }
    left = r ^ m_p[0];
    right = l ^ m_p[1];
}

// Input and output may be the same area: each input block is read before its output is written.
void CBlowfish::_run(const unsigned char* input, unsigned char* output, uint64_t length, uint32_t mode,
                     bool encipher) const {
    uint32_t chainLeft = m_initialLeft, chainRight = m_initialRight;
    for (uint64_t at = 0; at < length; at += 8) {
        const uint32_t inLeft = loadWord(input + at), inRight = loadWord(input + at + 4);
        uint32_t left, right;
        if (mode == CBC && encipher) {
            left = inLeft ^ chainLeft;
            right = inRight ^ chainRight;
            _encipher(left, right);
            chainLeft = left;
            chainRight = right;
        } else if (mode == CBC) {
            left = inLeft;
            right = inRight;
            _decipher(left, right);
            left ^= chainLeft;
            right ^= chainRight;
            chainLeft = inLeft;
            chainRight = inRight;
        } else {
            _encipher(chainLeft, chainRight);
            left = inLeft ^ chainLeft;
            right = inRight ^ chainRight;
            chainLeft = encipher ? left : inLeft;
            chainRight = encipher ? right : inRight;
        }
        storeWord(output + at, left);
        storeWord(output + at + 4, right);
    }
}

void CBlowfish::encrypt(unsigned char* buffer, uint64_t length, uint32_t mode) const {
    encrypt(buffer, buffer, length, mode);
}

void CBlowfish::decrypt(unsigned char* buffer, uint64_t length, uint32_t mode) const {
    if (length == 0 || length % 8 != 0)
        HLX_THROW("CBlowfish::init", HLX_MSG("Cannot decipher blowfish buffer."), HLX_MSG("Invalid buffer length."));
    if (mode != CBC && mode != CFB)
        HLX_THROW("CBlowfish::decrypt", HLX_MSG("Cannot decipher buffer."), HLX_MSG("Unknown cipher mode."));
    _run(buffer, buffer, length, mode, false);
}

// An unknown mode throws: handing back the plain text as if it were enciphered would leak it.
void CBlowfish::encrypt(const unsigned char* input, unsigned char* output, uint64_t length, uint32_t mode) const {
    if (length == 0 || length % 8 != 0)
        HLX_THROW("CBlowfish::init", HLX_MSG("Cannot decipher blowfish buffer."), HLX_MSG("Invalid buffer length."));
    if (mode != CBC && mode != CFB)
        HLX_THROW("CBlowfish::encrypt", HLX_MSG("Cannot encipher buffer."), HLX_MSG("Unknown cipher mode."));
    _run(input, output, length, mode, true);
}

void CBlowfish::decrypt(const unsigned char* input, unsigned char* output, uint64_t length, uint32_t mode) const {
    if (length == 0 || length % 8 != 0)
        HLX_THROW("CBlowfish::init", HLX_MSG("Cannot decipher buffer."), HLX_MSG("Invalid buffer length."));
    if (mode != CBC && mode != CFB)
        HLX_THROW("CBlowfish::decrypt", HLX_MSG("Cannot decipher buffer."), HLX_MSG("Unknown cipher mode."));
    _run(input, output, length, mode, false);
}

void CBlowfish::encrypt_string(const std::string& text, CHexStore& store) const {
    const uint64_t length = std::strlen(text.c_str());
    const uint64_t size = (length + 1 + 7) / 8 * 8;
    try {
        CWipedBytes scratch(size);
        std::memcpy(scratch.data, text.data(), length);
        encrypt(scratch.data, size, CBC);
        store.clear();
        store.append(scratch.data, size);
    } catch (const std::bad_alloc&) {
        HLX_THROW("CBlowfish::encrypt_string", HLX_MSG("Cannot encrypt string."),
                  HLX_MSG("Not enough memory for this operation."));
    }
}

void CBlowfish::decrypt_string(const CHexStore& store, std::string& text) const {
    if (store.empty()) {
        text.clear();
        return;
    }
    try {
        CWipedBytes scratch(store.length());
        std::memcpy(scratch.data, store.data(), store.length());
        decrypt(scratch.data, scratch.size, CBC);
        const void* end = std::memchr(scratch.data, 0, scratch.size);
        const uint64_t n = end != nullptr ? static_cast<const unsigned char*>(end) - scratch.data : scratch.size;
        text.assign(reinterpret_cast<const char*>(scratch.data), n);
    } catch (const std::bad_alloc&) {
        HLX_THROW("CBlowfish::decrypt_string", HLX_MSG("Cannot decrypt string."),
                  HLX_MSG("Not enough memory for this operation."));
    }
}

} // namespace hlx
