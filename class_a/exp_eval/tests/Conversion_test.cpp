/*
 * Runs the built-in functions that convert, choose, evaluate, read value files, test for files,
 * sleep, print and log, and compares what they give with a short text. Most cases go in as
 * expression text through outcome(), so parsing and literal typing are part of the check; called()
 * passes ready-made values instead, where the type of an argument or the whole result list
 * matters. An expected text is either a type and value, such as "int:42", or "! " with the message
 * and reason of the exception. Where a text cannot show enough, a test looks at the subtype, the
 * exception object or the facade's record.
 */
#include "ExpEvalTestSupport.h"
#include "standard/CIExceptionFacade.h"
#include "test_support/hlx_test.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace exptest;
using hlx::CException;
using hlx::CHexStore;
using hlx::test::CTempDir;

namespace {

// One expression, written without the enclosing brackets, and the text its run must give.
struct CCase {
    std::string text;
    std::string outcome;
};

// Runs the cases in order on one evaluator. A mismatch does not stop the loop, and the expression
// is printed with it to tell the cases apart.
void expectOutcomes(CExpEval& evaluator, const std::vector<CCase>& cases) {
    for (const CCase& c : cases)
        EXPECT_EQ(outcome(evaluator, c.text), c.outcome) << c.text;
}

// Quoted for use as one operand of an expression.
std::string quoted(const std::string& text) {
    // Nothing is escaped, so the text must not hold a single quote itself.
    return "'" + text + "'";
}

// An address with a port becomes an ip endpoint, a type with no conversion to boolean. That makes
// it a probe: an argument that is converted to boolean fails with kNoBoolean, one that is left
// alone does not.
const std::string kEndpoint = "'10.0.0.1:69'";
const std::string kNoBoolean = "! Cannot convert from type 'ip endpoint' to 'boolean'. (Invalid conversion.)";

} // namespace

// Aliases report errors under one name: INTEGER fails as INT and MAC as BYTES. The first argument
// is converted before surplus ones are refused, so $BOOL with an endpoint and a 2 gives the
// conversion error, not "Too many arguments."; $INT(x, 2) does the same.
TEST(Conversion, ConvertingFunctions) {
    CExpEval evaluator(nullptr);
    // Some numbers sit on an edge. 18446744073709551615 is 2^64 - 1, whose bits read as a signed
    // integer are -1. 4294967300 is 2^32 + 4, which would pass for address type 4 if it were cut
    // to 32 bits. $TEXT stops at a zero byte, so 61-62-00-63 gives "ab", and it strips blanks and
    // quotes, so the bytes of " 'x'" give "x".
    expectOutcomes(
        evaluator,
        {
            {"$BOOL(1)", "bool:true"},
            {"$BOOL(\"false\")", "bool:false"},
            {"$BOOL()", failed("BOOL", "Not enough arguments.")},
            {"$BOOL(1, 2)", failed("BOOL", "Too many arguments.")},
            {"$BOOL(" + kEndpoint + ", 2)", kNoBoolean},
            {"$INT(\"42\")", "int:42"},
            {"$INTEGER(true)", "int:1"},
            {"$INT(18446744073709551615)", "int:-1"},
            {"$INTEGER(1, 2)", failed("INT", "Too many arguments.")},
            {"$INT(x, 2)", "! Cannot convert variant value 'x' to type 'integer'. (Value is not an integer.)"},
            {"$BYTES(\"ab\")", "bytes:61-62"},
            {"$MAC('00-1A-2B')", "bytes:00-1A-2B"},
            {"$MAC(1, 2)", failed("BYTES", "Too many arguments.")},
            {"$IP(\"10.0.0.1\")", "ip:10.0.0.1"},
            {"$IP(\"10.0.0.1\", 6)", "ip:::ffff:10.0.0.1"},
            {"$IP('::ffff:10.0.0.1', 4)", "ip:10.0.0.1"},
            {"$IP(\"10.0.0.1\", 5)",
             "! Cannot determine variant subtype from ip address type. (Unknown ip address type.)"},
            {"$IP(\"10.0.0.1\", 4294967300)",
             "! Cannot determine variant subtype from ip address type. (Unknown ip address type.)"},
            {"$IP(\"10.0.0.1\", 4, 4)", failed("IP", "Too many arguments.")},
            {"$STR(42)", "str:42"},
            {"$STRING($BYTES(\"ab\"), ':')", "str:61:62"},
            {"$STR(1, 2, 3)", failed("STR", "Too many arguments.")},
            {"$TEXT(42)", "str:42"},
            {"$TEXT('61-62-00-63')", "str:ab"},
            {"$TEXT('20-27-78-27')", "str:x"},
            {"$TEXT()", failed("TEXT", "Not enough arguments.")},
            {"$TEXT(1, 2)", failed("TEXT", "Too many arguments.")},
        });

    const struct {
        const char* text;
        CVariantSubType::value_t subtype;
    } subtypes[] = {
        {"$IP(\"10.0.0.1\", 4)", CVariantSubType::kIPv4},
        {"$IP(\"10.0.0.1\", 6)", CVariantSubType::kIPv6},
        {"$IP(\"10.0.0.1\", 255)", CVariantSubType::kGeneral},
        {"$IP(10.0.0.1, 255)", CVariantSubType::kGeneral},
        {"$IP(10.0.0.1)", CVariantSubType::kIPv4},
        {"$IP('::1', 6)", CVariantSubType::kIPv6},
        {"$IP(\"10.0.0.1\")", CVariantSubType::kGeneral},
    };
    for (const auto& c : subtypes) {
        // Evaluates the expression directly, because the subtype has to be read from the value
        // itself.
        CExpression expression(&evaluator, std::string("[") + c.text + "]");
        EXPECT_EQ((*expression).back().subtype(), CVariantSubType(c.subtype)) << c.text;
    }
}

