/*
 * Tests CExpression, which pairs an expression's text with its compiled tree and executes it
 * through operator*. The cases run from literals and bracketed lists to empty text, failures,
 * copies and equality. On failure the expression throws a general exception that quotes the text,
 * while the underlying cause is passed to the facade supplied by the evaluator; the recording
 * facade lets the tests check both.
 */
#include "ExpEvalTestSupport.h"
#include "standard/CIExceptionFacade.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>

using namespace exptest;
using hlx::CException;
using hlx::test::caught;

namespace {

// The assignment operators generated for a derived class hide those of the base, so the using line
// is needed to assign text to it.
class CRuleExpression : public CExpression {
public:
    using CExpression::CExpression;
    using CExpression::operator=;
};

} // namespace

// A value without brackets is one literal, typed as it reads; it is never executed.
TEST(CExpression, Literals) {
    CTestEval evaluator;
    // Only a leading bracket, after blanks, starts an expression: "/srv/tftp/[x]" stays a string.
    // Quotes are removed at the two ends alone, which turns 'a' + 'b' into a' + 'b.
    const struct {
        const char* text;
        const char* values;
    } table[] = {
        {"C:\\tftp\\root", "str:C:\\tftp\\root"},
        {"69", "int:69"},
        {"'69'", "int:69"},
        {"-5", "int:-5"},
        {"10.0.0.1", "ip:10.0.0.1"},
        {"10.0.0.1:69", "ep:10.0.0.1:69"},
        {"\"42\"", "str:42"},
        {"  true  ", "bool:true"},
        {"a'b-c", "str:a'b-c"},
        {"'a' + 'b'", "str:a' + 'b"},
        {"1 + 2", "str:1 + 2"},
        {"$USLEEP(1000000)", "fn:$USLEEP(1000000)"},
        {"/srv/tftp/[x]", "str:/srv/tftp/[x]"},
    };
    for (const auto& row : table) {
        CExpression expression(&evaluator, row.text);
        EXPECT_EQ(describe(*expression), row.values) << row.text;
        // The text is kept as given, with its blanks, even where the value is read without them.
        EXPECT_EQ(expression.text(), row.text);
        EXPECT_FALSE(expression.isEmpty());
    }
}

TEST(CExpression, BracketedExpressions) {
    CTestEval evaluator;
    // Values come with the last expression first, so "[1, 2]" gives 2 and then 1. Inside brackets
    // ":" is an operator, which splits the path into "C" and "\tftp\root".
    const struct {
        const char* text;
        const char* values;
    } table[] = {
        {"[1+2]", "int:3"},
        {"[ 1 + 2 ]", "int:3"},
        {"   [1 + 2]  ", "int:3"},
        {"[1, 2]", "int:2 int:1"},
        {"[C:\\tftp\\root]", "str:\\tftp\\root str:C"},
        {"['a' + 'b']", "str:ab"},
    };
    for (const auto& row : table)
        EXPECT_EQ(valuesOf(evaluator, row.text), row.values) << row.text;
}

TEST(CExpression, EmptyText) {
    CTestEval evaluator;
    CRecordingFacade facade;
    evaluator.setExceptionFacadeSource([&] { return &facade; });
    CExpression expression(&evaluator, "[1]");
    // Empty text drops the tree altogether, whereas "[]" further down leaves a tree without
    // elements; isEmpty() is true for both.
    expression = "";
    EXPECT_TRUE(expression.isEmpty());
    EXPECT_TRUE(expression.tree().isNull());
    EXPECT_EQ(expression.text(), "");
    EXPECT_EQ(expression.postfixText(), "");
    auto e = caught([&] { *expression; });
    EXPECT_EQ(e.message().formatted(), "Cannot execute expression ''.");
    EXPECT_EQ(e.reason().formatted(), "Expression does not evaluate.");
    EXPECT_EQ(facade.texts, std::vector<std::string>{"Cannot execute expression. (Invalid syntax tree.)"});

    expression = "[]";
    EXPECT_TRUE(expression.isEmpty());
    EXPECT_FALSE(expression.tree().isNull());
}

