/*
 * Checks how an expression works together with its evaluator: execute lends the request to the
 * evaluator for one run and takes it back whether the rule succeeds or throws. Syntax errors come
 * when the text is compiled, rule failures when it is executed.
 */
#include "test_support/hlx_test.h"
#include "tftp_base/CTFTPEval.h"
#include "tftp_base/CTFTPExpression.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <gtest/gtest.h>

using hlx::test::caught;

TEST(CTFTPExpression, TheEvaluatorHoldsTheRequestOnlyWhileTheRuleRuns) {
    hlx::test::CFakeTFTPController controller;
    CTFTPEval evaluator(&controller);
    CStatePtr state(new CState);
    state.get()->setReqFile("a.img");

    CTFTPExpression rename(&evaluator, "[$FILE.NAME('b.img')]");
    const hlx::CMultiVariant result = rename.execute(state);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result.back().boolean());
    EXPECT_TRUE(evaluator.state().isNull());
    // A reference left in the evaluator or the expression would keep the request alive beyond its
    // transfer; unique() shows that the caller's is the last one.
    EXPECT_TRUE(state.unique());
    // The caller sees the change, and so does the next rule.
    EXPECT_EQ(state.get()->reqFile(), "b.img");
    CTFTPExpression read(&evaluator);
    // An expression made with an evaluator alone gets its text later and keeps that evaluator.
    read = "[$FILE.NAME() == 'b.img']";
    EXPECT_TRUE(read.execute(state).back().boolean());

    CTFTPExpression failing(&evaluator, "[$FILE.NAME('c.img', 'd.img')]");
    const hlx::CException e = caught([&] { failing.execute(state); });
    // This is the outer exception, which quotes the whole rule; the function's own one stays
    // stacked in the facade until it is cleared.
    EXPECT_EQ(e.message().formatted(), "Cannot execute expression '[$FILE.NAME('c.img', 'd.img')]'.");
    EXPECT_TRUE(evaluator.state().isNull());
    EXPECT_TRUE(state.unique());
    EXPECT_EQ(state.get()->reqFile(), "b.img");
    controller.exceptionFacade()->clear();
}

TEST(CTFTPExpression, TextsCompileAsTheLanguageSays) {
    hlx::test::CFakeTFTPController controller;
    CTFTPEval evaluator(&controller);
    CStatePtr state(new CState);

    // Without brackets the text is its own value.
    CTFTPExpression root(&evaluator, "/srv/tftp");
    EXPECT_EQ(root.execute(state).back().string(), "/srv/tftp");
    CTFTPExpression empty(&evaluator);
    EXPECT_TRUE(empty.isEmpty());

    const hlx::CException e = caught([&] { CTFTPExpression broken(&evaluator, "[$FILE.NAME(]"); });
    EXPECT_EQ(e.message().formatted(), "Cannot parse expression '[$FILE.NAME(]'.");
    controller.exceptionFacade()->clear();
}

TEST(CTFTPExpression, AnEvaluatorWithoutRuleFunctionsIsRefused) {
    hlx::CExpEval plain(nullptr);
    CTFTPEval evaluator(nullptr);
    CTFTPExpression expression(&evaluator, "[1]");
    // Assigning through the base class swaps in an expression bound to a plain evaluator. The rule
    // itself is valid, so only the evaluator can make the run fail.
    static_cast<hlx::CExpression&>(expression) = hlx::CExpression(&plain, "[1]");
    const hlx::CException e = caught([&] { expression.execute(CStatePtr(new CState)); });
    EXPECT_EQ(hlx::CException(e).reason().formatted(), "The evaluator has no rule functions.");
}
