#include "security/CBlowfish.h"

#include "platform/random_bytes.h"
#include "security/blowfish_tables.h"
#include "security/key_file_io.h"
#include "standard/CException.h"
#include "standard/CHexStore.h"
#include "standard/CStat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string.h>
#include <unistd.h>

namespace hlx {

namespace security_detail {
write_fn keyFileWrite = ::write;
} // namespace security_detail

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
    m_keyed = true;
}

void CBlowfish::init(const CHexStore& key) {
    init(key.data(), key.length());
}

// Inline: it runs sixteen times for every eight bytes that the console enciphers.
inline __attribute__((always_inline)) uint32_t CBlowfish::_f(uint32_t x) const {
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

namespace {
std::string keyFilePath(const std::string& directory, const std::string& fileName) {
    return directory + "/" + fileName;
}

// Every byte or an error: a partly written key file would fail every later start.
int writeAll(int fd, const unsigned char* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        const ssize_t n = security_detail::keyFileWrite(fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        written += static_cast<size_t>(n);
    }
    return fsync(fd) == 0 ? 0 : errno;
}
} // namespace

void CBlowfish::create_key_file(const std::string& directory, const std::string& fileName) const {
    std::vector<unsigned char> key(kKeyFileLength);
    create_key_file(directory, fileName, key);
    explicit_bzero(key.data(), key.size());
}

void CBlowfish::create_key_file(const std::string& directory, const std::string& fileName,
                                std::vector<unsigned char>& key) const {
    const std::string path = keyFilePath(directory, fileName);
    if (exists(path))
        return;
    int error = key.empty() ? EINVAL : platform::fillRandom(key.data(), key.size());
    if (error != 0)
        HLX_THROW_SYS("CBlowfish::create_key_file", HLX_MSG("Failed to create blowfish key file '%1'.").push(path),
                      error);
    // O_EXCL also refuses a symbolic link planted at the path.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        HLX_THROW_SYS("CBlowfish::create_key_file", HLX_MSG("Failed to create blowfish key file '%1'.").push(path),
                      errno);
    error = writeAll(fd, key.data(), key.size());
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        unlink(path.c_str());
        HLX_THROW_SYS("CBlowfish::create_key_file", HLX_MSG("Failed to write to blowfish key file '%1'.").push(path),
                      error);
    }
}

void CBlowfish::init_from_file(const std::string& directory, const std::string& fileName, uint32_t keyLength) {
    const std::string path = keyFilePath(directory, fileName);
    if (keyLength == 0)
        HLX_THROW("CBlowfish::init_from_file", HLX_MSG("Cannot initialize blowfish cipher from file '%1'.").push(path),
                  HLX_MSG("Key cannot be empty."));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        HLX_THROW_SYS("CBlowfish::init_from_file", HLX_MSG("Cannot open blowfish key file '%1'.").push(path), errno);

    // Only the first 56 bytes make the key, but the file must hold all keyLength of them.
    unsigned char key[kMaxKeyLength];
    unsigned char chunk[4096];
    uint64_t done = 0;
    bool failed = false;
    while (done < keyLength) {
        const uint64_t want = keyLength - done < sizeof chunk ? keyLength - done : sizeof chunk;
        const ssize_t n = read(fd, chunk, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed = true;
            break;
        }
        if (done < kMaxKeyLength)
            std::memcpy(key + done, chunk, std::min<uint64_t>(static_cast<uint64_t>(n), kMaxKeyLength - done));
        done += static_cast<uint64_t>(n);
    }
    close(fd);
    explicit_bzero(chunk, sizeof chunk);
    if (failed) {
        explicit_bzero(key, sizeof key);
        HLX_THROW("CBlowfish::init_from_file",
                  HLX_MSG("Cannot initialize blowfish cipher from key file '%1'.").push(path),
                  HLX_MSG("Key file is invalid."));
    }
    init(key, std::min<uint64_t>(keyLength, kMaxKeyLength));
    explicit_bzero(key, sizeof key);
}

} // namespace hlx
