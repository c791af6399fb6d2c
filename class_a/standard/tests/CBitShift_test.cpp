#include "standard/CBitShift.h"
#include "standard/CByteOrderConversion.h"
#include "standard/CException.h"
#include "test_support/hlx_test.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using hlx::CByteOrderConversion;
using hlx::CException;
using hlx::test::caught;

namespace {
using Bytes = std::vector<unsigned char>;

struct ShiftCase {
    Bytes input;
    int64_t bits;
    Bytes left;
    Bytes right;
};

// The bitwise definition the shifts must agree with: bit i counts from the top of byte 0.
Bytes referenceShift(const Bytes& in, int64_t bits, bool toLeft) {
    const int64_t n = static_cast<int64_t>(in.size()) * 8;
    Bytes out(in.size(), 0);
    for (int64_t i = 0; i < n; ++i) {
        const int64_t from = toLeft ? i + bits : i - bits;
        if (from < 0 || from >= n)
            continue;
        if (in[from / 8] & (0x80 >> (from % 8)))
            out[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
    }
    return out;
}
} // namespace

TEST(CBitShift, Table) {
    const std::vector<ShiftCase> cases = {
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 4, {0xFF, 0xFF, 0xFF, 0xF0}, {0x0F, 0xFF, 0xFF, 0xFF}},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 8, {0xFF, 0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0xFF, 0xFF}},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 12, {0xFF, 0xFF, 0xF0, 0x00}, {0x00, 0x0F, 0xFF, 0xFF}},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 20, {0xFF, 0xF0, 0x00, 0x00}, {0x00, 0x00, 0x0F, 0xFF}},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 31, {0x80, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x01}},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 32, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 33, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0x80, 0x01}, 1, {0x00, 0x02}, {0x40, 0x00}},
        {{0x12, 0x34, 0x56}, 9, {0x68, 0xAC, 0x00}, {0x00, 0x09, 0x1A}},
        {{0xAB}, std::numeric_limits<int64_t>::max(), {0x00}, {0x00}},
    };
    for (const auto& c : cases) {
        Bytes l = c.input;
        CBitShift::left(l.data(), l.size(), c.bits);
        EXPECT_EQ(l, c.left) << "left by " << c.bits;
        Bytes r = c.input;
        CBitShift::right(r.data(), r.size(), c.bits);
        EXPECT_EQ(r, c.right) << "right by " << c.bits;
    }
}

TEST(CBitShift, AgreesWithBitwiseDefinition) {
    const Bytes input = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x80, 0x7F};
    for (int64_t bits = 0; bits <= 60; ++bits) {
        for (bool toLeft : {true, false}) {
            Bytes b = input;
            (toLeft ? CBitShift::left : CBitShift::right)(b.data(), b.size(), bits);
            EXPECT_EQ(b, referenceShift(input, bits, toLeft)) << (toLeft ? "left " : "right ") << bits;
        }
    }
}

TEST(CBitShift, EmptyBufferAndNegativeCount) {
    CBitShift::left(nullptr, 0, 5);
    CBitShift::right(nullptr, 0, 5);

    Bytes b = {0x80, 0x01};
    CException e = caught([&] { CBitShift::left(b.data(), b.size(), -1); });
    EXPECT_EQ(e.className(), "static");
    EXPECT_EQ(e.where(), "CBitShift::left");
    EXPECT_EQ(e.file(), "class_a/standard/CBitShift.cpp");
    EXPECT_EQ(e.module(), "standard");
    EXPECT_EQ(e.text(), "Cannot left shift by -1 bits. (Negative shift is not supported.)");
    e = caught([&] { CBitShift::right(b.data(), b.size(), -1); });
    EXPECT_EQ(e.where(), "CBitShift::right");
    EXPECT_EQ(e.text(), "Cannot right shift by -1 bits. (Negative shift is not supported.)");
    EXPECT_EQ(b, (Bytes{0x80, 0x01}));
}

TEST(CByteOrderConversion, AllWidths) {
    ASSERT_FALSE(CByteOrderConversion::isBigEndian());

    EXPECT_EQ(CByteOrderConversion::hton8(uint8_t{0xAB}), 0xAB);
    EXPECT_EQ(CByteOrderConversion::ntoh8(int8_t{-5}), -5);
    EXPECT_EQ(CByteOrderConversion::hton8('x'), 'x');

    auto bytesOf = [](const auto& value) {
        Bytes b(sizeof value);
        std::memcpy(b.data(), &value, sizeof value);
        return b;
    };
    EXPECT_EQ(bytesOf(CByteOrderConversion::hton16(uint16_t{0x0102})), (Bytes{0x01, 0x02}));
    EXPECT_EQ(CByteOrderConversion::ntoh16(CByteOrderConversion::hton16(int16_t{-2})), -2);
    EXPECT_EQ(bytesOf(CByteOrderConversion::hton32(uint32_t{0x01020304})), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(CByteOrderConversion::ntoh32(CByteOrderConversion::hton32(int32_t{-123456})), -123456);

    const uint64_t v = 0x0102030405060708ull;
    const uint64_t n = CByteOrderConversion::hton64(v);
    EXPECT_EQ(n, 0x0807060504030201ull);
    EXPECT_EQ(bytesOf(n), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(CByteOrderConversion::ntoh64(n), v);
    EXPECT_EQ(CByteOrderConversion::ntoh64(CByteOrderConversion::hton64(int64_t{-2})), -2);
    EXPECT_EQ(CByteOrderConversion::hton64(int64_t{1}), static_cast<int64_t>(0x0100000000000000ull));
}
