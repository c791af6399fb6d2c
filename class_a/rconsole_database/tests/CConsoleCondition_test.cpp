/*
 * Pins down the console's where grammar by its results: the exact reprint of accepted texts, the
 * exact reason of refused ones, the limits on depth and predicates, the joining of two conditions,
 * and a run over generated texts. Accepted output is fed back through compiled(), because printing
 * must be stable under a second parse, and then given to a CPolicyTable, where SQLite compiles it.
 * Refusals go through expectRefused(), which compares the reason and, where given, the location.
 * The generator at the end builds its texts from the grammar's own shapes and then damages some of
 * them.
 */
#include "rconsole_database/CConsoleCondition.h"
#include "rconsole_database/CRecordColumns.h"
#include "rconsole_database/tests/condition_tests.h"
#include "rconsole_database/tests/policy_table.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace condition_test;

namespace {

// The default is the policy table, so most cases name no columns; the same wrapper serves for the
// second pass over printed text.
std::string compiled(const std::string& where, const CRecordColumns& columns = policyColumns()) {
    return CConsoleCondition::compile(where, columns, kLocation);
}

// The separator goes between the copies and not after the last: repeated("1", 3, ",") gives
// "1,1,1", and zero copies give the empty text.
std::string repeated(const std::string& text, size_t times, const std::string& separator = "") {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += (i == 0 ? "" : separator) + text;
    return out;
}

// n predicates "T.PK = 0" ... joined by OR, as written by a user and as printed.
std::string predicates(size_t n, bool printed) {
    // predicates(2, false) is "pk=0 or pk=1" and predicates(2, true) is "T.PK = 0 OR T.PK = 1".
    // Counting starts at 0, so the 65th predicate reads pk=64.
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += (i == 0 ? "" : printed ? " OR " : " or ") + std::string(printed ? "T.PK = " : "pk=") + std::to_string(i);
    return out;
}

} // namespace