// IF converts its first argument to boolean and gives the second or third. COND gives the first
// argument that converts to true, as itself and not as a boolean: $COND(false, 0, 'x', 5) gives
// the string x. With no true argument it gives an unknown value instead of failing.
TEST(Conversion, ChoosingFunctions) {
    CExpEval evaluator(nullptr);
    expectOutcomes(evaluator, {
                                  {"$IF(1, 'a', 2)", "str:a"},
                                  {"$IF(0, 'a', 2)", "int:2"},
                                  {"$IF(true, '10.0.0.1', 2)", "ip:10.0.0.1"},
                                  {"$IF(1, 2)", failed("IF", "Not enough arguments.")},
                                  {"$IF(1, 2, 3, 4)", failed("IF", "Too many arguments.")},
                                  {"$IF(" + kEndpoint + ", 1, 2)", kNoBoolean},
                                  {"$COND()", "unknown"},
                                  {"$COND(false, 0)", "unknown"},
                                  {"$COND(false, 0, 'x', 5)", "str:x"},
                                  // The first true argument ends the search: nothing after it is converted.
                                  {"$COND(7, " + kEndpoint + ")", "int:7"},
                                  {"$COND(false, " + kEndpoint + ")", kNoBoolean},
                                  {"$DEFAULT()", "unknown"},
                                  {"$DEFAULT(1, 2)", "int:1"},
                              });
    // DEFAULT hands back its arguments, and the list holds the one written last first. $DEFAULT(1,
    // 2) above therefore reads as 1, the value at the back.
    EXPECT_EQ(called(evaluator, "DEFAULT", {CVariant(int64_t{1}), str("a")}), "str:a int:1");
    EXPECT_EQ(called(evaluator, "COND", {CVariant(false), str("x"), CVariant(true)}), "str:x");
}

// Only a string in brackets is evaluated: '1 + 2' comes back as the same text and 5 stays an
// integer. A text that does not parse and one that parses but fails to run give different
// messages, with the same reason.
TEST(Conversion, Eval) {
    CExpEval evaluator(nullptr);
    expectOutcomes(
        evaluator,
        {
            {"$EVAL('[1 + 2]')", "int:3"},
            {"$EVAL('[1, 2]')", "int:1"},
            {"$EVAL(5)", "int:5"},
            {"$EVAL('1 + 2')", "str:1 + 2"},
            {"$EVAL()", failed("EVAL", "Not enough arguments.")},
            {"$EVAL('[$NOPE()]')", "! Cannot execute expression '[$NOPE()]'. (Expression does not evaluate.)"},
            {"$EVAL('[(1]')", "! Cannot parse expression '[(1]'. (Expression does not evaluate.)"},
        });
    // Every value of every evaluation, in order.
    EXPECT_EQ(called(evaluator, "EVAL", {str("[1]"), str("[2, 3]")}), "int:1 int:3 int:2");
}

