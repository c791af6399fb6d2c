/*
 * Checks digests, base 64, the two Blowfish function pairs and address mapping. Fixed byte strings
 * pin the results, and a separate CBlowfish with the same key opens and builds blocks, so that
 * ENCRYPT and DECRYPT are not tested against each other alone. ENCRYPT joins its arguments and
 * puts a length byte in front, whereas SENCRYPT works on text and needs no such byte to find its
 * end. The four cipher functions refuse to run until initCipher() has set a key.
 */
#include "ExpEvalTestSupport.h"
#include "security/CBlowfish.h"
#include "standard/CHexStore.h"

#include <gtest/gtest.h>

using namespace exptest;
using hlx::CBlowfish;
using hlx::CHexStore;

namespace {

// Sixteen bytes, given to both the evaluator and the peer; the fixed cipher texts below hold for
// this key only.
const char* const kKey = "00-01-02-03-04-05-06-07-08-09-0A-0B-0C-0D-0E-0F";

// Takes hex pairs joined by dashes; an empty text gives an empty byte sequence, not an unknown
// value.
CVariant bytes(const std::string& hex) {
    return CVariant(CHexStore(hex));
}

// The bytes of the text.
CVariant raw(const std::string& data) {
    // The length is passed along, so zero bytes inside the data are kept instead of ending it.
    return CVariant(CHexStore(reinterpret_cast<const unsigned char*>(data.data()), data.size(), "-"));
}

// An evaluator whose cipher has its key from construction on.
class CKeyedEval : public CExpEval {
public:
    CKeyedEval() : CExpEval(nullptr) { initCipher(CHexStore(kKey)); }
};

// The one value of a call, which must succeed.
CVariant only(CExpEval& evaluator, const std::string& function, const std::vector<CVariant>& arguments) {
    // callback() expects the last argument first, hence the reverse walk.
    CMultiVariant list;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        list.push_back(*it);
    CMultiVariant result;
    CExpEval::callback(&evaluator, result, function, list);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(result.size(), 1u) << function;
    return result.back();
}

} // namespace

