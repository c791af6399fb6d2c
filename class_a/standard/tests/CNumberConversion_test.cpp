/*
 * Checks the CNumberConversion static converters, its instance form and its writers against
 * expected values and expected failure texts. Integer results of every width are brought to one
 * string type, so a single table of rows can drive all fourteen converters, with accepted and
 * refused limits side by side. A second test compares the 64-bit readers with strtoll and strtoull
 * over fixed and generated texts. The static converters throw as they read, while an instance
 * records whether its text was valid and throws when a value is asked of it. The failures are
 * compared by where they arose as well as by their text.
 */
#include "standard/CNumberConversion.h"
#include "test_support/hlx_test.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <vector>

using hlx::CNumberConversion;
using hlx::CNumberConversionException;
using namespace std::string_literals;

namespace {
using Conversion = std::function<std::string(const std::string&)>;

// Wraps a converter of any integer result type as a function from text to text, calling it with
// base 10. That common signature lets converters with different return types sit in one map.
template <class F>
Conversion op(F f) {
    return [f](const std::string& text) {
        auto v = f(text, 10);
        // Signed results widen to long long and unsigned ones to unsigned long long, so both
        // extremes keep their value: -9223372036854775808 stays negative and 18446744073709551615
        // does not turn into -1.
        if constexpr (std::is_signed_v<decltype(v)>)
            return std::to_string(static_cast<long long>(v));
        else
            return std::to_string(static_cast<unsigned long long>(v));
    };
}

// A result is either a value, or the location and the full text of the failure.
struct Row {
    // Must be a key of the map in the test, since the lookup there uses at(), which throws
    // std::out_of_range for an unknown name.
    const char* op;
    std::string text;
    std::string value;
    // Empty marks a row that must succeed; otherwise it is the function the exception must name,
    // and value is not looked at.
    std::string where = "";
    std::string error = "";
};

// Expected when an unsigned conversion meets a minus sign, even where the number would be zero
// (\"-0\") or the sign stands between digits (\"1-2\").
std::string signedFormat(const std::string& text) {
    return "Cannot deserialize number from text. (Invalid format '" + text + "' appears signed.)";
}
std::string rejected(const std::string& text) {
    return "Cannot deserialize number '" + text + "' from text.";
}
// Expected when the 64-bit read succeeds but the result does not fit the narrower type: 32768
// reads well as an int64_t, then fails toShort with 16 bits.
std::string overflow(const std::string& text, int bits) {
    return "Cannot deserialize number from text. (Value '" + text + "' overflows " + std::to_string(bits) + " bits.)";
}
} // namespace

