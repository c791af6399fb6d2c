// libcrypto's Blowfish calls are deprecated in OpenSSL 3; here they are only the reference.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "security/CBlowfish.h"
#include "standard/CException.h"
#include "standard/CHexStore.h"
#include "test_support/hlx_test.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <openssl/blowfish.h>
#include <random>
#include <string>
#include <vector>

using hlx::CBlowfish;
using hlx::CException;
using hlx::CHexStore;
using hlx::test::caught;

namespace {
using Bytes = std::vector<unsigned char>;

Bytes hex(const std::string& text) {
    const CHexStore s(text, "");
    return Bytes(s.begin(), s.end());
}

CBlowfish keyed(const Bytes& key) {
    CBlowfish cipher;
    cipher.init(key.data(), key.size());
    return cipher;
}
} // namespace

TEST(CBlowfish, PublishedVectors) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const std::vector<Vector> vectors = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        // Variable key lengths: a 3-byte key repeats across word boundaries.
        {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
        {"F0E1", "FEDCBA9876543210", "E91D21C1D961A6D6"},
        {"F0E1D2", "FEDCBA9876543210", "E9C2B70A1BC65CF3"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
        // Schneier's: "abcdefghijklmnopqrstuvwxyz" enciphering "BLOWFISH", and "Who is John Galt?".
        {"6162636465666768696A6B6C6D6E6F707172737475767778797A", "424C4F5746495348", "324ED0FEF413A203"},
        {"57686F206973204A6F686E2047616C743F", "FEDCBA9876543210", "CC91732B8022F684"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.key);
        const CBlowfish cipher = keyed(hex(v.key));
        Bytes block = hex(v.plain);
        cipher.encrypt(block.data(), block.size(), CBlowfish::CBC);
        EXPECT_EQ(CHexStore(block.data(), block.size(), "").string(), v.cipher);
        cipher.decrypt(block.data(), block.size(), CBlowfish::CBC);
        EXPECT_EQ(block, hex(v.plain));
    }
}

TEST(CBlowfish, AgreesWithLibcrypto) {
    std::mt19937 random(0xB10F);
    for (int round = 0; round < 200; ++round) {
        Bytes key(1 + round % 56);
        for (auto& b : key)
            b = static_cast<unsigned char>(random());
        Bytes plain(8 * (1 + random() % 20));
        for (auto& b : plain)
            b = static_cast<unsigned char>(random());
        SCOPED_TRACE(round);

        BF_KEY reference;
        BF_set_key(&reference, static_cast<int>(key.size()), key.data());
        const CBlowfish cipher = keyed(key);

        Bytes ecb(8), ours(plain.begin(), plain.begin() + 8);
        BF_ecb_encrypt(plain.data(), ecb.data(), &reference, BF_ENCRYPT);
        cipher.encrypt(ours.data(), 8, CBlowfish::CBC);
        EXPECT_EQ(ours, ecb);

        Bytes expected(plain.size()), iv(8, 0);
        BF_cbc_encrypt(plain.data(), expected.data(), static_cast<long>(plain.size()), &reference, iv.data(),
                       BF_ENCRYPT);
        Bytes out(plain.size());
        cipher.encrypt(plain.data(), out.data(), out.size(), CBlowfish::CBC);
        EXPECT_EQ(out, expected);
        Bytes back(plain.size());
        cipher.decrypt(out.data(), back.data(), back.size(), CBlowfish::CBC);
        EXPECT_EQ(back, plain);

        Bytes cfb(plain.size());
        iv.assign(8, 0);
        int num = 0;
        BF_cfb64_encrypt(plain.data(), cfb.data(), static_cast<long>(plain.size()), &reference, iv.data(), &num,
                         BF_ENCRYPT);
        Bytes inPlace = plain;
        cipher.encrypt(inPlace.data(), inPlace.size(), CBlowfish::CFB);
        EXPECT_EQ(inPlace, cfb);
        cipher.decrypt(inPlace.data(), inPlace.size(), CBlowfish::CFB);
        EXPECT_EQ(inPlace, plain);
    }
}

TEST(CBlowfish, KeysAndChains) {
    Bytes longKey(80);
    for (size_t i = 0; i < longKey.size(); ++i)
        longKey[i] = static_cast<unsigned char>(i * 3 + 1);
    const Bytes first56(longKey.begin(), longKey.begin() + 56);
    Bytes a(16, 0x42), b(16, 0x42);
    keyed(longKey).encrypt(a.data(), a.size(), CBlowfish::CBC);
    keyed(first56).encrypt(b.data(), b.size(), CBlowfish::CBC);
    EXPECT_EQ(a, b);

    // Every call starts a fresh chain.
    const CBlowfish cipher = keyed(hex("0123456789ABCDEF"));
    Bytes once(24, 7), twice(24, 7);
    cipher.encrypt(once.data(), once.size(), CBlowfish::CBC);
    cipher.encrypt(twice.data(), twice.size(), CBlowfish::CBC);
    EXPECT_EQ(once, twice);
    EXPECT_NE(Bytes(once.begin(), once.begin() + 8), Bytes(once.begin() + 8, once.begin() + 16));

    CBlowfish fromStore;
    EXPECT_FALSE(fromStore.isKeyed());
    fromStore.init(CHexStore("0123456789ABCDEF", ""));
    EXPECT_TRUE(fromStore.isKeyed());
    Bytes same(24, 7);
    fromStore.encrypt(same.data(), same.size(), CBlowfish::CBC);
    EXPECT_EQ(same, once);

    // A failed init keeps the schedule it had.
    CException e = caught([&] { fromStore.init(CHexStore()); });
    EXPECT_EQ(e.where(), "CBlowfish::init");
    EXPECT_EQ(e.module(), "security");
    EXPECT_EQ(e.object(), &fromStore);
    EXPECT_EQ(e.text(), "Cannot decipher blowfish buffer. (Invalid key length.)");
    CBlowfish unkeyed;
    caught([&] { unkeyed.init(nullptr, 0); });
    EXPECT_FALSE(unkeyed.isKeyed());
    same.assign(24, 7);
    fromStore.encrypt(same.data(), same.size(), CBlowfish::CBC);
    EXPECT_EQ(same, once);
}