TEST(Conversion, ValueFiles) {
    CExpEval evaluator(nullptr);
    CTempDir dir;
    // The file is read from the top, and the first line with the wanted key ends the search, so
    // first gives "a" and never "c". A second equals sign ends the value: left=right gives "left".
    // Blanks around key and value and the carriage return are dropped, after which 5 and 9 become
    // integers; the quotes around 7 keep it a string. For the key after, the default line has set
    // "fallback", and neither the empty default nor the empty after= replaces it.
    const std::string file = quoted(dir.write("values.conf", "# comment=1\n"
                                                             "; other=2\n"
                                                             "=novalue\n"
                                                             "\n"
                                                             "  key = 5  \n"
                                                             "first=a\n"
                                                             "first=b\n"
                                                             "expr= [1 + 2] \n"
                                                             "twoeq=left=right\n"
                                                             "quoted = \"7\"\n"
                                                             "crlf=9\r\n"
                                                             "bad=[$NOPE()]\n"
                                                             "none=[]\n"
                                                             "before=\n"
                                                             "<default>=fallback=ignored\n"
                                                             "<default>=\n"
                                                             "after=\n"
                                                             "first=c\n"));
    // Without a default line an absent key gives no result at all, which is an error. Key does not
    // find key, so the match is case-sensitive.
    const std::string bare = quoted(dir.write("bare.conf", "key=1\nblank=\n"));
    // Kept unquoted because the expected message holds the plain path; quotes are added where it
    // enters an expression.
    const std::string missing = dir.file("missing.conf");
    expectOutcomes(
        evaluator,
        {
            {"$VALUE(" + file + ", key)", "int:5"},
            {"$VALUE(" + file + ", first)", "str:a"},
            {"$VALUE(" + file + ", expr)", "int:3"},
            {"$VALUE(" + file + ", twoeq)", "str:left"},
            {"$VALUE(" + file + ", quoted)", "str:7"},
            {"$VALUE(" + file + ", crlf)", "int:9"},
            {"$VALUE(" + file + ", \"# comment\")", "str:fallback"},
            {"$VALUE(" + file + ", other)", "str:fallback"},
            {"$VALUE(" + file + ", nothing)", "str:fallback"},
            // An empty value keeps what the value held: nothing before the default line, the
            // default after it.
            {"$VALUE(" + file + ", before)",
             "! Cannot interpret variant. (Type cannot be deduced from an empty value.)"},
            {"$VALUE(" + file + ", after)", "str:fallback"},
            {"$VALUE(" + file + ", bad)", "! Cannot execute expression '[$NOPE()]'. (Expression does not evaluate.)"},
            {"$VALUE(" + file + ", none)", "! Cannot execute expression '[]'. (Expression does not evaluate.)"},
            {"$VALUE(" + bare + ", Key)", "! Failed to execute function 'VALUE'. (Function did not return a result.)"},
            {"$VALUE(" + bare + ", blank)",
             "! Cannot interpret variant. (Type cannot be deduced from an empty value.)"},
            {"$VALUE(" + quoted(missing) + ", key)",
             "! Failed to open file '" + missing + "' when executing function $VALUE(). (No such file or directory)"},
            {"$VALUE(" + quoted(dir.path()) + ", key)",
             "! Failed to open file '" + dir.path() + "' when executing function $VALUE(). (Is a directory)"},
            {"$VALUE(" + file + ")", failed("VALUE", "Not enough arguments.")},
            {"$VALUE(" + file + ", key, 1)", failed("VALUE", "Too many arguments.")},
        });

    // Calls the function directly to catch the exception object, whose origin and error code the
    // outcome text does not carry. The argument list is filled from the last argument to the
    // first, so the key goes in before the file.
    CMultiVariant result;
    CMultiVariant arguments;
    arguments.push_back(str("key"));
    arguments.push_back(str(missing));
    auto e = hlx::test::caught([&] { CExpEval::callback(&evaluator, result, "VALUE", arguments); });
    EXPECT_EQ(e.where(), "CExpEval::_readValue");
    EXPECT_EQ(e.errorCode(), uint32_t{ENOENT});

    // A FIFO is refused without waiting for a writer.
    const std::string fifo = dir.file("fifo");
    // Without the FIFO the next check would see a missing file and a different message. If opening
    // it waited for a writer, the test would hang, since nothing writes to it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(outcome(evaluator, "$VALUE(" + quoted(fifo) + ", key)"),
              "! Failed to open file '" + fifo + "' when executing function $VALUE(). (No such device or address)");
}

