#include "VariantTestSupport.h"
#include "standard/CVariantConversion.h"

#include <vector>

using namespace varianttest;

namespace {
CVariant guessed(const char* value) {
    return CVariant(CVariantType::kUnknown, value);
}
} // namespace

// In the order the guesser tries its recognizers; the first that takes the text decides.
TEST(CVariantRecognition, GuessTable) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // Quoted strings: all quotes at both ends go, inner ones stay.
        {"\"true\"", "str:true/general"},
        {"\"\"a\"b\"\"", "str:a\"b/general"},
        {"\"", "str:/general"},
        {"\"\"", "str:/general"},
        // Booleans, any letter case; 1, yes and on are not.
        {"TRUE", "true"},
        {"False", "false"},
        {"yes", "str:yes/general"},
        // Addresses, brackets and blanks around them allowed.
        {"10.0.0.1", "ip:10.0.0.1/ipv4"},
        {"[::1]", "ip:::1/ipv6"},
        {"::1", "ip:::1/ipv6"},
        {"[\t10.0.0.1 ]", "ip:10.0.0.1/ipv4"},
        // Endpoints, numeric only.
        {"10.0.0.1:69", "ep:10.0.0.1:69"},
        {"10.0.0.1:0", "ep:10.0.0.1:0"},
        {"10.0.0.1:00", "ep:10.0.0.1:0"},
        {"[::1]:69", "ep:[::1]:69"},
        {"[fe80::1]:0", "ep:[fe80::1]:0"},
        {"10.0.0.1:65535", "ep:10.0.0.1:65535"},
        {"10.0.0.1:70000", "str:10.0.0.1:70000/general"},
        {"10.0.0.1:x", "str:10.0.0.1:x/general"},
        {"10.0.0.1:-0", "str:10.0.0.1:-0/general"},
        {"10.0.0.1:", "str:10.0.0.1:/general"},
        {"myhost:69", "str:myhost:69/general"},
        // Numbers: unsigned without a sign, signed with one.
        {"42", "uint:42"},
        {"-42", "int:-42"},
        {"+5", "int:5"},
        {"18446744073709551615", "uint:18446744073709551615"},
        {"-9223372036854775808", "int:-9223372036854775808"},
        {"18446744073709551616", "str:18446744073709551616/general"},
        {"0x10", "str:0x10/general"},
        // Times.
        {"Sat Jan 01 00:00:00 2000", "time:946684800"},
        {"jan 1 2000", "time:946684800"},
        // Byte sequences; a text of that shape that is no hex stays a string.
        {"ab-cd", "bytes:AB-CD"},
        {"0a-00-00-01", "bytes:0A-00-00-01"},
        {"zz-12", "str:zz-12/general"},
        {"re-install", "str:re-install/general"},
        {"--x", "str:--x/general"},
        // Function names.
        {"$UCASE", "str:$UCASE/function name"},
        {"$A", "str:$A/function name"},
        {"$", "str:$/general"},
        // Anything else.
        {"files.example.org", "str:files.example.org/general"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(guessed(c.text)), c.expected) << c.text;
}

TEST(CVariantRecognition, GuessingAnEmptyTextThrows) {
    const CException e = failure([] { guessed("  ''  "); });
    EXPECT_EQ(e.where(), "CVariantConversion::_guess");
    EXPECT_EQ(e.className(), "static");
    EXPECT_EQ(e.text(), "Cannot interpret variant. (Type cannot be deduced from an empty value.)");
}

TEST(CVariantRecognition, RequireTable) {
    struct Case {
        CVariantType::value_t hint;
        const char* text;
        const char* expected; // null: throws with the reason
        const char* reason;
    };
    const std::vector<Case> cases = {
        {CVariantType::kIPAddress, "[10.0.0.1]", "ip:10.0.0.1/ipv4", nullptr},
        {CVariantType::kIPAddress, "2001:db8::1", "ip:2001:db8::1/ipv6", nullptr},
        {CVariantType::kIPAddress, "host", nullptr, "Value 'host' is not an ip address."},
        {CVariantType::kBoolean, "TRUE", "true", nullptr},
        {CVariantType::kBoolean, "yes", nullptr, "Value 'yes' is not a boolean value."},
        {CVariantType::kTime, "Jan 1 2000", "time:946684800", nullptr},
        {CVariantType::kTime, "soon", nullptr, "Value 'soon' is not a time value."},
        {CVariantType::kString, "\"\"quoted\"\"", "str:quoted/general", nullptr},
        {CVariantType::kString, "\"half", "str:half/general", nullptr},
        {CVariantType::kByteSequence, "01-02", "bytes:01-02", nullptr},
        {CVariantType::kByteSequence, "zz-12", nullptr, "Value 'zz-12' is not a byte sequence."},
        {CVariantType::kByteSequence, "0102", nullptr, "Value '0102' is not a byte sequence."},
        {CVariantType::kInteger, "5", "uint:5", nullptr},
        {CVariantType::kUInteger, "-5", "int:-5", nullptr},
        {CVariantType::kInteger, "5x", nullptr, "Value '5x' is not an integer."},
        {CVariantType::kEndpoint, "10.0.0.1:69", "ep:10.0.0.1:69", nullptr},
        {CVariantType::kEndpoint, "10.0.0.1", nullptr, "Value '10.0.0.1' is not an endpoint."},
    };
    for (const Case& c : cases) {
        CVariant v(int64_t{77});
        if (c.expected != nullptr) {
            hlx::CVariantConversion::assign(c.hint, c.text, v);
            EXPECT_EQ(describe(v), c.expected) << c.text;
            continue;
        }
        const CException e = failure([&] { hlx::CVariantConversion::assign(c.hint, c.text, v); });
        EXPECT_EQ(e.where(), "CVariant::_require") << c.text;
        EXPECT_EQ(e.text(), std::string("Cannot assign variant from text. (") + c.reason + ")") << c.text;
        EXPECT_EQ(describe(v), "int:77") << c.text;
    }
    const CException e = failure([] { CVariant(CVariantType::kInteger).fromString("x"); });
    EXPECT_EQ(e.text(), "Cannot assign variant from text. (Value 'x' is not an integer.)");
}

TEST(CVariantRecognition, TrimmingAndTheTextConstructor) {
    // The constructor keeps a string as it is given.
    EXPECT_EQ(CVariant(CVariantType::kString, "  'a'  ").string(), "  'a'  ");
    // fromString trims blanks, tabs and apostrophes, one character per step.
    CVariant s(CVariantType::kString);
    EXPECT_EQ(s.fromString(" 'a' ").string(), "a");
    EXPECT_EQ(s.fromString("\t 'a").string(), " 'a");
    EXPECT_EQ(s.fromString("' \"q\" '").string(), " \"q\" ");
    // Every other type goes through fromString in the constructor.
    EXPECT_EQ(describe(CVariant(CVariantType::kInteger, "  -7\t")), "int:-7");
    EXPECT_EQ(describe(CVariant(CVariantType::kUnknown, "'10.0.0.1:69'")), "ep:10.0.0.1:69");
    EXPECT_THROW(CVariant(CVariantType(9), "1"), CException);
}