TEST(CNumberConversion, IntegerConversions) {
    // Overloads by name would not fit in one array of rows, so each converter is looked up by its
    // name, which also appears in the failure trace.
    const std::map<std::string, Conversion> ops = {
        {"toUInt64", op(CNumberConversion::toUInt64)}, {"toInt64", op(CNumberConversion::toInt64)},
        {"toLong", op(CNumberConversion::toLong)},     {"toULong", op(CNumberConversion::toULong)},
        {"toInt", op(CNumberConversion::toInt)},       {"toUInt", op(CNumberConversion::toUInt)},
        {"toShort", op(CNumberConversion::toShort)},   {"toUShort", op(CNumberConversion::toUShort)},
        {"toUInt8", op(CNumberConversion::toUInt8)},   {"toInt8", op(CNumberConversion::toInt8)},
        {"toUInt16", op(CNumberConversion::toUInt16)}, {"toInt16", op(CNumberConversion::toInt16)},
        {"toUInt32", op(CNumberConversion::toUInt32)}, {"toInt32", op(CNumberConversion::toInt32)},
    };
    // The narrower converters report a text they cannot read under these two names, because the
    // failure comes from the 64-bit read: toShort(\"abc\") names toInt64, whereas
    // toShort(\"32768\") names toShort itself.
    const std::string u64 = "CNumberConversion::toUInt64", i64 = "CNumberConversion::toInt64";
    // Leading blanks are accepted and trailing ones refused. An empty text gives 0, but a text of
    // blanks alone fails. The row with an embedded null holds three characters, '5', null and '9';
    // it must fail rather than read as 5, and the message shows the text only up to the null. For
    // each width the rows go to the last value that fits and one just past it, such as 127 and 128
    // for toInt8.
    const Row rows[] = {
        {"toUInt64", "", "0"},
        {"toUInt64", "  42", "42"},
        {"toUInt64", " 42", "42"},
        {"toUInt64", "42 ", "", u64, rejected("42 ")},
        {"toUInt64", "+7", "7"},
        {"toUInt64", "-0", "", u64, signedFormat("-0")},
        {"toUInt64", "1-2", "", u64, signedFormat("1-2")},
        {"toUInt64", "\t \t-5", "", u64, signedFormat("\t \t-5")},
        {"toUInt64", "18446744073709551615", "18446744073709551615"},
        {"toUInt64", "18446744073709551616", "", u64, rejected("18446744073709551616")},
        {"toUInt64", "   ", "", u64, rejected("   ")},
        {"toUInt64", "12x", "", u64, rejected("12x")},
        {"toUInt64", "5"s + '\0' + "9", "", u64, rejected("5")},
        {"toInt64", "", "0"},
        {"toInt64", " 42", "42"},
        {"toInt64", "42 ", "", i64, rejected("42 ")},
        {"toInt64", "-0", "0"},
        {"toInt64", "\t \t-5", "-5"},
        {"toInt64", "-9223372036854775808", "-9223372036854775808"},
        {"toInt64", "-9223372036854775809", "", i64, rejected("-9223372036854775809")},
        {"toInt64", "9223372036854775807", "9223372036854775807"},
        {"toInt64", "9223372036854775808", "", i64, rejected("9223372036854775808")},
        {"toInt64", "abc", "", i64, rejected("abc")},
        {"toLong", "", "0"},
        {"toLong", "-2147483648", "-2147483648"},
        {"toLong", "2147483647", "2147483647"},
        {"toLong", "2147483648", "", "CNumberConversion::toLong", overflow("2147483648", 32)},
        {"toLong", "-2147483649", "", "CNumberConversion::toLong", overflow("-2147483649", 32)},
        {"toLong", "x", "", i64, rejected("x")},
        {"toInt", "-2147483648", "-2147483648"},
        {"toInt", "2147483648", "", "CNumberConversion::toInt", overflow("2147483648", 32)},
        {"toInt32", "2147483647", "2147483647"},
        {"toInt32", "2147483648", "", "CNumberConversion::toInt32", overflow("2147483648", 32)},
        {"toULong", "", "0"},
        {"toULong", "4294967295", "4294967295"},
        {"toULong", "4294967296", "", "CNumberConversion::toULong", overflow("4294967296", 32)},
        {"toULong", "-1", "", u64, signedFormat("-1")},
        {"toUInt", "4294967295", "4294967295"},
        {"toUInt", "4294967296", "", "CNumberConversion::toUInt", overflow("4294967296", 32)},
        {"toUInt32", "4294967295", "4294967295"},
        {"toUInt32", "4294967296", "", "CNumberConversion::toUInt32", overflow("4294967296", 32)},
        {"toShort", "", "0"},
        {"toShort", "-32768", "-32768"},
        {"toShort", "32767", "32767"},
        {"toShort", "32768", "", "CNumberConversion::toShort", overflow("32768", 16)},
        {"toShort", "-32769", "", "CNumberConversion::toShort", overflow("-32769", 16)},
        {"toShort", "abc", "", i64, rejected("abc")},
        {"toInt16", "-32768", "-32768"},
        {"toInt16", "32768", "", "CNumberConversion::toInt16", overflow("32768", 16)},
        {"toUShort", "65535", "65535"},
        {"toUShort", "65536", "", "CNumberConversion::toUShort", overflow("65536", 16)},
        {"toUShort", "-1", "", u64, signedFormat("-1")},
        {"toUInt16", "65535", "65535"},
        {"toUInt16", "65537", "", "CNumberConversion::toUInt16", overflow("65537", 16)},
        {"toInt8", "-128", "-128"},
        {"toInt8", "127", "127"},
        {"toInt8", "128", "", "CNumberConversion::toInt8", overflow("128", 8)},
        {"toInt8", "-129", "", "CNumberConversion::toInt8", overflow("-129", 8)},
        {"toUInt8", "", "0"},
        {"toUInt8", "255", "255"},
        {"toUInt8", "256", "", "CNumberConversion::toUInt8", overflow("256", 8)},
    };
    for (const Row& r : rows) {
        // Names the call in any failure below, since all rows share the same assertions.
        SCOPED_TRACE(std::string(r.op) + "(\"" + r.text + "\")");
        const Conversion& f = ops.at(r.op);
        if (r.where.empty()) {
            EXPECT_EQ(f(r.text), r.value);
            continue;
        }
        try {
            f(r.text);
            // Reached only if the call returned. ADD_FAILURE does not leave the test, so the
            // remaining rows still run.
            ADD_FAILURE() << "nothing thrown";
        } catch (CNumberConversionException& e) {
            EXPECT_EQ(e.where(), r.where);
            EXPECT_EQ(e.text(), r.error);
            EXPECT_EQ(e.errorCode(), 0u);
            // The converters are static functions, so the exception carries the word static and a
            // null object instead of an instance's class and address.
            EXPECT_EQ(e.className(), "static");
            EXPECT_EQ(e.object(), nullptr);
            EXPECT_EQ(e.file(), "class_a/standard/CNumberConversion.cpp");
            EXPECT_EQ(e.severity(), hlx::CException::error);
        }
    }
}

