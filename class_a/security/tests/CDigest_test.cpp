/*
 * Checks the MD5 and SHA-1 digest classes against fixed expected results and against OpenSSL's EVP
 * functions on the same bytes. Template helpers run either class over a string, in one call or one
 * byte per call, so that buffering between calls is covered too. Results compare as text: plain
 * hex constants are first brought into the upper-case, dash-separated form that the digests print.
 * Further tests cover uneven pieces, reuse of an object after digest() and the properties of the
 * returned store.
 */
#include "security/CMD5Digest.h"
#include "security/CSHA1Digest.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <random>
#include <string>
#include <vector>

using hlx::CHexStore;
using hlx::CMD5Digest;
using hlx::CSHA1Digest;

namespace {
const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Upper-case pairs joined by "-", as the digests print.
std::string dashed(std::string hex) {
    // Needs an even number of hex digits, since each pass reads two: "d41d" becomes "D4-1D" and ""
    // stays "".
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        if (i > 0)
            out += '-';
        // toupper is undefined for negative values, hence the detour through unsigned char.
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i])));
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i + 1])));
    }
    return out;
}

std::string reference(const EVP_MD* md, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // ASSERT_EQ can't be used in a function that returns a value. If the call fails, the check is
    // recorded and the function carries on.
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out, &n, md, nullptr), 1);
    return CHexStore(out, n).string();
}

template <class D>
std::string whole(const std::string& data) {
    D d;
    d.update(bytes(data), static_cast<uint32_t>(data.size()));
    return d.digest().string();
}

template <class D>
std::string byteByByte(const std::string& data) {
    D d;
    // Empty data makes no update call at all, so this covers digest() on an untouched object,
    // while whole() passes a zero length.
    for (char c : data)
        d.update(reinterpret_cast<const unsigned char*>(&c), 1);
    return d.digest().string();
}

struct Vector {
    std::string data;
    const char* md5;
    const char* sha1;
};

// Lengths 55 to 65 straddle the 64-byte block. Padding takes at least one byte plus an 8-byte
// length: 55 + 1 + 8 = 64 still fits one block, while 56 needs a second.
std::vector<Vector> vectors() {
    return {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f",
         "761c457bf73b14d27e9e9265c46f4b4dda11f940"},
        {std::string("1234567890123456789012345678901234567890") + "1234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65", "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218", "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5", "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367", "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435", "11655326c708d70319be2610e8a57d9a5b959d3b"},
    };
}
} // namespace

TEST(CDigest, PublishedVectorsWholeAndByteByByte) {
    for (const auto& v : vectors()) {
        SCOPED_TRACE(v.data.size());
        EXPECT_EQ(whole<CMD5Digest>(v.data), dashed(v.md5));
        EXPECT_EQ(byteByByte<CMD5Digest>(v.data), dashed(v.md5));
        EXPECT_EQ(whole<CSHA1Digest>(v.data), dashed(v.sha1));
        EXPECT_EQ(byteByByte<CSHA1Digest>(v.data), dashed(v.sha1));
        // Also proves that reference() yields the dashed form, which the uneven-pieces test relies
        // on.
        EXPECT_EQ(reference(EVP_md5(), v.data), dashed(v.md5));
        EXPECT_EQ(reference(EVP_sha1(), v.data), dashed(v.sha1));
    }
}

TEST(CDigest, MillionTimesA) {
    // 1000000 / 64 is exactly 15625 blocks, so the padding falls into a block of its own.
    const std::string data(1000000, 'a');
    EXPECT_EQ(whole<CMD5Digest>(data), dashed("7707d6ae4e027c70eea2a935c2296f21"));
    EXPECT_EQ(whole<CSHA1Digest>(data), dashed("34aa973cd4c4daa4f61eeb2bdbad27316534016f"));
}

TEST(CDigest, AgreesWithLibcryptoInUnevenPieces) {
    // The fixed seed repeats the same data and piece sizes on every run, so a failure can be
    // reproduced.
    std::mt19937 random(1321);
    // Tries every length from 0 to 140, then 157, 174 and so on up to 293.
    for (size_t length = 0; length <= 300; length += (length < 140 ? 1 : 17)) {
        std::string data(length, '\0');
        for (char& c : data)
            c = static_cast<char>(random());
        CMD5Digest md5;
        CSHA1Digest sha1;
        for (size_t at = 0; at < length;) {
            // Pieces run from 0 to 69 bytes: some are empty and leave the position where it is,
            // others are longer than a block.
            const size_t piece = std::min<size_t>(length - at, random() % 70);
            CHexStore chunk(bytes(data) + at, piece);
            md5.update(chunk);
            sha1.update(chunk);
            at += piece;
        }
        EXPECT_EQ(md5.digest().string(), reference(EVP_md5(), data)) << length;
        EXPECT_EQ(sha1.digest().string(), reference(EVP_sha1(), data)) << length;
    }
}

TEST(CDigest, ObjectsCanBeReused) {
    CMD5Digest md5;
    CSHA1Digest sha1;
    md5.update(bytes("garbage"), 7);
    sha1.update(bytes("garbage"), 7);
    // The result is dropped on purpose: digest() must also reset the object, or "garbage" would be
    // hashed in front of "abc" below.
    md5.digest();
    sha1.digest();
    for (int round = 0; round < 2; ++round) {
        md5.update(bytes("abc"), 3);
        sha1.update(bytes("abc"), 3);
        // An empty store must leave the running state alone.
        md5.update(CHexStore());
        sha1.update(CHexStore());
        EXPECT_EQ(md5.digest().string(), dashed("900150983cd24fb0d6963f7d28e17f72"));
        EXPECT_EQ(sha1.digest().string(), dashed("a9993e364706816aba3e25717850c26c9cd0d89d"));
    }
}

TEST(CDigest, ResultStores) {
    CMD5Digest md5;
    const CHexStore m = md5.digest();
    EXPECT_EQ(m.length(), CMD5Digest::digestLength());
    EXPECT_EQ(m.capacity(), 64u);
    EXPECT_EQ(m.separator(), "-");
    // Two digits for each of 16 bytes and 15 separators make 47 characters.
    EXPECT_EQ(m.string().size(), 16u * 3 - 1);
    CSHA1Digest sha1;
    EXPECT_EQ(sha1.digest().length(), CSHA1Digest::digestLength());
    EXPECT_EQ(CMD5Digest::blockLength(), 64u);
    EXPECT_EQ(CSHA1Digest::blockLength(), 64u);
}
