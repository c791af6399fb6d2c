#include "ExpEvalTestSupport.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace exptest;

namespace {

CVariant num(int64_t value) {
    return CVariant(value);
}

struct CCall {
    const char* function;
    std::vector<CVariant> arguments;
    std::string outcome;
};

void expectCalls(const std::vector<CCall>& calls) {
    CExpEval evaluator(nullptr);
    for (const CCall& c : calls) {
        std::string what = c.function;
        for (const CVariant& argument : c.arguments)
            what += " [" + describe(argument) + "]";
        EXPECT_EQ(called(evaluator, c.function, c.arguments), c.outcome) << what;
    }
}

const std::string kNotInteger = "! Cannot convert variant value 'x' to type 'integer'. (Value is not an integer.)";

} // namespace

TEST(Strings, LengthsAndSearches) {
    expectCalls({
        {"LEN", {str("a"), str("bc")}, "int:1 int:2"},
        {"LEN", {str(" a ")}, "int:1"},
        {"LEN", {str("\t a")}, "int:2"},
        {"LEN", {str("")}, "int:0"},
        {"LEN", {num(-12)}, "int:3"},
        {"LEN", {}, failed("LEN", "Not enough arguments.")},
        {"INSTR", {str("abcabc"), str("c")}, "int:2"},
        {"INSTR", {str("abc"), str("d")}, "int:-1"},
        {"INSTR", {str("abc"), str("")}, "int:0"},
        {"INSTR", {str(""), str("")}, "int:0"},
        {"INSTR", {str("ab"), str("abc")}, "int:-1"},
        {"INSTR", {str(" a b"), str(" b")}, "int:2"},
        {"INSTR", {str("abc")}, failed("INSTR", "Not enough arguments.")},
        {"INSTR", {str("abc"), str("b"), str("c")}, failed("INSTR", "Too many arguments.")},
        {"STARTSWITH", {str("abc"), str("ab")}, "str:ab"},
        {"STARTSWITH", {str("8080x"), str("80")}, "int:80"},
        {"STARTSWITH", {str("true story"), str("true")}, "bool:true"},
        {"STARTSWITH", {str("'ab'c"), str("'ab'")}, "str:ab"},
        {"STARTSWITH", {str("ab"), str("abc")}, "unknown"},
        {"STARTSWITH", {str("abc"), str("b")}, "unknown"},
        {"STARTSWITH",
         {str("abc"), str("")},
         "! Cannot interpret variant. (Type cannot be deduced from an empty value.)"},
        {"STARTSWITH", {str("abc")}, failed("STARTSWITH", "Not enough arguments.")},
        {"STARTSWITH", {str("abc"), str("a"), str("a")}, failed("STARTSWITH", "Too many arguments.")},
    });
}

