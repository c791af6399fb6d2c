#include "ExpEvalTestSupport.h"
#include "test_support/hlx_test.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace exptest;
using hlx::test::caught;

// What an administrator reads is what the rule computes.
TEST(Interpret, ValuesUnderTheUsualPrecedence) {
    const struct {
        const char* text;
        const char* value;
    } table[] = {
        {"1 - 2 + 3", "int:2"},
        {"1 - 2 - 3", "int:-4"},
        {"1 + 2 - 3", "int:0"},
        {"8 / 2 * 2", "int:8"},
        {"2 * 3 / 3", "int:2"},
        {"2 * 3 + 4", "int:10"},
        {"2 + 3 * 4", "int:14"},
        {"(2 + 3) * 4", "int:20"},
        {"2 * (3 + 4) - 1", "int:13"},
        {"10 / 3", "int:3"},
        {"-2 * 3", "int:-6"},
        {"2 * -3", "int:-6"},
        {"2*-3", "int:-6"},
        {"- -1", "int:1"},
        {"5 - -3", "int:8"},
        {"(7) -2", "int:5"},
        {"7 -2", "int:5"},
        {"-(1 + 2)", "int:-3"},
        {"~0", "int:-1"},
        {"6 & 3", "int:2"},
        {"6 | 3", "int:7"},
        {"6 ^ 3", "int:5"},
        {"8 | 6 ^ 3 & 5", "int:15"},
        {"1 + 2 == 3", "bool:true"},
        {"1 < 2 == 2 < 3", "bool:true"},
        {"2 <= 2", "bool:true"},
        {"2 >= 3", "bool:false"},
        {"2 > 1", "bool:true"},
        {"1 != 2", "bool:true"},
        {"'abc' == 'abc'", "bool:true"},
        {"true && false", "bool:false"},
        {"true || false && false", "bool:true"},
        {"(true || false) && false", "bool:false"},
        {"false || true", "bool:true"},
        {"!true || true", "bool:true"},
        {"!(true || true)", "bool:false"},
        {"!!true", "bool:true"},
        {"!0", "bool:true"},
        {"1 + 1 == 2 && 2 * 2 == 4", "bool:true"},
        {"true ? 1 : 2", "int:1"},
        {"false ? 1 : 2", "int:2"},
        {"true ? 1 + 1 : 2", "int:2"},
        {"false ? 1 : 2 + 3", "int:5"},
        {"false ? 1 : true ? 2 : 3", "int:2"},
        {"true ? false ? 1 : 2 : 3", "int:2"},
        {"1 < 2 ? 'a' : 'b'", "str:a"},
        {"false ? 'a' : 'b'", "str:b"},
        {"1 ? 'yes' : 'no'", "str:yes"},
        {"'x' + 1", "str:x1"},
        {"\"/srv/\" + $SRC.IP() + \"/\"", "str:/srv/10.0.0.1/"},
        {"a = 1", "unknown"},
        {"$UNKNOWN() && true", "bool:false"},
        {"true && $UNKNOWN()", "bool:false"},
        {"$UNKNOWN() || true", "bool:false"},
        {"$IF(1 < 2, 'a', 'b')", "str:a"},
        {"$IF(false, 1, 10.0.0.1)", "ip:10.0.0.1"},
    };
    CTestEval evaluator;
    for (const auto& row : table)
        EXPECT_EQ(valueOf(evaluator, row.text), row.value) << row.text;
}

TEST(Interpret, ValueOperationErrorsPassThrough) {
    CTestEval evaluator;
    hlx::CSyntaxTreePtr tree;
    evaluator.compile(tree, "true + true");
    CMultiVariant result;
    auto e = caught([&] { evaluator.execute(result, tree); });
    EXPECT_EQ(e.message().formatted(), "Cannot perform 'addition' (+) on boolean values.");
    EXPECT_EQ(e.reason().formatted(), "Illegal operation.");
}

TEST(Interpret, ShortCircuit) {
    CTestEval evaluator;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(valueOf(evaluator, "true || $USLEEP(1000000)"), "bool:true");
    EXPECT_EQ(valueOf(evaluator, "false && $USLEEP(1000000)"), "bool:false");
    EXPECT_EQ(valueOf(evaluator, "$UNKNOWN() && $USLEEP(1000000)"), "bool:false");
    EXPECT_EQ(valueOf(evaluator, "true ? 1 : $USLEEP(1000000)"), "int:1");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

    EXPECT_EQ(valueOf(evaluator, "$USLEEP(999)"), "bool:true");
    EXPECT_EQ(valueOf(evaluator, "$USLEEP(-5)"), "bool:true");

    // Only the chosen branch runs, and the right operand runs when it decides.
    EXPECT_EQ(valueOf(evaluator, "false ? $COUNT() : $COUNT() + 10"), "int:11");
    EXPECT_EQ(valueOf(evaluator, "true && $COUNT() == 2"), "bool:true");
    EXPECT_EQ(valueOf(evaluator, "false || $COUNT() == 3"), "bool:true");
    EXPECT_EQ(evaluator.count, 3);
}

TEST(Interpret, ArgumentsRunInWrittenOrderAndAgainOnEveryExecution) {
    CTestEval evaluator;
    CExpression expression(&evaluator, "[$ARGS($COUNT(), $COUNT(), $COUNT())]");
    EXPECT_EQ(describe(*expression), "int:3");
    EXPECT_EQ(evaluator.calls.back(), "int:3 int:2 int:1");
    EXPECT_EQ(describe(*expression), "int:6");
}