// Names come back in upper case with their prefix and keywords in upper case with single blanks
// between the words, but quoted text is kept byte for byte. So 'x'' OR ''1''=''1' stays one
// literal: its doubled quotes are printed doubled again and none of its content turns into code.
// Parentheses are kept even where they are redundant, whereas a pair of NOT cancels out.
TEST(ConsoleCondition, AcceptedTextsArePrintedAgainFromTheirParse) {
    struct Case {
        std::string where;
        std::string printed;
    };
    // Numbers are printed from their value and not from their spelling: 007 gives 7 and 3.50 gives
    // 3.5, while 1.0 keeps its fraction and so stays a real number. A large real is written out in
    // plain digits, since the grammar takes no exponent. A 1 with 23 zeros has no exact double,
    // hence the nearest one, 99999999999999991611392.0, is what appears.
    const Case cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"1=1", "1 = 1"},
        {"name like 'p%' and not (enabled = 0)", "T.NAME LIKE 'p%' AND NOT (T.ENABLED = 0)"},
        {"T.NAME IN ('a','b')", "T.NAME IN ('a', 'b')"},
        {"t.oid not in (1, -2, 3.50)", "T.OID NOT IN (1, -2, 3.5)"},
        {"pk between 1 and 5", "T.PK BETWEEN 1 AND 5"},
        {"Pk NoT bEtWeEn -1 AnD 007", "T.PK NOT BETWEEN -1 AND 7"},
        {"description is null or data IS NOT NULL", "T.DESCRIPTION IS NULL OR T.DATA IS NOT NULL"},
        {"name not like '_x%'", "T.NAME NOT LIKE '_x%'"},
        {"name = 'o''brien'", "T.NAME = 'o''brien'"},
        {"name='x'' OR ''1''=''1'", "T.NAME = 'x'' OR ''1''=''1'"},
        {"name = ''", "T.NAME = ''"},
        {"name = '; DELETE FROM tftp_policy -- /*'", "T.NAME = '; DELETE FROM tftp_policy -- /*'"},
        {"name = 'line\nfeed\t\xc3\xa9\x01'", "T.NAME = 'line\nfeed\t\xc3\xa9\x01'"},
        {"mod_time >= '2026-01-01'", "T.MOD_TIME >= '2026-01-01'"},
        {"name == description", "T.NAME == T.DESCRIPTION"},
        {"pk<>1 and pk!=2 and pk<3 and pk<=4 and pk>0 and pk>=0",
         "T.PK <> 1 AND T.PK != 2 AND T.PK < 3 AND T.PK <= 4 AND T.PK > 0 AND T.PK >= 0"},
        {"DI.domain_id IN (3, 7)", "DI.DOMAIN_ID IN (3, 7)"},
        {"di.DOMAIN_ID = pk", "DI.DOMAIN_ID = T.PK"},
        {"NOT NOT pk = 1", "T.PK = 1"},
        {"not not not (pk = 1)", "NOT (T.PK = 1)"},
        {"not(pk=1)", "NOT (T.PK = 1)"},
        {"((pk = 1))", "((T.PK = 1))"},
        {"(pk = 1 or pk = 2) and (name = 'a' or not name = 'b')",
         "(T.PK = 1 OR T.PK = 2) AND (T.NAME = 'a' OR NOT T.NAME = 'b')"},
        {"pk = 1 or pk = 2 and pk = 3", "T.PK = 1 OR T.PK = 2 AND T.PK = 3"},
        {"pk between 1 and 2 and pk = 3", "T.PK BETWEEN 1 AND 2 AND T.PK = 3"},
        {"pk = 0.1000000000000000055511151231257827", "T.PK = 0.1"},
        {"pk = 2.50", "T.PK = 2.5"},
        {"pk = 1.0", "T.PK = 1.0"},
        {"pk = -0.0", "T.PK = -0.0"},
        {"pk = 10000000000000000000000.0", "T.PK = 10000000000000000000000.0"},
        {"pk = 100000000000000000000000.0", "T.PK = 99999999999999991611392.0"},
        {"pk = -0", "T.PK = 0"},
        {"pk=-1", "T.PK = -1"},
        {"pk = -9223372036854775808", "T.PK = -9223372036854775808"},
        {"pk = 9223372036854775807", "T.PK = 9223372036854775807"},
        {"1 = 1 AND 'a' <> 'b'", "1 = 1 AND 'a' <> 'b'"},
        {"'a' IN (name, description, 'a')", "'a' IN (T.NAME, T.DESCRIPTION, 'a')"},
    };
    CPolicyTable table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::string out;
        try {
            out = compiled(c.where);
        } catch (hlx::CException& e) {
            ADD_FAILURE() << e.reason().formatted();
            // Going on here keeps the empty output from being compared as well, which would report
            // the same case several times, and lets the remaining cases run.
            continue;
        }
        EXPECT_EQ(out, c.printed);
        // What is passed on reads the same under the grammar again, and SQLite takes it.
        EXPECT_EQ(compiled(out), out);
        // An empty compileError() means that SQLite accepted the condition.
        EXPECT_EQ(table.compileError(out), "");
    }
}

