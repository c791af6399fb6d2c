#include "standard/CBase64.h"
#include "standard/CException.h"
#include "standard/CSleep.h"
#include "test_support/hlx_test.h"

#include <chrono>
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using hlx::CException;
using hlx::CHexStore;
using hlx::CSleep;
using hlx::test::caught;

namespace {
CHexStore storeOf(const std::string& text) {
    return CHexStore(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
std::string textOf(const CHexStore& s) {
    return std::string(s.begin(), s.end());
}
} // namespace

TEST(CBase64, Rfc4648Vectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"Man", "TWFu"},
        {"Ma", "TWE="},
        {"M", "TQ=="},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(CBase64::encode(storeOf(plain)), encoded);
        const CHexStore decoded = CBase64::decode(encoded);
        EXPECT_EQ(textOf(decoded), plain);
        EXPECT_EQ(decoded.separator(), "-");
    }
}

TEST(CBase64, AllByteValuesAndLongInput) {
    CHexStore all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<unsigned char>(i));
    const std::string text = CBase64::encode(all);
    EXPECT_EQ(text.size(), 344u);
    EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
    EXPECT_EQ(text.substr(text.size() - 8), "/P3+/w==");
    EXPECT_EQ(CBase64::decode(text), all);

    CHexStore bytes57;
    bytes57.append(0xFB, 57);
    const std::string line = CBase64::encode(bytes57);
    EXPECT_EQ(line.size(), 76u);
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(CBase64, PaddingInsideTheText) {
    EXPECT_EQ(CBase64::decode("TQ==TQ==").string(), "4D-4D");
    EXPECT_EQ(CBase64::decode("TWFu").string(), "4D-61-6E");
}

TEST(CBase64, Failures) {
    CException e = caught([] { CBase64::decode("TWFuT"); });
    EXPECT_EQ(e.className(), "static");
    EXPECT_EQ(e.where(), "CBase64::decode");
    EXPECT_EQ(e.module(), "standard");
    EXPECT_EQ(e.text(), "Cannot decode input 'TWFuT' from base 64. (Invalid length.)");

    for (const std::string& bad : std::vector<std::string>{"TW u", "TW\nu", "TW-u", std::string("TW\xC3u"),
                                                           std::string("TW\0u", 4), "TWFu*A=="}) {
        SCOPED_TRACE(bad);
        e = caught([&] { CBase64::decode(bad); });
        EXPECT_EQ(e.text(), "Error decoding base 64. (Invalid data.)");
    }
}

TEST(CSleep, PausesToTheMillisecond) {
    using clock = std::chrono::steady_clock;
    auto elapsed = [](auto f) {
        const auto start = clock::now();
        f();
        return std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start).count();
    };
    EXPECT_GE(elapsed([] { CSleep::msleep(25); }), 25000);
    EXPECT_GE(elapsed([] { CSleep::usleep(1500); }), 1000);
    EXPECT_GE(elapsed([] { CSleep::sleep(0, 20000000); }), 20000);
    EXPECT_GE(elapsed([] { CSleep::nsleep(3000000); }), 3000);
    // The console plug-in's names.
    EXPECT_GE(elapsed([] { CSleep::sleepMilliseconds(1500); }), 1500000);
    EXPECT_GE(elapsed([] { CSleep::sleepSeconds(1); }), 1000000);
    // Zero and negative pauses must return at once rather than wrap into a long wait.
    EXPECT_LT(elapsed([] {
                  CSleep::usleep(999);
                  CSleep::usleep(-5);
                  CSleep::msleep(INT_MIN);
                  CSleep::sleep(INT_MIN, INT_MIN);
                  CSleep::nsleep(-1);
                  CSleep::sleep(0);
                  CSleep::sleepNanoseconds(999999);
                  CSleep::sleepSeconds(0);
              }),
              1000000);
}
