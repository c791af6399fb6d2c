#include "prst_generic/CWhereTemplate.h"
#include "standard/CException.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using kind_t = CWhereTemplate::CKind;
using parameters_t = std::vector<CWhereTemplate::CParameter>;

// The where text of the template with the parameters, or "fault <kind> <name>"; "not taken <name>"
// for the first parameter that the template does not hold.
std::string built(const std::string& text, const parameters_t& parameters) {
    CWhereTemplate chosen(text);
    for (const CWhereTemplate::CParameter& parameter : parameters)
        if (!chosen.take(parameter))
            return "not taken " + parameter.name;
    CWhereTemplate::CFault fault;
    const std::string where = chosen.build(fault);
    if (fault.kind != CWhereTemplate::CFault::none)
        return "fault " + std::to_string(fault.kind) + " " + fault.name;
    return where;
}

} // namespace

// Whatever stands beside a parameter, its value is one literal of the where text: inside the
// template's own literal with its quotes doubled, else a literal or number of its own, kept apart from
// a quote, a point or a character of a name that would run on into it.
TEST(WhereTemplate, EachValueIsOneLiteralWhateverStandsBesideItsParameter) {
    const struct {
        const char* title;
        std::string text;
        parameters_t parameters;
        std::string where;
    } cases[] = {
        {"plain", "T.NAME = [name]", {{"name", kind_t::text, "a'b"}}, "T.NAME = 'a''b'"},
        {"in a literal", "T.NAME like '[name]%'", {{"name", kind_t::text, "a'b"}}, "T.NAME like 'a''b%'"},
        {"after a doubled quote in a literal",
         "T.NAME = 'it''[name]'",
         {{"name", kind_t::text, "x'"}},
         "T.NAME = 'it''x'''"},
        {"after a quote pair", "T.NAME = ''[name]", {{"name", kind_t::text, "v"}}, "T.NAME = '' 'v'"},
        {"before a quote pair", "T.NAME = [name]''", {{"name", kind_t::text, "v"}}, "T.NAME = 'v' ''"},
        {"after a literal of a quote", "T.NAME = ''''[name]", {{"name", kind_t::text, "v"}}, "T.NAME = '''' 'v'"},
        {"after a letter: no blob", "T.DATA = x[name]", {{"name", kind_t::text, "41"}}, "T.DATA = x '41'"},
        {"before a letter", "T.NAME = [name]x", {{"name", kind_t::text, "v"}}, "T.NAME = 'v' x"},
        {"after a digit", "T.OID = 1[id]", {{"id", kind_t::integer, "5"}}, "T.OID = 1 5"},
        {"before an exponent", "T.OID = [id]e3", {{"id", kind_t::integer, "5"}}, "T.OID = 5 e3"},
        {"before a point", "T.OID = [id].5", {{"id", kind_t::integer, "5"}}, "T.OID = 5 .5"},
        {"after a point", "T.OID = 1.[x]", {{"x", kind_t::real, "5"}}, "T.OID = 1. 5"},
        {"after a parameter mark",
         "T.OID = ?[id] OR T.OID = :[id2]",
         {{"id", kind_t::integer, "5"}, {"id2", kind_t::integer, "6"}},
         "T.OID = ? 5 OR T.OID = : 6"},
        {"two numbers side by side",
         "T.OID = [a][b]",
         {{"a", kind_t::integer, "5"}, {"b", kind_t::integer, "6"}},
         "T.OID = 5 6"},
        {"two texts side by side",
         "T.NAME = [a][b]",
         {{"a", kind_t::text, "x"}, {"b", kind_t::text, "y"}},
         "T.NAME = 'x' 'y'"},
        {"a negative number after a minus", "T.OID -[id] > 0", {{"id", kind_t::integer, "-5"}}, "T.OID -(-5) > 0"},
        {"a negative number in a literal", "T.NAME = '[id]'", {{"id", kind_t::integer, " -5"}}, "T.NAME = '-5'"},
        {"a number beside an operator", "T.OID>=[id]", {{"id", kind_t::integer, "+7"}}, "T.OID>=7"},
        {"escapes",
         "T.NAME = '\\x29' AND T.OID = [id]\\x29",
         {{"id", kind_t::integer, "1"}},
         "T.NAME = ')' AND T.OID = 1)"},
        {"an escaped bracket",
         "T.NAME = '\\[name]' OR T.NAME = [name]",
         {{"name", kind_t::text, "n"}},
         "T.NAME = '[name]' OR T.NAME = 'n'"},
        {"letter case",
         "T.NAME = [NaMe] OR T.NAME = [name]",
         {{"name", kind_t::text, "n"}},
         "T.NAME = 'n' OR T.NAME = [name]"},
        // A name that ends in a backslash: its escape ends with the parameter.
        {"a backslash at a name's end", "[a\\][b]", {{"a\\", kind_t::text, "A"}, {"b", kind_t::text, "B"}}, "'A' 'B'"},
        // "\x]\" is an escape of the scan: no parameter ends inside it.
        {"an escape across a parameter's end", "[a\\x]\\[b]", {{"a\\x", kind_t::text, "A"}}, "not taken a\\x"},
        // The one after it is met, in the name that "[a" opens.
        {"the parameter after that escape", "[a\\x]\\[b]", {{"b", kind_t::text, "B"}}, "fault 2 b"},
        {"a parameter in a quoted name", "\"[p]\" = 1", {{"p", kind_t::integer, "1"}}, "fault 2 p"},
        {"a parameter in a comment", "T.A = 1 -- [p]", {{"p", kind_t::integer, "1"}}, "fault 2 p"},
        {"a line end in a value", "T.A = [p]", {{"p", kind_t::text, "a\nb"}}, "fault 3 p"},
        {"no number", "T.A = [p]", {{"p", kind_t::integer, "1e3"}}, "fault 3 p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(built(c.text, c.parameters), c.where);
    }
}

// Each parameter found is placed, whatever the escapes of the names around it: the build and the
// scan that found it step alike.
TEST(WhereTemplate, EveryParameterTakenIsPlaced) {
    const std::vector<std::string> names{"a", "a\\", "a\\x", "a\\x4", "a\\x41", "\\", "[", "]", "a[b", "a]b", "x"};
    const std::vector<std::string> pieces{"[a]", "\\[", "\\", "[b]", "\\x", "]", "'", "x", "[a\\x]", "[a\\]"};
    int taken = 0;
    for (const std::string& first : pieces)
        for (const std::string& second : pieces)
            for (const std::string& third : pieces) {
                const std::string text = first + second + third;
                CWhereTemplate chosen(text);
                std::vector<std::string> placed;
                for (const std::string& name : names)
                    if (chosen.take({name, kind_t::integer, "7"}))
                        placed.push_back(name);
                taken += static_cast<int>(placed.size());
                CWhereTemplate::CFault fault;
                std::string where;
                try {
                    where = chosen.build(fault);
                } catch (hlx::CException&) {
                    // A "\x" without its digits at the end.
                    continue;
                }
                if (fault.kind == CWhereTemplate::CFault::hidden)
                    continue;
                ASSERT_EQ(fault.kind, CWhereTemplate::CFault::none) << text;
                EXPECT_EQ(hlx::test::occurrences(where, "7"), placed.size()) << text;
            }
    EXPECT_GT(taken, 500);
}

TEST(WhereTemplate, AHexEscapeWithoutItsDigitsFailsTheBuildOnly) {
    CWhereTemplate chosen("T.A = [p] \\x4");
    ASSERT_TRUE(chosen.take({"p", kind_t::integer, "1"}));
    EXPECT_EQ(chosen.skeleton(), "T.A =   \\x4");
    CWhereTemplate::CFault fault;
    hlx::CException e = hlx::test::caught([&] { chosen.build(fault); });
    EXPECT_EQ(e.reason().formatted(), "Insufficient digits for a hex escape sequence.");
}

// The skeleton reads as the where text will: escapes processed, a blank for each parameter.
TEST(WhereTemplate, TheSkeletonHasTheWhereTextsQuotesAndParentheses) {
    const struct {
        std::string text;
        std::string skeleton;
    } cases[] = {
        {"T.NAME = [name]) OR (1 = 1", "T.NAME =  ) OR (1 = 1"},
        {"T.NAME = [name]\\x29 OR (1 = 1", "T.NAME =  ) OR (1 = 1"},
        {"T.NAME = '[name]' \\x27)\\x27", "T.NAME = ' ' ')'"},
        {"[other] = [name]", "[other] =  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CWhereTemplate chosen(c.text);
        chosen.take({"name"});
        EXPECT_EQ(chosen.skeleton(), c.skeleton);
    }
}

TEST(WhereTemplate, TypesGiveTheKindOfTheirValues) {
    EXPECT_EQ(CWhereTemplate::kindOf("string"), kind_t::text);
    EXPECT_EQ(CWhereTemplate::kindOf("ip"), kind_t::text);
    EXPECT_EQ(CWhereTemplate::kindOf("long"), kind_t::integer);
    EXPECT_EQ(CWhereTemplate::kindOf("domain_id"), kind_t::integer);
    EXPECT_EQ(CWhereTemplate::kindOf("time_stamp"), kind_t::integer);
    EXPECT_EQ(CWhereTemplate::kindOf("double"), kind_t::real);
    EXPECT_THROW(CWhereTemplate::kindOf("word"), hlx::CException);
}