// The quote in the reason starts at the token that cannot be used, not at the start of the text.
// In "name = 'a' || 'b'" the first three words form a complete predicate, so it starts at "||". An
// unclosed literal is quoted from its opening quote, and a text that ends too early gives an empty
// quote: in "1 = 1 AND 2" the 2 is a valid operand, and what fails is the end after it.
TEST(ConsoleCondition, AnythingElseIsRefusedNearItsFirstUnsupportedToken) {
    // The unknown-column reason is for names that have an acceptable form, bare or behind T. or
    // DI., and it quotes them as the user wrote them. Another prefix, as in P.NAME, is already a
    // refusal of the clause. SQLite's implicit rowid is unknown too, because the registered
    // columns decide and not what the database would resolve.
    const std::string unknown = " for records of type policy.";
    struct Case {
        std::string where;
        std::string reason;
    };
    // The sign is read together with the digits: 9223372036854775808 exceeds a 64-bit integer and
    // is refused, though the same digits behind a minus are accepted, and "1-1" fails at "-1". The
    // quote is cut at 40 bytes, so a 1 with 400 zeros, too large for a double, shows 39 of them.
    // The case with a NUL passes its length of 12, since the string would otherwise end at the
    // NUL.
    const Case cases[] = {
        {"1=1; DELETE FROM tftp_policy", "Unsupported 'where' clause near '; DELETE FROM tftp_policy'."},
        {"1=1) OR (1=1", "Unsupported 'where' clause near ') OR (1=1'."},
        {"1=1 -- x", "Unsupported 'where' clause near '-- x'."},
        {"1=1 /* x */", "Unsupported 'where' clause near '/* x */'."},
        {"name = 'a' || 'b'", "Unsupported 'where' clause near '|| 'b''."},
        {"lower(name) = 'x'", "Unsupported 'where' clause near 'lower(name) = 'x''."},
        {"name = (SELECT 1)", "Unsupported 'where' clause near '(SELECT 1)'."},
        {"(SELECT 1)", "Unsupported 'where' clause near 'SELECT 1)'."},
        {"EXISTS (SELECT 1)", "Unsupported 'where' clause near 'EXISTS (SELECT 1)'."},
        {"pk IN (SELECT SRC_PK FROM hlx_domain_id)",
         "Unsupported 'where' clause near 'SELECT SRC_PK FROM hlx_domain_id)'."},
        {"name = NULL", "Unsupported 'where' clause near 'NULL'."},
        {"name IS 'x'", "Unsupported 'where' clause near ''x''."},
        {"name NOT NULL", "Unsupported 'where' clause near 'NULL'."},
        {"name = 'a' COLLATE NOCASE", "Unsupported 'where' clause near 'COLLATE NOCASE'."},
        {"name LIKE 'a' ESCAPE '!'", "Unsupported 'where' clause near 'ESCAPE '!''."},
        {"name GLOB 'a'", "Unsupported 'where' clause near 'GLOB 'a''."},
        {"P.NAME = 'x'", "Unsupported 'where' clause near 'P.NAME = 'x''."},
        {"main.tftp_policy.NAME = 'x'", "Unsupported 'where' clause near 'main.tftp_policy.NAME = 'x''."},
        {"T. NAME = 'x'", "Unsupported 'where' clause near 'T. NAME = 'x''."},
        {"T.*", "Unsupported 'where' clause near 'T.*'."},
        {"\"NAME\" = 'x'", "Unsupported 'where' clause near '\\\"NAME\\\" = 'x''."},
        {"`NAME` = 'x'", "Unsupported 'where' clause near '`NAME` = 'x''."},
        {"[NAME] = 'x'", "Unsupported 'where' clause near '[NAME] = 'x''."},
        {"name = 'open", "Unsupported 'where' clause near ''open'."},
        {"name = 'it''s", "Unsupported 'where' clause near ''it''s'."},
        {std::string("name = 'a\0b'", 12), "Unsupported 'where' clause near ''a\\x00b''."},
        {"name = x'41'", "Unsupported 'where' clause near 'x'41''."},
        {"pk = ?", "Unsupported 'where' clause near '?'."},
        {"pk = :a", "Unsupported 'where' clause near ':a'."},
        {"pk = 1 + 1", "Unsupported 'where' clause near '+ 1'."},
        {"pk = -pk", "Unsupported 'where' clause near '-pk'."},
        {"pk = - 1", "Unsupported 'where' clause near '- 1'."},
        {"pk = 1-1", "Unsupported 'where' clause near '-1'."},
        {"pk = 0x10", "Unsupported 'where' clause near '0x10'."},
        {"pk = 1e5", "Unsupported 'where' clause near '1e5'."},
        {"pk = 1.", "Unsupported 'where' clause near '1.'."},
        {"pk = .5", "Unsupported 'where' clause near '.5'."},
        {"pk = 1.2.3", "Unsupported 'where' clause near '1.2.3'."},
        {"pk = 9223372036854775808", "Unsupported 'where' clause near '9223372036854775808'."},
        {"pk = 1" + std::string(400, '0') + ".5", "Unsupported 'where' clause near '1" + std::string(39, '0') + "'."},
        {"pk = true", "Unsupported 'where' clause near 'true'."},
        {"NOT", "Unsupported 'where' clause near ''."},
        {"name", "Unsupported 'where' clause near ''."},
        {"name =", "Unsupported 'where' clause near ''."},
        {"name = 'a' AND", "Unsupported 'where' clause near ''."},
        {"(pk = 1", "Unsupported 'where' clause near ''."},
        {"()", "Unsupported 'where' clause near ')'."},
        {"pk IN ()", "Unsupported 'where' clause near ')'."},
        {"pk IN 1", "Unsupported 'where' clause near '1'."},
        {"pk IN (1,)", "Unsupported 'where' clause near ')'."},
        {"pk BETWEEN 1 OR 2", "Unsupported 'where' clause near 'OR 2'."},
        {"pk NOT = 1", "Unsupported 'where' clause near '= 1'."},
        {"pk =< 1", "Unsupported 'where' clause near '< 1'."},
        {"pk ! = 1", "Unsupported 'where' clause near '! = 1'."},
        {"1 = 1 AND 2", "Unsupported 'where' clause near ''."},
        {"pk = 1 pk = 2", "Unsupported 'where' clause near 'pk = 2'."},
        {"name = \xe2\x80\x98x\xe2\x80\x99", "Unsupported 'where' clause near '\\xE2\\x80\\x98x\\xE2\\x80\\x99'."},
        {"pk = 1 \x01\n; DROP TABLE tftp_policy",
         "Unsupported 'where' clause near '\\x01\\n; DROP TABLE tftp_policy'."},
        {"pk = 1 ;" + std::string(100, 'x'), "Unsupported 'where' clause near ';" + std::string(39, 'x') + "'."},
        {"pass = 'x'", "Unknown column 'pass'" + unknown},
        {"T.Pass = 'x'", "Unknown column 'T.Pass'" + unknown},
        {"name = rowid", "Unknown column 'rowid'" + unknown},
        {"DI.NAME = 'x'", "Unknown column 'DI.NAME'" + unknown},
        {"DI.SRC_TABLE = 'x'", "Unknown column 'DI.SRC_TABLE'" + unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        expectRefused([&] { compiled(c.where); }, c.reason);
    }
}

TEST(ConsoleCondition, TheDomainIdIsAColumnOfTheSecuredTypesOnly) {
    // A bare name means a column of the table itself. This table has its own DOMAIN_ID, which
    // therefore prints with T. and is not taken for the one of the membership rows.
    EXPECT_EQ(compiled("domain_id = 1 and access_id <> 2", accessControlColumns()),
              "T.DOMAIN_ID = 1 AND T.ACCESS_ID <> 2");
    expectRefused([] { compiled("DI.DOMAIN_ID = 1", accessControlColumns()); },
                  "Unknown column 'DI.DOMAIN_ID' for records of type access_control.");
    // The same text compiles for the policy table, so the outcome depends on the column set that
    // is passed in.
    expectRefused([] { compiled("name = 'x'", accessControlColumns()); },
                  "Unknown column 'name' for records of type access_control.");
    // The refusal carries the location of the command that checks.
    expectRefused([] { CConsoleCondition::compile("x", policyColumns(), "CCmdCountPersistent::execute"); },
                  "Unknown column 'x' for records of type policy.", "CCmdCountPersistent::execute");
}

TEST(ConsoleCondition, SixteenLevelsOfParenthesesAndSixtyFourPredicatesAreTheLimits) {
    const std::string inner = "pk = 1";
    EXPECT_EQ(compiled(repeated("(", 16) + inner + repeated(")", 16)),
              repeated("(", 16) + "T.PK = 1" + repeated(")", 16));
    // The seventeenth parenthesis is the first one refused, so the quote begins there: "(pk = 1"
    // and 17 closing ones are 24 bytes, short enough to be shown whole.
    expectRefused([&] { compiled(repeated("(", 17) + inner + repeated(")", 17)); },
                  "Unsupported 'where' clause near '(pk = 1" + repeated(")", 17) + "'.");
    // Levels, not pairs: many groups side by side are fine.
    EXPECT_EQ(compiled(repeated("(" + repeated("(", 15) + inner + repeated(")", 15) + ")", 4, " and ")),
              repeated(repeated("(", 16) + "T.PK = 1" + repeated(")", 16), 4, " AND "));
    // The parentheses of an IN list are no level.
    EXPECT_EQ(compiled(repeated("(", 16) + "pk in (1)" + repeated(")", 16)),
              repeated("(", 16) + "T.PK IN (1)" + repeated(")", 16));
    // A long run of NOT is no nesting: it costs no stack, and is printed as the one NOT or none that
    // it amounts to, which SQLite's parser takes however deep the parentheses.
    EXPECT_EQ(compiled(repeated("NOT ", 100000) + "pk = 1"), "T.PK = 1");
    // An odd count leaves one NOT, where the even count before it leaves none.
    EXPECT_EQ(compiled(repeated("NOT ", 100001) + "pk = 1"), "NOT T.PK = 1");
    // Three NOTs shrink to one at each of the 16 levels and once more in front of the predicate,
    // so 17 of the 49 that were...
    EXPECT_EQ(compiled(repeated("NOT NOT NOT (", 16) + "NOT NOT NOT pk = 1" + repeated(")", 16)),
              repeated("NOT (", 16) + "NOT T.PK = 1" + repeated(")", 16));

    // Exactly at the limit: the predicates run from pk=0 to pk=63.
    EXPECT_EQ(compiled(predicates(64, false)), predicates(64, true));
    // SQLite takes what the limits let through.
    CPolicyTable table;
    // These shapes press hardest on SQLite's parser: a NOT at each of the 16 levels, 64 predicates
    // in a row, and both limits at once. A condition that passed the grammar and failed here would
    // reach the database and break there.
    for (const std::string& limit : {repeated("NOT (", 16) + "NOT pk IN (1)" + repeated(")", 16), predicates(64, true),
                                     repeated("(", 16) + predicates(64, true) + repeated(")", 16)})
        EXPECT_EQ(table.compileError(compiled(limit)), "");
    // The refusal points at the predicate that exceeds the limit, not at the start of the text.
    expectRefused([] { compiled(predicates(65, false)); }, "Unsupported 'where' clause near 'pk=64'.");
    // Every predicate counts, the IN and BETWEEN forms and those in parentheses alike.
    const std::string mixed = repeated("(pk in (1, 2) or pk between 1 and 2)", 32, " and ");
    // Each group holds two predicates, so 32 groups make exactly 64. The "and" inside a BETWEEN
    // starts no new predicate; otherwise this text would already be over the limit.
    EXPECT_NO_THROW(compiled(mixed));
    expectRefused([&] { compiled(mixed + " and pk is null"); }, "Unsupported 'where' clause near 'pk is null'.");
    // A list of any length is one predicate.
    EXPECT_NO_THROW(compiled("pk in (" + repeated("1", 10000, ",") + ")"));
}

TEST(ConsoleCondition, AndConditionsJoinsTwoConditionsInParentheses) {
    struct Case {
        std::string first;
        std::string second;
        std::string joined;
    };
    // The added parentheses matter because AND binds tighter than OR. Without them, "T.PK = 1 OR
    // T.PK = 2" followed by the domain condition would restrict the second comparison alone, and
    // the row with key 1 would come back from any domain.
    const Case cases[] = {
        {"", "", ""},
        {"T.PK = 1", "", "T.PK = 1"},
        {"", " DI.DOMAIN_ID IN  (3,7)", " DI.DOMAIN_ID IN  (3,7)"},
        {"T.PK = 1 OR T.PK = 2", " DI.DOMAIN_ID IN  (3,7)", "(T.PK = 1 OR T.PK = 2) AND ( DI.DOMAIN_ID IN  (3,7))"},
        {" a ", " b ", "( a ) AND ( b )"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CConsoleCondition::andConditions(c.first, c.second), c.joined) << c.first << "|" << c.second;
    // A part that would close its own parenthesis and reach out of the other's is refused, though the
    // joined text would balance; the parentheses in quotes are no part of the code.
    const Case unbalanced[] = {
        {"T.NAME = 'x') OR (1 = 1", " DI.DOMAIN_ID IN  (3)", ""},
        {"T.PK > 5", "1=1) OR (1=1", ""},
        {"(T.PK > 5", "T.PK < 9)", ""},
        {"T.NAME = ')'", "T.PK > 5)", ""},
    };
    // Each side is checked by itself and from left to right. "(T.PK > 5" leaves one parenthesis
    // open and "T.PK < 9)" closes one too many, which would cancel out after joining. "1=1) OR
    // (1=1" has equal numbers of both, so comparing totals is not enough: the depth must not drop
    // below zero on the way. The joined field stays empty as no text is returned.
    for (const Case& c : unbalanced) {
        SCOPED_TRACE(c.first + "|" + c.second);
        hlx::CException e = hlx::test::caught([&] { CConsoleCondition::andConditions(c.first, c.second); });
        // This failure has its own message and names andConditions() as its place, since that
        // function is given no command location, unlike compile().
        EXPECT_EQ(e.message().formatted(), "Failed to create SQL where clause.");
        EXPECT_EQ(e.reason().formatted(), "Unbalanced parentheses.");
        EXPECT_EQ(e.where(), "CConsoleCondition::andConditions");
        EXPECT_EQ(e.module(), "rconsole_database");
    }
    // Square brackets quote a name just as apostrophes quote a string, so none of the three
    // parentheses in the first part counts.
    EXPECT_EQ(CConsoleCondition::andConditions("T.NAME = ')' OR [(] = '('", "T.PK > 5"),
              "(T.NAME = ')' OR [(] = '(') AND (T.PK > 5)");
    // A user's condition with the domain condition added reads under the grammar too, as every
    // condition of a user's session that reaches the database should.
    EXPECT_EQ(compiled(CConsoleCondition::andConditions(compiled("name like 'p%'"), " DI.DOMAIN_ID IN  (3,7)")),
              "(T.NAME LIKE 'p%') AND (DI.DOMAIN_ID IN (3, 7))");
}

namespace {

// Random conditions of the grammar, with some of SQL's words and stray bytes put in, left out or put
// in place of others now and then.
class CConditionMaker {
public:
    // std::mt19937 gives the same sequence for the same seed, so a failing text turns up again on
    // the next run. Adding, removing or reordering a draw anywhere in this class changes the texts
    // that follow it.
    explicit CConditionMaker(uint32_t seed) : m_random(seed) {}

    // Gives 0 to 39 bytes of any value, NUL and bytes above 127 included, which tests the reading
    // of tokens rather than the order of words.
    std::string bytes() {
        std::string text;
        const size_t length = m_random() % 40;
        for (size_t k = 0; k < length; ++k)
            text += static_cast<char>(m_random() % 256);
        return text;
    }

    // Works on a list of words and not on characters, so a change hits a whole token. Up to two
    // changes are made; with none, the text keeps the shape of the grammar, though it can still
    // hold more predicates than allowed.
    std::string sentence() {
        std::vector<std::string> words;
        _condition(words, 0);
        const size_t changes = m_random() % 3;
        for (size_t k = 0; k < changes; ++k) {
            // The size is never zero here: the shortest condition has three words, as in "name is
            // null", and at most two changes are made, each of which removes at most one.
            const size_t at = m_random() % words.size();
            const std::string& stray = kStrays[m_random() % kStrays.size()];
            // One of three kinds of damage: a stray put in before the chosen word, a stray in its
            // place, or the word taken out.
            switch (m_random() % 3) {
            case 0:
                words.insert(words.begin() + at, stray);
                break;
            case 1:
                words[at] = stray;
                break;
            default:
                words.erase(words.begin() + at);
                if (words.empty())
                    words.push_back(stray);
            }
        }
        std::string text;
        // The blank or tab after each word keeps neighbours apart. Without it "and" and "name"
        // would run together into one unknown name, and the texts would no longer test what the
        // word list says.
        for (const std::string& word : words)
            text += word + (m_random() % 7 == 0 ? "\t" : " ");
        return text;
    }

private:
    // Each of these is valid on the policy table, DI.DOMAIN_ID included because that type is
    // secured, so they bring about no refusal of their own.
    const std::vector<std::string> kOperands{"name",   "T.NAME", "t.pk", "DI.DOMAIN_ID", "enabled", "mod_time", "'a'",
                                             "'o''b'", "''",     "1",    "-1",           "2.5",     "-0.25",    "007"};
    const std::vector<std::string> kOperators{"=", "==", "!=", "<>", "<", "<=", ">", ">="};
    // Some strays are words of the grammar, such as "and" or "(", and do harm just by their
    // position, which may even leave a valid text. Others, such as "1e5" or ";", fit nowhere
    // outside a literal, and a lone quote makes a literal of what follows it. The NUL is built by
    // count because a plain "\0" literal would convert to an empty string.
    const std::vector<std::string> kStrays{
        "pass", "P.NAME", "and",    "or", "not", "like", "in", "is", "null", "between", "(",
        ")",    ",",      "=",      "'",  "1e5", "0x1",  ";",  "--", "/*",   "||",      "+",
        "-",    "select", "lower(", "\"", "`",   "[",    "?",  "\n", "\x01", "\xff",    std::string(1, '\0')};

    const std::string& _pick(const std::vector<std::string>& from) { return from[m_random() % from.size()]; }

    // Follows the precedence of the grammar: one to three terms joined by OR, each made of one to
    // three factors joined by AND. _factor() calls back here with a greater depth for a group in
    // parentheses.
    void _condition(std::vector<std::string>& words, int depth) {
        const size_t terms = 1 + m_random() % 3;
        for (size_t t = 0; t < terms; ++t) {
            if (t > 0)
                words.push_back(m_random() % 2 ? "OR" : "or");
            const size_t factors = 1 + m_random() % 3;
            for (size_t f = 0; f < factors; ++f) {
                if (f > 0)
                    words.push_back("and");
                _factor(words, depth);
            }
        }
    }

    void _factor(std::vector<std::string>& words, int depth) {
        // Each round has a chance of one in five, so runs of several "not" occur and the
        // cancelling of pairs is tested too.
        while (m_random() % 5 == 0)
            words.push_back("not");
        // Groups nest at most four deep, which ends the recursion and stays well below the sixteen
        // levels that the grammar accepts.
        if (depth < 4 && m_random() % 4 == 0) {
            words.push_back("(");
            _condition(words, depth + 1);
            words.push_back(")");
            return;
        }
        // All five forms below begin with an operand, so it is drawn before the form is chosen.
        words.push_back(_pick(kOperands));
        switch (m_random() % 5) {
        case 0:
            words.push_back(_pick(kOperators));
            words.push_back(_pick(kOperands));
            break;
        case 1:
            if (m_random() % 2)
                words.push_back("NOT");
            words.push_back("LIKE");
            words.push_back(_pick(kOperands));
            break;
        case 2: {
            if (m_random() % 2)
                words.push_back("not");
            words.push_back("in");
            words.push_back("(");
            // At least one item, since an empty list is refused by the grammar.
            const size_t items = 1 + m_random() % 3;
            for (size_t i = 0; i < items; ++i) {
                if (i > 0)
                    words.push_back(",");
                words.push_back(_pick(kOperands));
            }
            words.push_back(")");
            break;
        }
        case 3:
            words.push_back("is");
            if (m_random() % 2)
                words.push_back("not");
            words.push_back("null");
            break;
        // The "and" pushed here belongs to BETWEEN, while the one from _condition() joins two
        // factors. Both can follow each other in one text, so the parser has to tell them apart.
        default:
            if (m_random() % 2)
                words.push_back("not");
            words.push_back("between");
            words.push_back(_pick(kOperands));
            words.push_back("and");
            words.push_back(_pick(kOperands));
        }
    }

    std::mt19937 m_random;
};

} // namespace

// Random bytes, and random conditions with stray words: nothing crashes; a text is refused with one of
// the two reasons, on one line, or printed as a condition that reads the same again and compiles in
// SQLite over the policy table, reading nothing else and calling no function but LIKE's.
TEST(ConsoleCondition, RandomTextsAreRefusedOrPrintedAsValidConditions) {
    CConditionMaker maker(53);
    CPolicyTable table;
    int accepted = 0;
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        // Every fourth text is raw bytes, 5000 of the 20000; the other 15000 are sentences.
        const std::string text = i % 4 == 0 ? maker.bytes() : maker.sentence();
        std::string out;
        try {
            out = compiled(text);
        } catch (hlx::CException& e) {
            const std::string reason = e.reason().formatted();
            EXPECT_EQ(e.message().formatted(), "Cannot process query.");
            EXPECT_TRUE(reason.rfind("Unsupported 'where' clause near '", 0) == 0 ||
                        reason.rfind("Unknown column '", 0) == 0)
                << reason;
            // A line break in the user's text may appear in the reason in its escaped form, but
            // not as the character itself.
            EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
            ++refused;
            continue;
        }
        ++accepted;
        // This second pass stands outside the try block, so a printed text that is refused ends
        // the test with the exception instead of being counted as a refusal. The assertion stops
        // at the first difference and shows the text that caused it.
        ASSERT_EQ(compiled(out), out) << text;
        ASSERT_EQ(table.compileError(out), "") << text << " -> " << out;
    }
    // Guards the generator itself: if nearly all texts fell on one side, the checks of the other
    // would hardly run. Each side must get more than 3000 of the 20000, or 15 percent.
    EXPECT_GT(accepted, 3000);
    EXPECT_GT(refused, 3000);
}
