#include "ExpEvalTestSupport.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>

using namespace exptest;
using hlx::test::caught;

namespace {

struct Case {
    const char* text;
    const char* tokens;
};

void expectEmitted(const std::vector<Case>& cases) {
    CTestEval evaluator;
    for (const Case& c : cases)
        EXPECT_EQ(emitted(evaluator, c.text), c.tokens) << c.text;
}

} // namespace

// The operand typing rules in their order, one or two cases per rule and per boundary.
TEST(Parse, OperandTyping) {
    expectEmitted({
        {"\"42\"", "str:42"},                                // double quotes force a string
        {"\"\"", "str:"},                                    // also an empty one
        {"\"true\"", "str:true"},                            // before the boolean rule
        {"TRUE", "bool:true"},                               // any letter case
        {"fAlse", "bool:false"},                             //
        {"10.0.0.1", "ip:10.0.0.1"},                         // no quotes needed
        {"'::1'", "ip:::1"},                                 // its colons need quotes
        {"'[::1]'", "ip:::1"},                               // brackets removed
        {"'10.0.0.1:69'", "ep:10.0.0.1:69"},                 // address and port
        {"'[::1]:69'", "ep:[::1]:69"},                       //
        {"'10.0.0.1:0'", "ep:10.0.0.1:0"},                   //
        {"'10.0.0.1:65536'", "str:10.0.0.1:65536"},          // no port
        {"42", "int:42"},                                    //
        {"'42'", "int:42"},                                  // single quotes only protect
        {"'-5'", "int:-5"},                                  //
        {"9223372036854775807", "int:9223372036854775807"},  // the largest integer
        {"9223372036854775808", "uint:9223372036854775808"}, // one more is a uinteger
        {"'Jan 1 2000'", "time:Sat Jan 01 00:00:00 2000"},   //
        {"'01-02-0A'", "bytes:01-02-0A"},                    // hyphens need quotes
        {"'-1-2'", "str:-1-2"},                              // not bytes: a "-" stands first
        {"'$x'", "str:$x"},                                  // quoted: not a function name
        {"\"$x\"", "str:$x"},                                //
        {"tftp", "str:tftp"},                                //
        {"a  b", "str:a  b"},                                // inner blanks stay
        {"'a-b' \"c+d\"", "str:a-b' \"c+d\""},               // quotes protect operators
    });
}

TEST(Parse, EmptyQuotedOperandFails) {
    CTestEval evaluator;
    CTokenList postfix;
    auto e = caught([&] { evaluator.parse("1 + ''", postfix); });
    EXPECT_EQ(e.message().formatted(), "Cannot interpret variant.");
    EXPECT_EQ(e.reason().formatted(), "Type cannot be deduced from an empty value.");
}

TEST(Parse, FunctionNames) {
    expectEmitted({
        {"$F", "fn:F $"},
        {"$F()", "fn:F $"},
        {"$ F ( )", "fn:F $"},
        {"$10.0.0.1(1)", "fn:10.0.0.1 int:1 $"}, // after "$" nothing is guessed
        {"$'F'", "fn:'F' $"},
        {"$F(a, b)", "fn:F str:a str:b $"},
        {"$F(a, 1 + 2)", "fn:F str:a int:1 int:2 + $"},
        {"$F($G(1), 2)", "fn:F fn:G int:1 $ int:2 $"},
        {"$F(1) * 2", "fn:F int:1 $ int:2 *"},
        {"-$F(1)", "fn:F int:1 $ neg"},
        {"\"/srv/\" + $SRC.IP() + \"/\"", "str:/srv/ fn:SRC.IP $ + str:/ +"},
    });
}

// Each operator text, with the longer ones before their prefixes.
TEST(Parse, OperatorScan) {
    expectEmitted({
        {"a<=b", "str:a str:b <="},
        {"a<b", "str:a str:b <"},
        {"a>=b", "str:a str:b >="},
        {"a>b", "str:a str:b >"},
        {"a==b", "str:a str:b =="},
        {"a!=b", "str:a str:b !="},
        {"a&&b", "str:a str:b &&"},
        {"a&b", "str:a str:b &"},
        {"a||b", "str:a str:b ||"},
        {"a|b", "str:a str:b |"},
        {"a^b", "str:a str:b ^"},
        {"a=b", "str:a str:b ="},
        {"a+b", "str:a str:b +"},
        {"a-b", "str:a str:b -"},
        {"a*b", "str:a str:b *"},
        {"a/b", "str:a str:b /"},
        {"!a", "str:a !"},
        {"~a", "str:a ~"},
        {"a?b:c", "str:a str:b str:c ?"},
        {"a=<b", "str:a str:b < ="},           // "=" then "<"
        {"a, b", "str:a str:b"},               // "," never reaches the list
        {"10.0.0.1:69", "ip:10.0.0.1 int:69"}, // unquoted, the colon separates
    });
}

// The usual binding levels; one level groups to the left, "?:" and "=" to the right.
TEST(Parse, Precedence) {
    expectEmitted({
        {"1 - 2 - 3", "int:1 int:2 - int:3 -"},
        {"1 - 2 + 3", "int:1 int:2 - int:3 +"},
        {"1 + 2 - 3", "int:1 int:2 + int:3 -"},
        {"8 / 2 * 2", "int:8 int:2 / int:2 *"},
        {"2 * 3 / 3", "int:2 int:3 * int:3 /"},
        {"2 * 3 + 4", "int:2 int:3 * int:4 +"},
        {"2 + 3 * 4", "int:2 int:3 int:4 * +"},
        {"(2 + 3) * 4", "int:2 int:3 + int:4 *"},
        {"a < b == c <= d", "str:a str:b < str:c str:d <= =="},
        {"a | b ^ c & d", "str:a str:b str:c str:d & ^ |"},
        {"a || b && c", "str:a str:b str:c && ||"},
        {"a && b || c", "str:a str:b && str:c ||"},
        {"a = b = c", "str:a str:b str:c = ="},
        {"!a && b", "str:a ! str:b &&"},
        {"!!a", "str:a ! !"},
        {"~-a", "str:a neg ~"},
    });
}

