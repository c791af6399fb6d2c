#include "standard/CBuffer.h"
#include "standard/CException.h"
#include "standard/CHexStore.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using hlx::CBuffer;
using hlx::CException;
using hlx::CHexStore;

namespace {
using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const CHexStore& s) {
    return Bytes(s.begin(), s.end());
}

CHexStore store(const Bytes& b, const char* separator = nullptr) {
    return CHexStore(b.data(), b.size(), separator);
}
} // namespace

TEST(CBuffer, GrowthDoublesFromTheCapacity) {
    CBuffer<unsigned char, 64> b;
    EXPECT_EQ(b.capacity(), 64u);
    for (int i = 0; i < 64; ++i)
        b.push_back(static_cast<unsigned char>(i));
    EXPECT_EQ(b.capacity(), 64u);
    EXPECT_EQ(b.push_back(64), 64u);
    EXPECT_EQ(b.capacity(), 128u);
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(b[i], i);

    CBuffer<unsigned char, 64> big;
    big.append(0xAA, 200);
    EXPECT_EQ(big.capacity(), 256u);

    CBuffer<unsigned char, 64> hinted(100);
    EXPECT_EQ(hinted.capacity(), 100u);
    hinted.fill(101, 7);
    EXPECT_EQ(hinted.capacity(), 200u);
    EXPECT_EQ(hinted.length(), 101u);
    EXPECT_EQ(hinted[100], 7);

    CBuffer<char, 1024> text;
    text.reserve(1025);
    EXPECT_EQ(text.capacity(), 2048u);
}