// Every decimal text reads as strtoll (strtoull) reads the whole of it, or fails where it stops short
// or overflows: signs, zeros, blanks and the longest texts included.
TEST(CNumberConversion, DecimalTextsReadAsStrtollReadsThem) {
    // Hand-picked edges: bare and doubled signs, signs and letters in the wrong place, leading
    // zeros, 18-digit runs of nines, and both int64_t limits with the first value above the upper
    // one.
    std::vector<std::string> texts{"0",
                                   "-0",
                                   "00",
                                   "-007",
                                   "+5",
                                   " 5",
                                   "5 ",
                                   "",
                                   "-",
                                   "--1",
                                   "1-",
                                   "9a",
                                   "a9",
                                   "999999999999999999",
                                   "-999999999999999999",
                                   "9223372036854775807",
                                   "-9223372036854775808",
                                   "9223372036854775808",
                                   "12345678901234567890",
                                   "0000000000000000001",
                                   "1e3"};
    // A fixed start makes the generated texts the same on each run, so a failure can be repeated.
    // It must not be zero, because the shifts and exclusive ors below would then give zero for
    // ever.
    uint64_t state = 88172645463325252ull;
    for (int n = 0; n < 2000; ++n) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        // Odd states keep all their digits; even ones are shifted right by fewer than 60 bits,
        // which spreads the texts from very short to 20 digits. The shift stays below the 64-bit
        // width, as the language requires.
        std::string text = std::to_string(state % 2 ? state : state >> (state % 60));
        // Cuts the text to between 1 and its present length, never longer, so no null characters
        // are added: with 20 digits, a remainder of 0 leaves 1 digit and 19 leaves all 20.
        text.resize(1 + state % text.size());
        texts.push_back(state % 3 == 0 ? "-" + text : text);
    }
    // The conversion gives the C reader's value when that reader took the whole text, else it fails.
    const auto expectAsRead = [](const std::string& text, auto convert, auto read) {
        // The C readers set errno on overflow but do not clear it on success, so a value left from
        // an earlier text would look like a failure.
        errno = 0;
        char* end = nullptr;
        const auto expected = read(text.c_str(), &end, 10);
        // Judged before the conversion runs, so nothing it does to errno matters. For \"5 \" end
        // stops one short of the size, giving false; for an empty text end equals the start,
        // giving true and an expected value of 0.
        const bool whole = end == text.c_str() + text.size() && errno == 0;
        try {
            // If the conversion throws, both checks here are skipped and the handler demands that
            // the C reader stopped short or overflowed. Together the two paths require agreement
            // on success and on failure.
            EXPECT_EQ(convert(text, 10), expected) << text;
            EXPECT_TRUE(whole) << text;
        } catch (const CNumberConversionException&) {
            EXPECT_FALSE(whole) << text;
        }
    };
    for (const std::string& text : texts) {
        expectAsRead(text, CNumberConversion::toInt64, std::strtoll);
        int64_t plain = 0;
        // plainDecimal may decline a text by returning false, and then nothing is compared; what
        // it does accept must carry the right value.
        if (CNumberConversion::plainDecimal(text, plain, false)) {
            // Base 0 makes strtoll take a leading zero as octal, so \"010\" would be 8 here. With
            // false as its third argument, plainDecimal must therefore refuse such a text instead
            // of giving 10.
            EXPECT_EQ(plain, std::strtoll(text.c_str(), nullptr, 0)) << text;
        }
        // Texts with a minus sign are left out because strtoull accepts them and wraps the negated
        // value, while toUInt64 refuses them.
        if (text.find('-') == std::string::npos)
            expectAsRead(text, CNumberConversion::toUInt64, std::strtoull);
    }
    int64_t plain = 0;
    // The last text has 19 digits and is refused although it would fit in an int64_t. A plus sign
    // and a leading blank are refused too, unlike in toInt64.
    for (const char* refused : {"", "-", "+1", " 1", "1 ", "0x1", "1234567890123456789"})
        EXPECT_FALSE(CNumberConversion::plainDecimal(refused, plain)) << refused;
    EXPECT_FALSE(CNumberConversion::plainDecimal("010", plain, false));
    // Without the third argument a leading zero is allowed and the digits are read as decimal, so
    // \"010\" gives 10.
    EXPECT_TRUE(CNumberConversion::plainDecimal("010", plain) && plain == 10);
    EXPECT_TRUE(CNumberConversion::plainDecimal("-0", plain, false) && plain == 0);
}