// The wrapper names what was compiled; the cause goes to the thread's exception stack.
TEST(CExpression, CompileFailures) {
    CTestEval evaluator;
    CRecordingFacade facade;
    evaluator.setExceptionFacadeSource([&] { return &facade; });
    // The quoted column differs from the text only in the third row, where the message leaves out
    // the outer blanks. "[ ]" fails although "[]" compiles.
    const struct {
        const char* text;
        const char* quoted;
        const char* cause;
    } table[] = {
        {"[(1]", "[(1]", "Cannot parse expression '[(1]'. (Mismatched parentheses.)"},
        {"[ ]", "[ ]", "Invalid expression. (Expression '[ ]' evaluates to nothing.)"},
        {"  ''  ", "''", "Cannot interpret variant. (Type cannot be deduced from an empty value.)"},
        {"[1 + '']", "[1 + '']", "Cannot interpret variant. (Type cannot be deduced from an empty value.)"},
    };
    for (const auto& row : table) {
        // The facade collects texts across calls, so it is emptied for each row; otherwise the
        // causes of earlier rows would fail the comparison below.
        facade.texts.clear();
        CRuleExpression expression(&evaluator, "[1 + 2]");
        auto e = caught([&] { expression = row.text; });
        EXPECT_EQ(e.message().formatted(), std::string("Cannot parse expression '") + row.quoted + "'.");
        EXPECT_EQ(e.reason().formatted(), "Expression does not evaluate.");
        EXPECT_EQ(e.where(), "CExpression::operator=");
        EXPECT_EQ(e.className(), "class hlx::CExpression *");
        EXPECT_EQ(e.module(), "exp_eval");
        EXPECT_EQ(e.severity(), CException::error);
        EXPECT_EQ(facade.texts, std::vector<std::string>{row.cause});
        // The previous text and tree stay.
        EXPECT_EQ(expression.text(), "[1 + 2]");
        // Executing after the failed assignment shows that the old tree still works, not just that
        // the old text is kept.
        EXPECT_EQ(describe(*expression), "int:3");
    }
}

TEST(CExpression, ExecutionFailure) {
    CTestEval evaluator;
    CRecordingFacade facade;
    evaluator.setExceptionFacadeSource([&] { return &facade; });
    // Compiles without error, because function names are looked up only on execution. One unknown
    // function fails the whole list, even with a valid call beside it.
    CRuleExpression expression(&evaluator, "[$ARGS(1), $NOPE()]");
    auto e = caught([&] { *expression; });
    EXPECT_EQ(e.message().formatted(), "Cannot execute expression '[$ARGS(1), $NOPE()]'.");
    EXPECT_EQ(e.where(), "CExpression::operator*");
    EXPECT_EQ(e.className(), "class hlx::CExpression *");
    EXPECT_EQ(facade.texts, std::vector<std::string>{"Runtime error. (Unknown function 'NOPE'.)"});

    // Without a source the cause is dropped, and the wrapper still comes.
    CTestEval alone;
    CExpression other(&alone, "[$NOPE()]");
    EXPECT_EQ(caught([&] { *other; }).where(), "CExpression::operator*");
}

TEST(CExpression, CopiesShareTheTree) {
    CTestEval evaluator;
    CExpression first(&evaluator, "[1 + 2]");
    CExpression copy(first);
    EXPECT_EQ(copy.tree().get(), first.tree().get());
    EXPECT_EQ(copy.text(), "[1 + 2]");
    EXPECT_EQ(describe(*copy), "int:3");
    EXPECT_TRUE(copy == first);

    // New text gives copy a tree of its own; the one it shared is not altered, so first still
    // evaluates to 3.
    copy = "[2 * 5]";
    EXPECT_NE(copy.tree().get(), first.tree().get());
    EXPECT_EQ(describe(*first), "int:3");
    EXPECT_EQ(describe(*copy), "int:10");
    EXPECT_TRUE(copy != first);

    // Assignment takes text and tree; the own result list stays until the next execution.
    CMultiVariant& result = *first;
    first = copy;
    // result refers to the list inside first, which still holds the 3 of the earlier run although
    // text and tree are already those of copy.
    EXPECT_EQ(describe(result), "int:3");
    EXPECT_EQ(first.text(), "[2 * 5]");
    EXPECT_EQ(describe(*first), "int:10");
}

TEST(CExpression, EqualityAndPostfixText) {
    CTestEval evaluator;
    EXPECT_TRUE(CExpression(&evaluator, "[1+2]") == CExpression(&evaluator, "[1+2]"));
    // Spacing alone makes two expressions unequal, since the texts differ even though both hold
    // the same tokens.
    EXPECT_FALSE(CExpression(&evaluator, "[1+2]") == CExpression(&evaluator, "[1 + 2]"));
    // The parser emits 1 2 3 * + and the first token sits at the back, so reading from the front
    // gives "+*321".
    EXPECT_EQ(CExpression(&evaluator, "[1+2*3]").postfixText(), "+*321");
    EXPECT_EQ(CExpression(&evaluator, "[$F(a)]").postfixText(), "$aF");

    // Built without text, neither side has a tree, and comparing them throws instead of reporting
    // equality.
    const CExpression none(&evaluator);
    auto e = caught([&] { (void)(none == CExpression(&evaluator)); });
    EXPECT_EQ(e.message().formatted(), "Cannot dereference pointer.");
}