// These functions give one result per argument, in the order written, so MD5 of "a" comes before
// MD5 of "b". Bytes are digested by content: 61:62:63 gives the same digest as "abc", whatever the
// separator. Decoding goes on after padding, so YQ==YWJj gives "a" followed by "abc", and a length
// that is no multiple of four is refused before the characters matter.
TEST(Crypto, DigestsAndBase64) {
    CExpEval evaluator(nullptr);
    const struct {
        const char* function;
        std::vector<CVariant> arguments;
        std::string outcome;
    } cases[] = {
        {"MD5", {str("abc")}, "bytes:90-01-50-98-3C-D2-4F-B0-D6-96-3F-7D-28-E1-7F-72"},
        {"MD5", {str("")}, "bytes:D4-1D-8C-D9-8F-00-B2-04-E9-80-09-98-EC-F8-42-7E"},
        {"MD5",
         {str("a"), str("b")},
         "bytes:0C-C1-75-B9-C0-F1-B6-A8-31-C3-99-E2-69-77-26-61 bytes:92-EB-5F-FE-E6-AE-2F-EC-3A-D7-1C-77-75-31-57-8F"},
        {"MD5", {CVariant(CHexStore("61:62:63", ":"))}, "bytes:90-01-50-98-3C-D2-4F-B0-D6-96-3F-7D-28-E1-7F-72"},
        {"MD5", {CVariant()}, "! Cannot convert from type 'unknown' to 'byte sequence'. (Invalid conversion.)"},
        {"SHA1", {str("abc")}, "bytes:A9-99-3E-36-47-06-81-6A-BA-3E-25-71-78-50-C2-6C-9C-D0-D8-9D"},
        {"SHA1", {str("")}, "bytes:DA-39-A3-EE-5E-6B-4B-0D-32-55-BF-EF-95-60-18-90-AF-D8-07-09"},
        {"BASE64.ENCODE", {str("abc"), bytes("")}, "str:YWJj str:"},
        {"BASE64.ENCODE", {bytes("FB-FF")}, "str:+/8="},
        {"BASE64.DECODE", {str("YWJj"), str("")}, "bytes:61-62-63 bytes:"},
        {"BASE64.DECODE", {str("YQ==YWJj")}, "bytes:61-61-62-63"},
        {"BASE64.DECODE", {str("YWI=")}, "bytes:61-62"},
        {"BASE64.DECODE", {str("abc")}, "! Cannot decode input 'abc' from base 64. (Invalid length.)"},
        {"BASE64.DECODE", {str("YW*j")}, "! Error decoding base 64. (Invalid data.)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(called(evaluator, c.function, c.arguments), c.outcome) << c.function;
    for (const char* function : {"MD5", "SHA1", "BASE64.ENCODE", "BASE64.DECODE", "IP.MAP", "IP.UNMAP"})
        EXPECT_EQ(called(evaluator, function, {}), failed(function, "Not enough arguments.")) << function;

    EXPECT_EQ(outcome(evaluator, "$BASE64.DECODE($BASE64.ENCODE(abc))"), "bytes:61-62-63");
    // A failure keeps what earlier arguments gave.
    CMultiVariant result;
    // The list runs from last to first, so "YWJj" is decoded before "*" throws, and its bytes
    // remain in the result.
    CMultiVariant arguments;
    arguments.push_back(str("*"));
    arguments.push_back(str("YWJj"));
    EXPECT_THROW(CExpEval::callback(&evaluator, result, "BASE64.DECODE", arguments), hlx::CException);
    EXPECT_EQ(describe(result), "bytes:61-62-63");
}

TEST(Crypto, EncryptBlocks) {
    CKeyedEval evaluator;
    CBlowfish peer;
    peer.init(CHexStore(kKey));
    // The block a peer with the same key computes: enciphered in CBC from a zero vector.
    EXPECT_EQ(called(evaluator, "ENCRYPT", {str("abc")}), "bytes:6F-F4-BD-B8-EA-82-88-B4");
    // Fifteen bytes and the length byte fill 16 exactly, yet the result has 24.
    EXPECT_EQ(called(evaluator, "ENCRYPT", {str("0123456789abcde")}),
              "bytes:4D-A3-0B-12-FD-91-59-F6-1E-07-3B-09-36-9A-9D-3A-9A-08-EA-A9-4A-88-5B-22");

    // A block is one length byte, the data, and zeros up to a multiple of eight. Seven bytes fit
    // in 8 together with the length byte. From there on, an exact fit gets eight more zeros: 15
    // gives 24 and 255 gives 264, while 14 gives 16.
    const struct {
        size_t length;
        uint64_t block;
    } sizes[] = {{0, 8}, {7, 8}, {8, 16}, {14, 16}, {15, 24}, {16, 24}, {255, 264}, {300, 304}};
    for (const auto& s : sizes) {
        std::string data(s.length, '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>('a' + i % 26);
        // A copy that can be changed, because the peer deciphers it in place.
        CHexStore block = only(evaluator, "ENCRYPT", {raw(data)}).hexstore();
        // Stops on a wrong size, since the checks below read s.length bytes after the first.
        ASSERT_EQ(block.length(), s.block) << s.length;
        EXPECT_EQ(block.separator(), "-");
        peer.decrypt(block.data(), block.length(), CBlowfish::CBC);
        // One byte holds the length, so 300 is stored as 44 although all 300 bytes follow it.
        EXPECT_EQ(block[0], s.length % 256) << s.length;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()) + 1, s.length), data);
        for (uint64_t i = 1 + s.length; i < block.length(); ++i)
            EXPECT_EQ(block[i], 0) << s.length;
    }
    // The arguments are joined before the block is built.
    EXPECT_EQ(called(evaluator, "ENCRYPT", {str("a"), bytes("62-63")}), called(evaluator, "ENCRYPT", {str("abc")}));
    EXPECT_EQ(called(evaluator, "ENCRYPT", {}), failed("ENCRYPT", "Not enough arguments."));
}

