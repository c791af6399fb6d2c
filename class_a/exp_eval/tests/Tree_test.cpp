#include "ExpEvalTestSupport.h"
#include "exp_eval/CArithmeticExprNode.h"
#include "exp_eval/CFuncExprNode.h"
#include "exp_eval/CNodeBase.h"
#include "exp_eval/CNodeBaseFactory.h"
#include "exp_eval/CSyntaxTreeProxy.h"
#include "exp_eval/CTerminalNode.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <memory>

using namespace exptest;
using hlx::CNodeBaseFactory;
using hlx::CNodeBaseFactoryPtr;
using hlx::CSyntaxTreeProxy;
using hlx::CSyntaxTreePtr;
using hlx::test::caught;

namespace {

CSyntaxTreeProxy proxyOf(CExpEval& evaluator, const std::string& text) {
    return *compiled(evaluator, text).get();
}

// The exception of running the tree itself, not the wrapping of CExpression.
hlx::CException runFailure(CExpEval& evaluator, const std::string& text) {
    CSyntaxTreePtr tree = compiled(evaluator, text);
    return caught([&] {
        CMultiVariant result;
        evaluator.execute(result, tree);
    });
}

CVariant integer(int64_t value) {
    return CVariant(value);
}

} // namespace

TEST(Tree, OneParseElementPerTopLevelExpression) {
    CTestEval evaluator;
    CSyntaxTreePtr sum = compiled(evaluator, "1 + 2");
    ASSERT_EQ(sum->size(), 1);
    EXPECT_NE(dynamic_cast<hlx::CArithmeticExprNode*>(sum->_find(0).get()), nullptr);

    CSyntaxTreePtr pair = compiled(evaluator, "1, 2");
    ASSERT_EQ(pair->size(), 2);
    CMultiVariant values;
    evaluator.execute(values, pair);
    EXPECT_EQ(describe(values), "int:2 int:1");
    EXPECT_EQ(describe(pair->_find(0)->value()), "int:2");
    EXPECT_EQ(describe(pair->_find(1)->value()), "int:1");
    CVariant last;
    evaluator.execute(last, pair);
    EXPECT_EQ(describe(last), "int:1");

    auto e = caught([&] { pair->_find(2); });
    EXPECT_EQ(e.message().formatted(), "Unable to find parse element with index 2.");
    EXPECT_EQ(e.reason().formatted(), "Element does not exist.");
    EXPECT_EQ(e.where(), "CSyntaxTreeProxy::_find");
    EXPECT_EQ(e.className(), "class hlx::CSyntaxTreeProxy const *");
}

// The handler finds the first argument at the back, and the call's value is its last result.
TEST(Tree, FunctionArguments) {
    CTestEval evaluator;
    EXPECT_EQ(valuesOf(evaluator, "[$TWO(a, b, c)]"), "str:y");
    EXPECT_EQ(valuesOf(evaluator, "[$TWO()]"), "str:y");
    EXPECT_EQ(valuesOf(evaluator, "[$TWO]"), "str:y");
    const std::vector<std::string> calls = {"str:c str:b str:a", "", ""};
    EXPECT_EQ(evaluator.calls, calls);

    evaluator.calls.clear();
    EXPECT_EQ(valuesOf(evaluator, "[$ARGS(1 + 2, $ARGS(x), '$x')]"), "str:$x");
    const std::vector<std::string> nested = {"str:x", "str:$x str:x int:3"};
    EXPECT_EQ(evaluator.calls, nested);
}

TEST(Tree, FunctionFailures) {
    CTestEval evaluator;
    auto e = runFailure(evaluator, "$NONE()");
    EXPECT_EQ(e.message().formatted(), "Failed to execute function 'NONE'.");
    EXPECT_EQ(e.reason().formatted(), "Function did not return a result.");
    EXPECT_EQ(e.where(), "CFuncExprNode::interpret");

    e = runFailure(evaluator, "$ucase('a')");
    EXPECT_EQ(e.message().formatted(), "Runtime error.");
    EXPECT_EQ(e.reason().formatted(), "Unknown function 'ucase'.");
    EXPECT_EQ(e.where(), "CExpEval::callback");
    EXPECT_EQ(e.className(), "static");

    const struct {
        const char* text;
        const char* message;
        const char* reason;
    } arity[] = {
        {"$IF(true, 1)", "Failed to execute function $IF().", "Not enough arguments."},
        {"$IF()", "Failed to execute function $IF().", "Not enough arguments."},
        {"$IF(true, 1, 2, 3)", "Failed to execute function $IF().", "Too many arguments."},
        {"$USLEEP()", "Failed to execute function $USLEEP().", "Not enough arguments."},
        {"$USLEEP(1, 2)", "Failed to execute function $USLEEP().", "Too many arguments."},
    };
    for (const auto& row : arity) {
        e = runFailure(evaluator, row.text);
        EXPECT_EQ(e.message().formatted(), row.message) << row.text;
        EXPECT_EQ(e.reason().formatted(), row.reason) << row.text;
        EXPECT_EQ(e.className(), "static");
        EXPECT_EQ(e.module(), "exp_eval");
    }
}

