#include "ExpEvalTestSupport.h"
#include "exp_eval/CSyntaxTreeProxy.h"
#include "exp_eval/CValueForm.h"

#include <gtest/gtest.h>
#include <string>

using namespace exptest;
using hlx::CSyntaxTreePtr;
using hlx::CValueForm;

// What the form of a rule says it gives, and, for every rule that runs, that the value it gives is of a
// type the form allows: the form never rules out what a run gives.
TEST(CValueForm, TheFormOfARuleSaysWhatItsValueCanBe) {
    CExpEval evaluator(nullptr);
    const struct {
        const char* text;
        const char* types;
    } cases[] = {
        {"[true]", "boolean"},
        {"[1]", "integer"},
        {"[\"abc\"]", "string"},
        {"[10.0.0.1]", "ip address"},
        {"[1 == 1]", "boolean"},
        {"['a' != 'b' && 1 < 2]", "boolean"},
        {"[1 || 0]", "boolean"},
        {"[!1]", "boolean"},
        {"[1 + 2]", "integer"},
        {"['a' + 'b']", "string"},
        {"[2 * 3 - 1]", "integer"},
        {"['a' * 2]", "no value"},
        {"[true + true]", "no value"},
        {"[-'a']", "no value"},
        {"[-1]", "integer"},
        {"[~1]", "integer"},
        {"[1 & 3]", "integer"},
        {"[1 == 1 ? 'a' : 2]", "string or integer"},
        {"[1 == 1 ? true : false]", "boolean"},
        {"[$UCASE('a')]", "unknown or ip address or boolean or time or string or byte sequence or integer or "
                          "ip endpoint or uinteger"},
        {"[$UCASE('a') + 1]", "ip address or time or string or byte sequence or integer or uinteger"},
        {"[$UCASE('a') == 'A']", "boolean"},
    };
    for (const auto& c : cases) {
        const CSyntaxTreePtr tree = compiled(evaluator, c.text);
        const CValueForm form(*tree.get(), 0);
        EXPECT_EQ(form.text(), c.types) << c.text;
        CMultiVariant result;
        try {
            evaluator.execute(result, tree);
        } catch (const hlx::CException&) {
            continue;
        }
        ASSERT_FALSE(result.empty()) << c.text;
        EXPECT_TRUE(form.mayGive(static_cast<CVariantType::value_t>(result.begin()->type().type())))
            << c.text << " gave " << describe(*result.begin());
    }
}

// Element 0 is the expression written last, whose value the result list holds first; an element that is
// not there gives nothing.
TEST(CValueForm, EachTopLevelExpressionHasItsOwnForm) {
    CExpEval evaluator(nullptr);
    const CSyntaxTreePtr tree = compiled(evaluator, "[1, true]");
    ASSERT_EQ(tree.get()->size(), 2);
    EXPECT_EQ(CValueForm(*tree.get(), 0).text(), "boolean");
    EXPECT_EQ(CValueForm(*tree.get(), 1).text(), "integer");
    EXPECT_TRUE(CValueForm(*tree.get(), 2).givesNothing());
    CMultiVariant result;
    evaluator.execute(result, tree);
    EXPECT_EQ(describe(result), "bool:true int:1");
}