TEST(CNumberConversion, OverflowReasonsKeepTheirOwnFormat) {
    // Eleven nines fit in 64 bits but in none of the narrower types used here, so each call gets
    // past the 64-bit read and fails on its own width.
    auto reasonFormat = [](auto f) { return hlx::test::caught([&] { f("99999999999", 10); }).reason().format(); };
    // toLong and toUShort pass the width as a second parameter, while toInt32 and toUInt16 have it
    // written in the format. The formatted messages look alike, so only the raw format shows the
    // difference.
    EXPECT_EQ(reasonFormat(CNumberConversion::toLong), "Value '%1' overflows %2 bits.");
    EXPECT_EQ(reasonFormat(CNumberConversion::toUShort), "Value '%1' overflows %2 bits.");
    EXPECT_EQ(reasonFormat(CNumberConversion::toInt32), "Value '%1' overflows 32 bits.");
    EXPECT_EQ(reasonFormat(CNumberConversion::toUInt16), "Value '%1' overflows 16 bits.");
}

TEST(CNumberConversion, FloatingPoint) {
    EXPECT_EQ(CNumberConversion::toDouble("0"), 0.0);
    EXPECT_EQ(CNumberConversion::toDouble(" 0.1"), 0.1);
    EXPECT_EQ(CNumberConversion::toDouble("-2.5e3"), -2500.0);
    EXPECT_EQ(CNumberConversion::toFloat("1.5"), 1.5f);
    // 1e39 is beyond the largest float, about 3.4e38, but well within double, so narrowing gives
    // infinity and no exception. The table below has 1e400, which is beyond double as well, and
    // that must throw.
    EXPECT_EQ(CNumberConversion::toFloat("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(CNumberConversion::toFloat("-1e39"), -std::numeric_limits<float>::infinity());
    // Too small for even the least subnormal float, about 1.4e-45, so the result is zero and not a
    // failure.
    EXPECT_EQ(CNumberConversion::toFloat("1e-50"), 0.0f);

    struct Bad {
        bool isFloat;
        std::string text;
    };
    // An empty text fails here, unlike in the integer converters, where it reads as 0.
    for (const Bad& b : {Bad{false, ""}, Bad{false, "1e400"}, Bad{false, "1.5 "}, Bad{false, "abc"}, Bad{true, ""},
                         Bad{true, "1e400"}, Bad{true, "x1"}}) {
        try {
            if (b.isFloat)
                CNumberConversion::toFloat(b.text);
            else
                CNumberConversion::toDouble(b.text);
            ADD_FAILURE() << b.text << " did not throw";
        } catch (CNumberConversionException& e) {
            EXPECT_EQ(e.where(), b.isFloat ? "CNumberConversion::toFloat" : "CNumberConversion::toDouble");
            EXPECT_EQ(e.text(), rejected(b.text));
            EXPECT_EQ(e.errorCode(), 0u);
        }
    }
}

TEST(CNumberConversion, InstanceKeepsMagnitudeAndSign) {
    struct Row {
        std::string text;
        // isSigned says that the text carried a sign, not that the number is below zero: \"+5\" is
        // signed but not negative, and \"-0\" is both signed and negative.
        bool valid, isSigned, negative;
        // The magnitude without its sign, so the lowest int64_t is held as 9223372036854775808,
        // which only an unsigned type can take.
        uint64_t value;
    };
    // A written sign limits the range: 18446744073709551615 is valid bare but not with a plus in
    // front, and -9223372036854775809 is one below the int64_t minimum. An empty text is invalid
    // here, though the static integer converters give 0 for it.
    const Row rows[] = {
        {"  -5", true, true, true, 5},
        {"+5", true, true, false, 5},
        {"5", true, false, false, 5},
        {"\t-5", true, true, true, 5},
        {"\t \t-5", true, true, true, 5},
        {"-0", true, true, true, 0},
        {"-9223372036854775808", true, true, true, UINT64_C(9223372036854775808)},
        {"-9223372036854775809", false, false, false, 0},
        {"18446744073709551615", true, false, false, UINT64_C(18446744073709551615)},
        {"18446744073709551616", false, false, false, 0},
        {"+18446744073709551615", false, false, false, 0},
        {"", false, false, false, 0},
        {"   ", false, false, false, 0},
        {"+-5", false, false, false, 0},
        {"5 ", false, false, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Construction must not throw for a bad text; it only leaves isValid() false.
        CNumberConversion n(r.text);
        EXPECT_EQ(n.isValid(), r.valid);
        // The getters throw on an invalid instance, so the remaining columns apply to valid rows
        // only.
        if (!r.valid)
            continue;
        EXPECT_EQ(n.isSigned(), r.isSigned);
        EXPECT_EQ(n.isNegative(), r.negative);
        EXPECT_EQ(n.value(), r.value);
    }

    CNumberConversion bad("12x");
    // All three getters refuse an invalid instance with the same exception, which names value even
    // when isSigned or isNegative was called.
    for (auto read : {std::function<void()>([&] { bad.value(); }), std::function<void()>([&] { bad.isSigned(); }),
                      std::function<void()>([&] { bad.isNegative(); })}) {
        try {
            read();
            ADD_FAILURE() << "nothing thrown";
        } catch (CNumberConversionException& e) {
            EXPECT_EQ(e.where(), "CNumberConversion::value");
            EXPECT_EQ(e.text(), "Cannot deserialize number from text. (Value '12x' is not a valid number.)");
        }
    }
    // The failure keeps the text as given, blanks included.
    try {
        CNumberConversion(" 1 ").value();
        ADD_FAILURE();
    } catch (hlx::CException& e) {
        EXPECT_EQ(e.reason().formatted(), "Value ' 1 ' is not a valid number.");
    }
}

TEST(CNumberConversion, IsNumber) {
    struct Row {
        std::string text;
        bool number;
    };
    // An empty text is no number, although toInt64 and toUInt64 read it as 0. Being made of digits
    // is not enough either: values outside the 64-bit ranges are refused.
    const Row rows[] = {
        {"", false},
        {"42", true},
        {" 42", true},
        {"42 ", false},
        {"-5", true},
        {"1-2", false},
        {"abc", false},
        {"+7", true},
        {"18446744073709551616", false},
        {"-9223372036854775809", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CNumberConversion::isNumber(r.text), r.number) << r.text;
}

TEST(CNumberConversion, Writers) {
    // Eight-bit integers must be written as numbers, not as the character with that code.
    EXPECT_EQ(CNumberConversion::toString(int8_t(-5)), "-5");
    EXPECT_EQ(CNumberConversion::toString(uint8_t(200)), "200");
    EXPECT_EQ(CNumberConversion::toString(int16_t(-32768)), "-32768");
    EXPECT_EQ(CNumberConversion::toString(uint16_t(65535)), "65535");
    EXPECT_EQ(CNumberConversion::toString(std::numeric_limits<int32_t>::min()), "-2147483648");
    EXPECT_EQ(CNumberConversion::toString(uint32_t(4294967295u)), "4294967295");
    EXPECT_EQ(CNumberConversion::toString(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(CNumberConversion::toString(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    // Doubles come out in a short form, with an exponent for 1e20, while the float overload writes
    // six decimals, so 1.5f gives 1.500000.
    EXPECT_EQ(CNumberConversion::toString(0.1), "0.1");
    EXPECT_EQ(CNumberConversion::toString(1e20), "1e+20");
    EXPECT_EQ(CNumberConversion::toString(1.5f), "1.500000");
}