// Each level may recurse as deep as a tree goes, and a value file may name itself.
TEST(Conversion, NestedEvaluationsAreBounded) {
    // The chains below are sized for a limit of 16, so a changed limit has to stop the build here
    // until they are adapted.
    static_assert(CExpEval::kMaxNesting == 16);
    CExpEval evaluator(nullptr);
    CRecordingFacade facade;
    // The exception that reaches the caller speaks of the outermost expression. The facade records
    // the texts of the exceptions beneath it, where the nesting limit shows up.
    evaluator.setExceptionFacadeSource([&] { return &facade; });
    CTempDir dir;
    // Double quotes, because this name ends up inside the single-quoted s texts; single quotes
    // would end those early.
    const std::string file = "\"" + dir.file("chain.conf") + "\"";
    const auto call = [&](const std::string& key) { return "[$VALUE(" + file + ", " + key + ")]"; };
    // VALUE(file, k0) runs k0 at level 1 and k15 at level 16, the deepest level that may run;
    // every level nearly as deep as a tree may be. Each e runs at two levels, VALUE's and EVAL's;
    // its s is the text for EVAL, a literal.
    std::string negations;
    // 990 is even, so the minus signs cancel out and 42 comes back as 42 through each k.
    for (int i = 0; i < 990; ++i)
        negations += "- ";
    std::string text = "loop=" + call("loop") + "\n";
    // substr(1) drops the opening bracket of the call so that the minus signs can follow the
    // bracket written here. k15 calls k16, a plain 42 that needs no evaluation of its own.
    for (int i = 0; i < 16; ++i)
        text += "k" + std::to_string(i) + "=[" + negations + call("k" + std::to_string(i + 1)).substr(1) + "\n";
    // Started by VALUE, e0 runs at level 1 and its EVAL at 2, so e7 takes 15 and 16 and VALUE is
    // refused at e8. Started by EVAL, everything moves up by one: e7 runs at 16 and its own EVAL
    // is refused. From e3 the chain reaches e9 at 13 and 14, then reads the literal 43.
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        text += "e" + n + "=[$EVAL($VALUE(" + file + ", s" + n + "))]\n";
        text += "s" + n + "='" + call("e" + std::to_string(i + 1)) + "'\n";
    }
    dir.write("chain.conf", text + "k16=42\ne10=43\n");

    const std::string tooDeep = "(Evaluations are nested more than 16 levels deep.)";
    const CVariant path = str(dir.file("chain.conf"));
    const struct {
        const char* function;
        std::vector<CVariant> arguments;
        std::string outcome;
        // Empty for a chain that fits; otherwise the text the facade must have recorded first.
        std::string cause;
    } cases[] = {
        {"VALUE", {path, str("k0")}, "int:42", ""},
        {"EVAL", {str(call("k1"))}, "int:42", ""},
        {"EVAL", {str(call("k0"))}, "", "Failed to execute function $VALUE(). " + tooDeep},
        {"VALUE", {path, str("loop")}, "", "Failed to execute function $VALUE(). " + tooDeep},
        {"VALUE", {path, str("e0")}, "", "Failed to execute function $VALUE(). " + tooDeep},
        {"EVAL", {str(call("e0"))}, "", "Failed to execute function $EVAL(). " + tooDeep},
        {"VALUE", {path, str("e3")}, "int:43", ""},
    };
    for (const auto& c : cases) {
        // The facade is shared by the cases, so texts left by one would be taken for the cause of
        // the next.
        facade.texts.clear();
        const std::string got = called(evaluator, c.function, c.arguments);
        // The parentheses make a std::string first; two plain character pointers could not be
        // added.
        const std::string what = c.function + (" " + c.arguments.back().string());
        if (c.cause.empty()) {
            EXPECT_EQ(got, c.outcome) << what;
            continue;
        }
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(got.rfind("! Cannot execute expression", 0), 0u) << got;
        // Has to stop the test when nothing was recorded, since front() needs an element.
        ASSERT_FALSE(facade.texts.empty()) << what;
        EXPECT_EQ(facade.texts.front(), c.cause) << what;
    }
}