TEST(Strings, Match) {
    expectCalls({
        {"MATCH", {str("boot.cfg"), str("*.cfg")}, "str:boot.cfg"},
        {"MATCH", {num(42), str("4?")}, "int:42"},
        {"MATCH", {num(42), str("4")}, "unknown"},
        {"MATCH", {str("abc"), str("")}, "unknown"},
        {"MATCH", {str(""), str("")}, "str:"},
        {"MATCH", {str(""), str("*")}, "str:"},
        {"MATCH", {str(""), str("?")}, "unknown"},
        {"MATCH", {str("abc"), str("a**c")}, "str:abc"},
        {"MATCH", {str("b"), str("[a-c]")}, "str:b"},
        {"MATCH", {str("d"), str("[^a-c]")}, "str:d"},
        {"MATCH", {str("b"), str("[^a-c]")}, "unknown"},
        {"MATCH", {str("-"), str("[-a]")}, "unknown"},
        {"MATCH", {str("x"), str("[xy")}, "str:x"},
        {"MATCH", {str("a*"), str("a\\*")}, "str:a*"},
        {"MATCH", {str("ab"), str("a\\*")}, "unknown"},
        {"MATCH", {str("a\\"), str("a\\")}, "unknown"},
        {"MATCH", {str("Boot.CFG"), str("*.cfg")}, "unknown"},
        {"MATCH", {str(std::string("ab\0c", 4)), str("ab")}, "str:" + std::string("ab\0c", 4)},
        {"MATCH", {str("abc")}, failed("MATCH", "Not enough arguments.")},
        {"MATCH", {str("abc"), str("*"), str("*")}, failed("MATCH", "Too many arguments.")},
    });

    // A client's file name against a pattern full of stars takes no exponential time.
    CExpEval evaluator(nullptr);
    const auto started = std::chrono::steady_clock::now();
    std::string pattern;
    for (int i = 0; i < 30; ++i)
        pattern += "*a";
    EXPECT_EQ(called(evaluator, "MATCH", {str(std::string(20000, 'a') + "b"), str(pattern + "*c")}), "unknown");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(Strings, Case) {
    expectCalls({
        {"UCASE", {str("abc"), num(5)}, "str:ABC int:5"},
        {"UCASE", {str("a\xe4z-1_{")}, "str:A\xe4Z-1_{"},
        {"LCASE", {str("ABC\xc4\"Z\"")}, "str:abc\xc4\"z"},
        {"LCASE", {str(" 'X' ")}, "str:x"},
        {"LCASE", {CVariant(true), CVariant()}, "bool:true unknown"},
        {"UCASE", {}, failed("UCASE", "Not enough arguments.")},
        {"LCASE", {}, failed("LCASE", "Not enough arguments.")},
    });
}

TEST(Strings, Slices) {
    expectCalls({
        {"LEFT", {str("abcdef"), num(2)}, "str:ab"},
        {"LEFT", {str("abc"), num(-1)}, "str:abc"},
        {"LEFT", {str("abc"), num(10)}, "str:abc"},
        {"LEFT", {str("abc"), num(0)}, "str:"},
        {"LEFT", {str("ab cd"), num(3)}, "str:ab"},
        {"LEFT", {str("abc"), num(4294967298)}, "str:ab"},
        {"LEFT", {str("abc"), str("x"), num(1)}, kNotInteger},
        {"LEFT", {str("abc")}, failed("LEFT", "Not enough arguments.")},
        {"LEFT", {str("abc"), num(1), num(1)}, failed("LEFT", "Too many arguments.")},
        {"RIGHT", {str("abcdef"), num(2)}, "str:ef"},
        {"RIGHT", {str("abc"), num(10)}, "str:abc"},
        {"RIGHT", {str("abc"), num(0)}, "str:"},
        {"RIGHT", {str("abc"), num(-1)}, "str:abc"},
        {"RIGHT", {str(" abc "), num(2)}, "str:bc"},
        {"RIGHT", {str("abc")}, failed("RIGHT", "Not enough arguments.")},
        {"RIGHT", {str("abc"), num(1), num(1)}, failed("RIGHT", "Too many arguments.")},
        {"MID", {str("abcdef"), num(2), num(3)}, "str:cde"},
        {"MID", {str("abcdef"), num(4), num(10)}, "str:ef"},
        {"MID", {str("abcdef"), num(4), num(-1)}, "str:ef"},
        {"MID", {str("abcdef"), num(0), num(0)}, "str:"},
        {"MID", {str("abc"), num(3), num(1)}, failed("MID", "Position 3 is out of bounds in string abc.")},
        {"MID", {str(""), num(0), num(1)}, failed("MID", "Position 0 is out of bounds in string .")},
        {"MID", {str("abc"), num(-1), num(1)}, failed("MID", "Position 4294967295 is out of bounds in string abc.")},
        {"MID", {str("abc"), num(4294967297), num(1)}, "str:b"},
        {"MID", {str("abc"), num(1)}, failed("MID", "Not enough arguments.")},
        {"MID", {str("abc"), num(1), num(1), num(1)}, failed("MID", "Too many arguments.")},
        {"MID", {str("abc"), str("x"), num(1), num(1)}, kNotInteger},
    });
}

// The functions as expressions write them.
TEST(Strings, InExpressions) {
    CExpEval evaluator(nullptr);
    const struct {
        const char* text;
        const char* outcome;
    } cases[] = {
        {"$LEN(a, bc)", "int:2"},
        {"$MID(abcdef, 2, 3)", "str:cde"},
        {"$UCASE($LEFT('boot.cfg', 4))", "str:BOOT"},
        {"$MATCH(boot.cfg, '*.cfg')", "str:boot.cfg"},
        {"$MATCH(42, '4?') + 1", "int:43"},
        {"$STARTSWITH('8080x', 80) + 1", "int:81"},
        {"$INSTR(abcabc, c)", "int:2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(evaluator, c.text), c.outcome) << c.text;
}