// Missing operands build without error; reaching them fails.
TEST(Tree, MissingOperands) {
    CTestEval evaluator;
    for (const char* text : {"* 2", "a ? b", "a ? : b", "1 + $", "?"}) {
        auto e = runFailure(evaluator, text);
        EXPECT_EQ(e.message().formatted(), "Left operand not defined.") << text;
        EXPECT_EQ(e.reason().formatted(), "Parser failed to know why expression is invalid.");
        EXPECT_EQ(e.where(), "CNonterminalNode::getLeft");
        EXPECT_EQ(e.className(), "class hlx::CNonterminalNode const *");
    }
    // The builder takes the right operand first, so only a node built by hand lacks just that one.
    auto* term = new hlx::CIntegerTermNode(&evaluator);
    term->setValue(integer(1));
    hlx::CArithmeticExprNode sum(term, &evaluator);
    sum.setOperator(COperator(COperator::kAdd));
    auto e = caught([&] { sum.interpret(); });
    EXPECT_EQ(e.message().formatted(), "Right operand not defined.");
    EXPECT_EQ(e.where(), "CNonterminalNode::getRight");
}

TEST(Tree, FactoryDispatch) {
    CTestEval evaluator;
    CNodeBaseFactory factory(&evaluator);
    for (int32_t code : {COperator::kColon, COperator::kComma, COperator::kOpen, COperator::kClose}) {
        auto e = caught([&] { CNodeBaseFactory::_evaluateType(&factory, CToken(COperator(code))); });
        EXPECT_EQ(e.message().formatted(), "Cannot evaluate operator type '" + COperator(code).text() + "'.");
        EXPECT_EQ(e.reason().formatted(), "No conversion for this type.");
        EXPECT_EQ(e.where(), "CVariantConversion::_evaluateType");
        EXPECT_EQ(e.className(), "static");
        EXPECT_EQ(e.module(), "exp_eval");
    }
    // Code 0 builds nothing; every value type has a term.
    CNodeBaseFactory::_evaluateType(&factory, CToken(COperator()));
    EXPECT_TRUE(factory.stack().empty());
    for (int32_t type = 0; type < CVariantType::kCount; ++type)
        CNodeBaseFactory::_evaluateType(&factory, CToken(CVariant(CVariantType(type))));
    EXPECT_EQ(factory.stack().size(), 9u);
    // A popped node belongs to the caller; the factory deletes the ones it still holds.
    std::unique_ptr<hlx::CNodeBase> top(factory.pop());
    EXPECT_EQ(top->value().type().type(), CVariantType::kUInteger);
}

TEST(Tree, PopOnEmptyStackGivesNull) {
    CNodeBaseFactory factory(nullptr);
    EXPECT_EQ(factory.pop(), nullptr);
    CMultiVariant values;
    values.push_back(integer(1));
    factory.values(values);
    EXPECT_TRUE(values.empty());
}

// "$$" builds the same call as "$".
TEST(Tree, CustomCallToken) {
    CTestEval evaluator;
    CVariant name(CVariantType::kString, "ARGS");
    name.setSubtype(CVariantSubType::kFunctionName);
    const CTokenList postfix = {CToken(COperator(COperator::kCustomCall)), CToken(integer(7)), CToken(name)};
    CSyntaxTreePtr tree(new CSyntaxTreeProxy(evaluator._buildTree("", postfix), postfix));
    CVariant value;
    evaluator.execute(value, tree);
    EXPECT_EQ(describe(value), "int:7");
}

TEST(Tree, FailedBuildFreesItsNodes) {
    CTestEval evaluator;
    const CTokenList postfix = {CToken(COperator(COperator::kColon)), CToken(integer(2)), CToken(integer(1))};
    caught([&] { evaluator._buildTree("", postfix); });
}

TEST(Tree, ProxyEqualityComparesPostfixLists) {
    CTestEval evaluator;
    EXPECT_TRUE(proxyOf(evaluator, "1+2") == proxyOf(evaluator, "  1 +   2 "));
    EXPECT_TRUE(proxyOf(evaluator, "1 - 2 + 3") == proxyOf(evaluator, "(1 - 2) + 3"));
    EXPECT_FALSE(proxyOf(evaluator, "1+2") == proxyOf(evaluator, "1+3"));
    EXPECT_FALSE(proxyOf(evaluator, "1+2") == proxyOf(evaluator, "1+2, 3"));
    EXPECT_FALSE(proxyOf(evaluator, "-1") == proxyOf(evaluator, "1 - 1"));

    CSyntaxTreeProxy copy = proxyOf(evaluator, "1, 2");
    EXPECT_EQ(copy.size(), 2);
    CSyntaxTreeProxy assigned;
    EXPECT_EQ(assigned.size(), 0);
    assigned = copy;
    EXPECT_EQ(assigned.size(), 2);
    EXPECT_EQ(assigned._find(1).get(), copy._find(1).get());
}

TEST(Tree, AFactoryIsTakenOverOnce) {
    CTestEval evaluator;
    const CTokenList postfix = {CToken(integer(1))};
    CNodeBaseFactoryPtr factory = evaluator._buildTree("", postfix);
    CSyntaxTreeProxy first(factory, postfix);
    auto e = caught([&] { CSyntaxTreeProxy second(factory, postfix); });
    EXPECT_EQ(e.message().formatted(), "Cannot build syntax tree.");
}