// Only a regular file counts as existing: a directory, a FIFO and a device give false, as do a
// missing path and a value that was never set. Blanks and quotes around the path are stripped
// first.
TEST(Conversion, FileExists) {
    CExpEval evaluator(nullptr);
    CTempDir dir;
    const std::string file = dir.write("a.txt", "x");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The time is taken before the FIFO and device cases so that a check that lingers on one of
    // them exceeds the limit of one second below.
    const auto started = std::chrono::steady_clock::now();
    const struct {
        CVariant path;
        const char* outcome;
    } cases[] = {
        {str(file), "bool:true"},
        {str("'" + file + "'"), "bool:true"},
        {str("  \"" + file + "\"\t"), "bool:true"},
        {str(dir.path()), "bool:false"},
        {str(fifo), "bool:false"},
        {str("/dev/null"), "bool:false"},
        {str(dir.file("missing")), "bool:false"},
        {CVariant(), "bool:false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(called(evaluator, "FILE.EXISTS", {c.path}), c.outcome) << c.path.string();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(called(evaluator, "FILE.EXISTS", {}), failed("FILE.EXISTS", "Not enough arguments."));
    EXPECT_EQ(called(evaluator, "FILE.EXISTS", {str(file), str(file)}), failed("FILE.EXISTS", "Too many arguments."));
}

// A negative time must return at once. Taken without its sign, -5000000 would mean five seconds
// and break the limit of one second, and -9223372036854775807 would practically never end.
TEST(Conversion, Usleep) {
    CExpEval evaluator(nullptr);
    const auto started = std::chrono::steady_clock::now();
    for (const char* text : {"$USLEEP(999)", "$USLEEP(1500)", "$USLEEP(-5000000)", "$USLEEP(-9223372036854775807)"})
        EXPECT_EQ(outcome(evaluator, text), "bool:true") << text;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    expectOutcomes(evaluator, {
                                  {"$USLEEP()", failed("USLEEP", "Not enough arguments.")},
                                  {"$USLEEP(1, 2)", failed("USLEEP", "Too many arguments.")},
                                  {"$USLEEP(x, 2)",
                                   "! Cannot convert variant value 'x' to type 'integer'. (Value is not an integer.)"},
                              });
}

// PRINT writes three lines per argument, numbered from 1 as written, and one blank line at the
// end; without arguments it writes nothing. It also returns the arguments, last one first. Line
// breaks and control characters are escaped in the output but stay as they are in the returned
// value.
TEST(Conversion, Print) {
    CExpEval evaluator(nullptr);
    const struct {
        std::vector<CVariant> arguments;
        const char* results;
        const char* written;
    } cases[] = {
        {{}, "unknown", ""},
        {{CVariant(int64_t{7})}, "int:7", "arg_num=1\ntype=integer\nvalue=7\n\n"},
        {{CVariant(int64_t{1}), str("a b"), CVariant()},
         "unknown str:a b int:1",
         "arg_num=1\ntype=integer\nvalue=1\narg_num=2\ntype=string\nvalue=a b\narg_num=3\ntype=unknown\nvalue=\n\n"},
        // One value writes one line, whatever it holds.
        {{str("a\nb\x1b")}, "str:a\nb\x1b", "arg_num=1\ntype=string\nvalue=a\\nb\\x1B\n\n"},
    };
    for (const auto& c : cases) {
        // Capturing has to start before the call, and fetching the text ends it, so each case
        // needs its own pair.
        testing::internal::CaptureStderr();
        EXPECT_EQ(called(evaluator, "PRINT", c.arguments), c.results);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written);
    }
}

TEST(Conversion, Log) {
    // Copies what the log function receives, so that it can be checked after the call has
    // returned.
    struct CEntry {
        CException::severity_t severity;
        std::string text;
        std::string module;
        uint32_t code;
    };
    std::vector<CEntry> logged;
    CExpEval evaluator(nullptr);
    // With no log function set, LOG still returns its argument and does not fail.
    EXPECT_EQ(called(evaluator, "LOG", {str("nobody listens")}), "str:nobody listens");

    evaluator.setLogFunction([&](CException::severity_t severity, const hlx::CMessage& message, uint32_t code) {
        logged.push_back({severity, message.formatted(), message.module(), code});
    });
    // Without arguments LOG does not call the log function at all, so no empty entry appears.
    EXPECT_EQ(called(evaluator, "LOG", {}), "unknown");
    EXPECT_TRUE(logged.empty());
    // Three arguments make one entry, joined in written order without separators. %1 stays as text
    // and is not filled in as a placeholder, and the line break is escaped in the entry but not in
    // the returned value.
    EXPECT_EQ(called(evaluator, "LOG", {str("file "), CVariant(int64_t{42}), str(" %1 read\r\n")}),
              "str: %1 read\r\n int:42 str:file ");
    // Stops here if the count is wrong, because the checks below index the first entry.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].severity, CException::audit);
    EXPECT_EQ(logged[0].text, "file 42 %1 read\\r\\n");
    EXPECT_EQ(logged[0].module, "exp_eval");
    EXPECT_EQ(logged[0].code, 0u);
}
