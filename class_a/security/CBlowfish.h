#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hlx {

class CHexStore;

// The Blowfish block cipher (64-bit blocks, keys of 1 to 56 bytes) with CBC and CFB chaining.
// Every buffer operation starts a fresh chain from an all-zero initial vector and adds no
// padding, so lengths must be whole blocks; the buffer operations only read the key schedule.
class CBlowfish {
public:
    static constexpr uint32_t CBC = 1;
    static constexpr uint32_t CFB = 2;
    static constexpr uint64_t kMaxKeyLength = 56;
    // The key length of the key files the system creates.
    static constexpr uint32_t kKeyFileLength = 1024;

    CBlowfish();
    CBlowfish(const CBlowfish& other) = default;
    CBlowfish& operator=(const CBlowfish& other) = default;
    ~CBlowfish();

    // Keys longer than 56 bytes are cut to 56; an empty key throws and keeps the old schedule.
    void init(const unsigned char* key, uint64_t length);
    void init(const CHexStore& key);
    // Whether a key schedule has been set up; until then the tables are all zero.
    bool isKeyed() const { return m_keyed; }

    void encrypt(unsigned char* buffer, uint64_t length, uint32_t mode) const;
    void decrypt(unsigned char* buffer, uint64_t length, uint32_t mode) const;
    void encrypt(const unsigned char* input, unsigned char* output, uint64_t length, uint32_t mode) const;
    void decrypt(const unsigned char* input, unsigned char* output, uint64_t length, uint32_t mode) const;

    // The text up to its first NUL with a terminating NUL, zero-padded to whole blocks, in CBC.
    void encrypt_string(const std::string& text, CHexStore& store) const;
    // The deciphered bytes up to the first NUL.
    void decrypt_string(const CHexStore& store, std::string& text) const;

    // A new file of 1024 random bytes, mode 0600, unless the path exists already.
    void create_key_file(const std::string& directory, const std::string& fileName) const;
    // The same with key.size() random bytes, which are left in key.
    void create_key_file(const std::string& directory, const std::string& fileName,
                         std::vector<unsigned char>& key) const;
    // Keys the cipher from the first keyLength bytes of the file (only the first 56 take effect).
    void init_from_file(const std::string& directory, const std::string& fileName, uint32_t keyLength);

private:
    uint32_t _f(uint32_t x) const;
    void _encipher(uint32_t& left, uint32_t& right) const;
    void _decipher(uint32_t& left, uint32_t& right) const;
    void _run(const unsigned char* input, unsigned char* output, uint64_t length, uint32_t mode, bool encipher) const;

    uint32_t m_initialLeft = 0;
    uint32_t m_initialRight = 0;
    uint32_t m_p[18];
    uint32_t m_s[4][256];
    bool m_keyed = false;
};

} // namespace hlx