TEST(CBlowfish, BufferFailuresTouchNothing) {
    const CBlowfish cipher = keyed(hex("0123456789ABCDEF"));
    Bytes data(16, 0x5A), out(16, 0);
    for (uint32_t mode : {0u, 1u, 2u, 3u}) {
        for (uint64_t length : {0u, 12u}) {
            SCOPED_TRACE(mode * 100 + length);
            CException e = caught([&] { cipher.encrypt(data.data(), length, mode); });
            EXPECT_EQ(e.where(), "CBlowfish::init");
            EXPECT_EQ(e.text(), "Cannot decipher blowfish buffer. (Invalid buffer length.)");
            e = caught([&] { cipher.decrypt(data.data(), length, mode); });
            EXPECT_EQ(e.text(), "Cannot decipher blowfish buffer. (Invalid buffer length.)");
            e = caught([&] { cipher.encrypt(data.data(), out.data(), length, mode); });
            EXPECT_EQ(e.text(), "Cannot decipher blowfish buffer. (Invalid buffer length.)");
            e = caught([&] { cipher.decrypt(data.data(), out.data(), length, mode); });
            EXPECT_EQ(e.text(), "Cannot decipher buffer. (Invalid buffer length.)");
        }
    }
    for (uint32_t mode : {0u, 3u}) {
        CException e = caught([&] { cipher.encrypt(data.data(), 16, mode); });
        EXPECT_EQ(e.where(), "CBlowfish::encrypt");
        EXPECT_EQ(e.text(), "Cannot encipher buffer. (Unknown cipher mode.)");
        e = caught([&] { cipher.encrypt(data.data(), out.data(), 16, mode); });
        EXPECT_EQ(e.text(), "Cannot encipher buffer. (Unknown cipher mode.)");
        e = caught([&] { cipher.decrypt(data.data(), 16, mode); });
        EXPECT_EQ(e.where(), "CBlowfish::decrypt");
        EXPECT_EQ(e.text(), "Cannot decipher buffer. (Unknown cipher mode.)");
        e = caught([&] { cipher.decrypt(data.data(), out.data(), 16, mode); });
        EXPECT_EQ(e.text(), "Cannot decipher buffer. (Unknown cipher mode.)");
    }
    EXPECT_EQ(data, Bytes(16, 0x5A));
    EXPECT_EQ(out, Bytes(16, 0));
}

TEST(CBlowfish, Strings) {
    const CBlowfish cipher = keyed(hex("F0E1D2C3B4A59687"));
    struct Case {
        std::string text;
        uint64_t size;
    };
    const std::vector<Case> cases = {
        {"", 8},
        {"1234567", 8},
        {"12345678", 16},
        {"123456789012345", 16},
        {"1234567890123456", 24},
        {std::string("ab\0cd", 5), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        CHexStore store(16, ":");
        store.push_back(0xEE);
        cipher.encrypt_string(c.text, store);
        EXPECT_EQ(store.length(), c.size);
        EXPECT_EQ(store.separator(), ":");

        Bytes expected(c.size, 0);
        std::copy(c.text.begin(), c.text.begin() + std::strlen(c.text.c_str()), expected.begin());
        cipher.encrypt(expected.data(), expected.size(), CBlowfish::CBC);
        EXPECT_EQ(Bytes(store.begin(), store.end()), expected);

        std::string back = "junk";
        cipher.decrypt_string(store, back);
        EXPECT_EQ(back, c.text.c_str());
    }

    std::string text = "junk";
    cipher.decrypt_string(CHexStore(), text);
    EXPECT_EQ(text, "");

    // Without a zero byte the whole deciphered buffer is the text.
    Bytes full(8, 'x');
    cipher.encrypt(full.data(), 8, CBlowfish::CBC);
    cipher.decrypt_string(CHexStore(full.data(), full.size()), text);
    EXPECT_EQ(text, "xxxxxxxx");

    CHexStore twelve;
    twelve.append(1, 12);
    CException e = caught([&] { cipher.decrypt_string(twelve, text); });
    EXPECT_EQ(e.where(), "CBlowfish::init");
    EXPECT_EQ(e.text(), "Cannot decipher blowfish buffer. (Invalid buffer length.)");
}
