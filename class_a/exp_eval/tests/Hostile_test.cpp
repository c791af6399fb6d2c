#include "ExpEvalTestSupport.h"
#include "exp_eval/CNodeBaseFactory.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>

using namespace exptest;
using hlx::CNodeBaseFactory;
using hlx::test::caught;

namespace {

std::string repeat(const std::string& part, size_t count) {
    std::string text;
    text.reserve(part.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += part;
    return text;
}

// The cause of a failed compilation, as the parser or builder raised it.
hlx::CException compileFailure(CExpEval& evaluator, const std::string& text) {
    hlx::CSyntaxTreePtr tree;
    return caught([&] { evaluator.compile(tree, text); });
}

const char* const kTooDeep = "Expression is nested more than 1000 levels deep.";

} // namespace

TEST(Hostile, DeepParentheses) {
    CTestEval evaluator;
    EXPECT_EQ(valueOf(evaluator, repeat("(", 10000) + "1" + repeat(")", 10000)), "int:1");
    EXPECT_EQ(valueOf(evaluator, repeat(")", 10000) + "1"), "int:1");
    for (const std::string& text : {repeat("(", 10000), repeat("(", 10000) + "1", "1" + repeat("(", 10000)})
        EXPECT_EQ(compileFailure(evaluator, text).reason().formatted(), "Mismatched parentheses.");
}

// Interpretation recurses once per level of the tree; deeper trees are refused when built.
TEST(Hostile, DeepTreesFailCleanly) {
    CTestEval evaluator;
    const std::string deep[] = {
        repeat("-", 10000) + "1",
        repeat("!", 10000) + "true",
        repeat("$ARGS(", 10000) + "1" + repeat(")", 10000),
        repeat("(1 + ", 10000) + "1" + repeat(")", 10000),
        "1" + repeat(" + 1", 10000),
        repeat("true ? ", 5000) + "1" + repeat(" : 2", 5000),
    };
    for (const std::string& text : deep) {
        auto e = compileFailure(evaluator, text);
        EXPECT_EQ(e.message().formatted(), "Cannot build syntax tree.") << text.substr(0, 20);
        EXPECT_EQ(e.reason().formatted(), kTooDeep);
    }
}

TEST(Hostile, TreesUpToTheLimitWork) {
    static_assert(CNodeBaseFactory::kMaxDepth == 1000);
    CTestEval evaluator;
    // One term and 999 levels above it.
    EXPECT_EQ(valueOf(evaluator, repeat("- ", 999) + "1"), "int:-1");
    EXPECT_EQ(compileFailure(evaluator, repeat("- ", 1000) + "1").reason().formatted(), kTooDeep);
    EXPECT_EQ(valueOf(evaluator, repeat("(1 + ", 999) + "1" + repeat(")", 999)), "int:1000");
    EXPECT_EQ(valueOf(evaluator, "1" + repeat(" + 1", 999)), "int:1000");
    EXPECT_EQ(valueOf(evaluator, repeat("$ARGS(", 499) + "7" + repeat(")", 499)), "int:7");
}

// Width costs no depth: long argument lists and many top-level expressions work.
TEST(Hostile, WideExpressionsWork) {
    CTestEval evaluator;
    CExpression many(&evaluator, "[1" + repeat(", 2", 20000) + "]");
    const CMultiVariant& values = *many;
    EXPECT_EQ(values.size(), 20001u);
    EXPECT_EQ(describe(values.back()), "int:1");

    CExpression call(&evaluator, "[$ARGS(1" + repeat(", 2", 20000) + ")]");
    EXPECT_EQ(describe((*call).back()), "int:2");

    const std::string text(200000, 'x');
    EXPECT_EQ(valueOf(evaluator, "'" + text + "' + 'y'"), "str:" + text + "y");
    EXPECT_EQ(valueOf(evaluator, "\"" + repeat("(-$,", 20000) + "\""), "str:" + repeat("(-$,", 20000));
}

TEST(Hostile, GarbageFailsOrYieldsValues) {
    CTestEval evaluator;
    const char* const texts[] = {
        "$",    "$$",     "$(",        "$)", ")(", "?:",   ":?",   "::",   ",,", "(,",    "$F(",   "a ? b : c : d",
        "-",    "!",      "~",         "'",  "\"", "'\"'", "[[[[", "]]]]", "$'", "1 2 3", "= = =", "&&||",
        "$F$G", "?:?:?:", "(((a)(b))",
    };
    for (const char* text : texts) {
        try {
            CExpression expression(&evaluator, std::string("[") + text + "]");
            try {
                *expression;
            } catch (const hlx::CException&) {
            }
        } catch (const hlx::CException&) {
        }
    }
}