TEST(CBuffer, ClearZeroesTheWholeStorage) {
    CBuffer<unsigned char, 64> b;
    b.append(0xFF, 64);
    b.chop();
    b.chop();
    EXPECT_EQ(b.length(), 62u);
    b.clear();
    EXPECT_EQ(b.length(), 0u);
    EXPECT_EQ(b.capacity(), 64u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(b.data()[i], 0) << i;
    b.chop();
    EXPECT_TRUE(b.empty());
}

TEST(CBuffer, InsertAppendAndSelfAppend) {
    CBuffer<unsigned char, 4> b;
    b.insert(0, 2);
    b.insert(1, 4);
    b.insert(0, 1);
    b.insert(2, 3);
    const unsigned char tail[] = {5, 6};
    b.append(tail, 2);
    b.append(nullptr, 3);
    ASSERT_EQ(b.length(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b[i], i + 1);
    // Appending its own bytes while it has to grow must not read the freed storage.
    b.append(b.data(), b.length());
    ASSERT_EQ(b.length(), 12u);
    EXPECT_EQ(b[11], 6);

    CBuffer<unsigned char, 4> copy(b);
    EXPECT_EQ(copy.capacity(), b.capacity());
    EXPECT_TRUE(copy == b);
    CBuffer<unsigned char, 4> small;
    small = b;
    EXPECT_EQ(small.capacity(), b.capacity());
    EXPECT_TRUE(small == b);
    CBuffer<unsigned char, 4> hinted(100);
    CBuffer<unsigned char, 4> target(10);
    target = hinted;
    EXPECT_EQ(target.capacity(), 100u);
    EXPECT_TRUE(target.empty());
}

TEST(CBuffer, AssignAndSetLength) {
    CBuffer<char, 8> b;
    b.append("abcdef", 6);
    b.assign("xy", 2);
    EXPECT_EQ(std::string(b.data(), b.length()), "xy");
    EXPECT_EQ(b.capacity(), 8u);

    // From its own bytes, and longer than the inline area.
    b.assign(b.data() + 1, 1);
    EXPECT_EQ(std::string(b.data(), b.length()), "y");
    const std::string longer(20, 'z');
    b.assign(longer.data(), longer.size());
    EXPECT_EQ(b.capacity(), 32u);
    EXPECT_EQ(std::string(b.data(), b.length()), longer);
    b.assign(nullptr, 5);
    EXPECT_TRUE(b.empty());

    // Bytes written past the length count once the length covers them.
    b.data()[0] = 'q';
    b.setLength(1);
    EXPECT_EQ(b[0], 'q');
    b.setLength(40);
    EXPECT_EQ(b.capacity(), 64u);
    EXPECT_EQ(b[39], 0);
    b.setLength(2);
    EXPECT_EQ(b.length(), 2u);
    EXPECT_EQ(b.capacity(), 64u);
}

TEST(CBuffer, Iterators) {
    CBuffer<unsigned char, 8> b;
    EXPECT_TRUE(b.begin() == b.end());
    EXPECT_TRUE(b.rbegin() == b.rend());
    b.append(reinterpret_cast<const unsigned char*>("abc"), 3);
    std::string forward, backward;
    for (auto it = b.begin(); it != b.end(); ++it)
        forward += static_cast<char>(*it);
    for (auto it = b.rbegin(); it != b.rend(); ++it)
        backward += static_cast<char>(*it);
    EXPECT_EQ(forward, "abc");
    EXPECT_EQ(backward, "cba");

    auto it = b.begin();
    it++;
    auto at = it++;
    EXPECT_EQ(*at, 'b');
    ++it;
    EXPECT_TRUE(it == b.end());
    CBuffer<unsigned char, 8> other;
    EXPECT_TRUE(it == other.end());

    // An iterator reads through the buffer, so it survives growth.
    auto first = b.begin();
    b.append('z', 100);
    EXPECT_EQ(*first, 'a');
    const CBuffer<unsigned char, 8>& cb = b;
    EXPECT_EQ(*cb.begin(), 'a');
    EXPECT_EQ(*cb.rbegin(), 'z');
}

TEST(CHexStore, ConstructionAndAccess) {
    CHexStore empty;
    EXPECT_EQ(empty.capacity(), 64u);
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.string(), "");
    EXPECT_EQ(empty.separator(), "-");

    CHexStore s = store({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_NE(s.data(), nullptr);
    s.clear();
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.capacity(), 64u);
    EXPECT_EQ(s.data(), nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(s.buffer().data()[i], 0);

    CHexStore hinted(100);
    EXPECT_EQ(hinted.capacity(), 100u);
    hinted.append(static_cast<unsigned char>(0), 101);
    EXPECT_EQ(hinted.capacity(), 200u);
    CHexStore copy(hinted);
    EXPECT_EQ(copy.capacity(), 200u);

    CHexStore grown;
    grown.append(1, 65);
    EXPECT_EQ(grown.capacity(), 128u);

    CHexStore ins;
    ins.insert(ins.begin(), 0x02);
    ins.insert(ins.begin(), 0x01);
    CHexStore::iterator last(nullptr, 2, false);
    ins.insert(last, 0x03);
    EXPECT_EQ(ins.string(), "01-02-03");
}

TEST(CHexStore, TextForm) {
    EXPECT_EQ(store({0x01, 0xAB}).string(), "01-AB");
    EXPECT_EQ(store({0x01, 0xAB}, "").string(), "01AB");
    EXPECT_EQ(store({0x01, 0xAB}, ": ").string(), "01: AB");
    EXPECT_EQ(store({0x00}).string(), "00");
    EXPECT_EQ(store({0x0F, 0xF0}).toString(), "0F-F0");

    CHexStore a = store({0x01});
    CHexStore b = store({0x02, 0x03}, "");
    EXPECT_EQ((a + b).string(), "01-02-03");
    EXPECT_EQ((b + a).string(), "020301");
    a += a;
    EXPECT_EQ(a.string(), "01-01");
}

TEST(CHexStore, Parsing) {
    struct Case {
        const char* text;
        const char* separator;
        Bytes bytes;
    };
    const std::vector<Case> good = {
        {"", "-", {}},
        {"ab", "-", {0xAB}},
        {"AB", "-", {0xAB}},
        {"01-02-03", "-", {1, 2, 3}},
        {"010203", "-", {1, 2, 3}},
        {"01-0203", "-", {1, 2, 3}},
        {"AB-", "-", {0xAB}},
        {"01: 02", ": ", {1, 2}},
        {"0102", ": ", {1, 2}},
        {"0a1B", "", {0x0A, 0x1B}},
    };
    for (const auto& c : good) {
        CHexStore s(c.text, c.separator);
        EXPECT_EQ(bytesOf(s), c.bytes) << c.text;
        EXPECT_EQ(s.separator(), c.separator);
    }

    struct Bad {
        const char* text;
        const char* separator;
        Bytes kept;
    };
    const std::vector<Bad> bad = {
        {"01:02", "-", {1}}, {"ABC", "", {0xAB}}, {"AB--CD", "-", {0xAB}}, {"0x12", "-", {}},
        {" 12", "-", {}},    {"1", "-", {}},      {"01-0G", "-", {1}},     {"01:02", ": ", {1}},
    };
    for (const auto& c : bad) {
        CHexStore s(0x10, c.separator);
        try {
            s.fromHex(c.text);
            ADD_FAILURE() << c.text;
        } catch (CException& e) {
            EXPECT_EQ(e.where(), "CHexStore::_char2Nybble");
            EXPECT_EQ(e.module(), "standard");
            EXPECT_EQ(e.text(), "Cannot convert character to nybble. (Invalid hexadecimal character.)");
            EXPECT_EQ(e.object(), &s);
        }
        EXPECT_EQ(bytesOf(s), c.kept) << c.text;
    }

    CHexStore s(16, ":");
    EXPECT_TRUE(s.fromString("0A:0B"));
    EXPECT_EQ(s.separator(), ":");
    EXPECT_EQ(s.string(), "0A:0B");
    s = "0C-0D";
    EXPECT_EQ(s.separator(), "-");
    EXPECT_EQ(s.string(), "0C-0D");
    s.setSeparator("");
    s = std::string("0E0F");
    EXPECT_EQ(s.string(), "0E-0F");
    EXPECT_TRUE(s.assign("1234"));
    EXPECT_EQ(s.string(), "12-34");
    CHexStore null(static_cast<const char*>(nullptr));
    EXPECT_TRUE(null.empty());
}

TEST(CHexStore, Comparisons) {
    EXPECT_LT(store({0x01}), store({0x01, 0x00}));
    EXPECT_GT(store({0x02}), store({0x01, 0xFF}));
    EXPECT_EQ(store({0x01, 0x02}, "-"), store({0x01, 0x02}, ""));
    EXPECT_LT(store({}), store({0x00}));
    EXPECT_LE(store({0x01}), store({0x01}));
    EXPECT_GE(store({0x01}), store({0x01}));
    EXPECT_FALSE(store({0x01}) > store({0x01}));
    EXPECT_NE(store({0x01}), store({0x02}));
    EXPECT_GT(store({0x80}), store({0x7F}));

    CHexStore a = store({9, 9}, ":");
    CHexStore b;
    b = a;
    EXPECT_EQ(b.separator(), ":");
    EXPECT_EQ(b, a);
    b.assign(reinterpret_cast<const unsigned char*>("\x01"), 1);
    EXPECT_EQ(b.string(), "01");
}