TEST(Crypto, DecryptRoundTrips) {
    CKeyedEval evaluator;
    // Covers lengths on both sides of 255, where the length byte wraps around. The pattern i * 7
    // runs through all 256 byte values, zero included, so data that looks like padding has to
    // survive too.
    for (size_t length = 0; length <= 300; ++length) {
        std::string data(length, '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 7);
        const CVariant sealed = only(evaluator, "ENCRYPT", {raw(data)});
        // At length 256 the stored count is 0 and nothing comes back; at 300 the first 44 bytes
        // do.
        const CVariant opened = only(evaluator, "DECRYPT", {sealed});
        // Past 255 bytes the length byte keeps the count modulo 256.
        EXPECT_EQ(opened.hexstore(), raw(data.substr(0, length % 256)).hexstore()) << length;
    }

    CBlowfish peer;
    peer.init(CHexStore(kKey));
    // C8 announces 200 bytes where seven follow. The peer enciphers it so that it passes
    // decryption and fails only on the count.
    CHexStore overlong("C8-00-00-00-00-00-00-00");
    peer.encrypt(overlong.data(), overlong.length(), CBlowfish::CBC);
    const CVariant sealed = only(evaluator, "ENCRYPT", {str("abc")});
    // Each argument is opened on its own, starting from a fresh vector, so the same sequence twice
    // gives the same text twice.
    EXPECT_EQ(called(evaluator, "DECRYPT", {sealed, sealed}), "bytes:61-62-63 bytes:61-62-63");
    EXPECT_EQ(called(evaluator, "DECRYPT", {CVariant(overlong)}),
              failed("DECRYPT", "Argument '" + overlong.string() + "' announces more bytes than it holds."));
    // 7, 12 and 0 bytes are refused. The rule is a multiple of eight above zero, wider than the
    // message's wording: the loop above opens sequences of up to 304 bytes.
    for (const char* hex : {"01-02-03-04-05-06-07", "01-02-03-04-05-06-07-08-09-0A-0B-0C", ""})
        EXPECT_EQ(called(evaluator, "DECRYPT", {bytes(hex)}),
                  failed("DECRYPT", std::string("Argument '") + hex + "' must be exactly eight (8) bytes long."));
    EXPECT_EQ(called(evaluator, "DECRYPT", {}), failed("DECRYPT", "Not enough arguments."));
    // The integer 1 joins the text as eight bytes, highest first, which makes eleven bytes after
    // "abc".
    EXPECT_EQ(outcome(evaluator, "$DECRYPT($ENCRYPT(abc, 1))"), "bytes:61-62-63-00-00-00-00-00-00-00-01");
}

TEST(Crypto, StringCipher) {
    CKeyedEval evaluator;
    // The size is the text plus one byte, rounded up to a multiple of eight: 7 gives 8 and 8 gives
    // 16. Unlike ENCRYPT, an exact fit adds nothing, so 15 gives 16.
    const struct {
        std::string text;
        uint64_t block;
    } sizes[] = {{"", 8}, {"1234567", 8}, {"12345678", 16}, {std::string(15, 'x'), 16}, {std::string(16, 'x'), 24}};
    for (const auto& s : sizes) {
        const CVariant sealed = only(evaluator, "SENCRYPT", {str(s.text)});
        EXPECT_EQ(sealed.hexstore().length(), s.block) << s.text;
        EXPECT_EQ(describe(only(evaluator, "SDECRYPT", {sealed})), "str:" + s.text);
    }
    // The text is taken as it is, and the string it comes back as is stripped.
    const CVariant padded = only(evaluator, "SENCRYPT", {str(" 'a b' ")});
    EXPECT_EQ(describe(only(evaluator, "SDECRYPT", {padded})), "str:a b");
    // An empty sequence opens as an empty string here, where DECRYPT refuses it.
    EXPECT_EQ(called(evaluator, "SDECRYPT", {bytes("")}), "str:");
    EXPECT_EQ(called(evaluator, "SDECRYPT", {bytes("01-02-03-04-05-06-07-08-09-0A-0B-0C")}),
              "! Cannot decipher blowfish buffer. (Invalid buffer length.)");
    // SENCRYPT does not join its arguments as ENCRYPT does; joined, this would read "secretother".
    EXPECT_EQ(outcome(evaluator, "$SDECRYPT($SENCRYPT(secret, other))"), "str:other");
    EXPECT_EQ(called(evaluator, "SENCRYPT", {}), failed("SENCRYPT", "Not enough arguments."));
    EXPECT_EQ(called(evaluator, "SDECRYPT", {}), failed("SDECRYPT", "Not enough arguments."));
}

TEST(Crypto, CipherWithoutKeyRefuses) {
    CExpEval evaluator(nullptr);
    // The argument has a valid length of eight bytes, so the absent key is the reason for the
    // refusal.
    for (const char* function : {"ENCRYPT", "DECRYPT", "SENCRYPT", "SDECRYPT"})
        EXPECT_EQ(called(evaluator, function, {bytes("01-02-03-04-05-06-07-08")}),
                  failed(function, "The cipher has no key."))
            << function;
    // A key can be set later on the same evaluator, and the result equals that of one keyed at
    // construction.
    evaluator.initCipher(CHexStore(kKey));
    EXPECT_EQ(called(evaluator, "ENCRYPT", {str("abc")}), "bytes:6F-F4-BD-B8-EA-82-88-B4");
}

// Mapping leaves an address that is already IPv6 alone, and unmapping does so with IPv4. Only an
// address of the form ::ffff:a.b.c.d can be unmapped; 2001:db8::1 is refused.
TEST(Crypto, AddressMapping) {
    CExpEval evaluator(nullptr);
    const struct {
        const char* function;
        CVariant argument;
        std::string outcome;
        CVariantSubType::value_t subtype;
    } cases[] = {
        {"IP.MAP", CVariant(CVariantType::kUnknown, "10.0.0.1"), "ip:::ffff:10.0.0.1", CVariantSubType::kIPv6},
        {"IP.MAP", str("10.0.0.1"), "ip:::ffff:10.0.0.1", CVariantSubType::kIPv6},
        {"IP.MAP", CVariant(CVariantType::kUnknown, "2001:db8::1"), "ip:2001:db8::1", CVariantSubType::kIPv6},
        {"IP.UNMAP", CVariant(CVariantType::kUnknown, "::ffff:10.0.0.1"), "ip:10.0.0.1", CVariantSubType::kIPv4},
        {"IP.UNMAP", CVariant(CVariantType::kUnknown, "10.0.0.1"), "ip:10.0.0.1", CVariantSubType::kIPv4},
    };
    for (const auto& c : cases) {
        const CVariant value = only(evaluator, c.function, {c.argument});
        EXPECT_EQ(describe(value), c.outcome) << c.function << " " << c.argument.string();
        // Checked apart from the text, which does not show the subtype.
        EXPECT_EQ(value.subtype(), CVariantSubType(c.subtype)) << c.function << " " << c.argument.string();
    }
    EXPECT_EQ(called(evaluator, "IP.MAP", {str("10.0.0.1"), str("10.0.0.2")}), "ip:::ffff:10.0.0.1 ip:::ffff:10.0.0.2");
    EXPECT_EQ(called(evaluator, "IP.UNMAP", {str("2001:db8::1")}),
              "! Cannot map address 2001:db8::1 to ipv4. (Address is not a v6-mapped-v4 address.)");
    EXPECT_EQ(called(evaluator, "IP.MAP", {CVariant(true)}),
              "! Cannot convert from type 'boolean' to 'ip address'. (Invalid conversion.)");
    EXPECT_EQ(outcome(evaluator, "$IP.UNMAP($IP.MAP(10.0.0.1))"), "ip:10.0.0.1");
}