TEST(Parse, Conditional) {
    expectEmitted({
        {"a ? b : c", "str:a str:b str:c ?"},
        {"a ? b + c : d", "str:a str:b str:c + str:d ?"},
        {"a ? b : c + d", "str:a str:b str:c str:d + ?"},
        {"a || b ? c : d", "str:a str:b || str:c str:d ?"},
        {"a ? b : c ? d : e", "str:a str:b str:c str:d str:e ? ?"},
        {"a ? b ? c : d : e", "str:a str:b str:c str:d ? str:e ?"},
        {"x = a ? b : c", "str:x str:a str:b str:c ? ="},
        {"$F(a ? b : c, d)", "fn:F str:a str:b str:c ? str:d $"},
        {"(a ? b : c) + 1", "str:a str:b str:c ? int:1 +"},
        {"a ? b", "str:a str:b ?"},
    });
}

// A "-" negates at the start and after "(", "," or an operator but ")", blanks or not; after an
// operand or ")" it subtracts.
TEST(Parse, UnaryMinus) {
    expectEmitted({
        {"-1", "int:1 neg"},
        {"  - 1", "int:1 neg"},
        {"- -1", "int:1 neg neg"},
        {"a*-b", "str:a str:b neg *"},
        {"a * -b", "str:a str:b neg *"},
        {"a *\t- b", "str:a str:b neg *"},
        {"a - -b", "str:a str:b neg -"},
        {"a -b", "str:a str:b -"},
        {"(a) -b", "str:a str:b -"},
        {"(a)-b", "str:a str:b -"},
        {"(-a)", "str:a neg"},
        {"$F(1, -2)", "fn:F int:1 int:2 neg $"},
        {"x = -1", "str:x int:1 neg ="},
        {"a ? -1 : -2", "str:a int:1 neg int:2 neg ?"},
        {"'a' - 1", "str:a int:1 -"},
    });
}

TEST(Parse, TrimmingAndParentheses) {
    expectEmitted({
        {"", ""},
        {"   ", ""},
        {"[]", ""},
        {"[[1]]", "int:1"},
        {" [ 1 + 2 ] ", "int:1 int:2 +"},
        {"1)", "int:1"},
        {"((1))", "int:1"},
        {"1, 2", "int:1 int:2"},
    });
}

TEST(Parse, Errors) {
    CTestEval evaluator;
    CTokenList postfix;
    for (const char* text : {"()", "[ ]", "(,)", " ( ) "}) {
        auto e = caught([&] { evaluator.parse(text, postfix); });
        EXPECT_EQ(e.message().formatted(), "Invalid expression.") << text;
        EXPECT_EQ(e.reason().formatted(), std::string("Expression '") + text + "' evaluates to nothing.");
        EXPECT_EQ(e.where(), "CExpEval::_isUsable");
        EXPECT_EQ(e.className(), "class hlx::CExpEval *");
        EXPECT_EQ(e.module(), "exp_eval");
    }
    for (const char* text : {"(1", "[(1 + 2]", "$F(1", "((1)"}) {
        auto e = caught([&] { evaluator.parse(text, postfix); });
        EXPECT_EQ(e.message().formatted(), std::string("Cannot parse expression '") + text + "'.");
        EXPECT_EQ(e.reason().formatted(), "Mismatched parentheses.");
        EXPECT_EQ(e.where(), "CExpEval::parse");
    }
}

namespace {

// Answers "$$" where a word starts with "@", and records what it was asked.
class CHookEval : public CTestEval {
public:
    bool customOperator(bool scanFlag, std::string_view rest) override {
        asked.push_back((scanFlag ? "1:" : "0:") + std::string(rest));
        return scanFlag && !rest.empty() && rest.front() == '@';
    }
    std::vector<std::string> asked;
};

} // namespace

TEST(Parse, CustomOperatorHook) {
    CHookEval evaluator;
    EXPECT_EQ(emitted(evaluator, "1 + @x"), "int:1 str:@x $$ +");
    // The flag is set at the start and after an operator, kept over blanks and cleared by
    // anything else; the hook is asked again where it answered true.
    const std::vector<std::string> asked = {"1:1 + @x", "0: + @x", "1: @x", "1:@x", "0:@x", "0:x"};
    EXPECT_EQ(evaluator.asked, asked);

    // Right after "$" the name is read, whatever the hook says.
    evaluator.asked.clear();
    EXPECT_EQ(emitted(evaluator, "$@F"), "fn:@F $");
    // Each parse starts with the flag set.
    evaluator.asked.clear();
    emitted(evaluator, "@");
    EXPECT_EQ(evaluator.asked.front(), "1:@");

    // A hook that keeps saying true gets its way once per place.
    class CGreedyEval : public CTestEval {
    public:
        bool customOperator(bool, std::string_view) override { return true; }
    } greedy;
    EXPECT_EQ(emitted(greedy, "a+b"), "str:a $$ str:b $$ +");

    CTestEval plain;
    EXPECT_FALSE(plain.customOperator(true, "@x"));
    EXPECT_EQ(emitted(plain, "1 + @x"), "int:1 str:@x +");
}
