/*
 * Tests the evaluator: its table of built-in functions, lookup and replacement of handlers,
 * compiling and executing trees, the cipher, and parsing on several threads. Function results are
 * mostly compared as short texts with a type prefix, such as "int:2" or "str:replaced". Failures
 * are captured with caught(), so that message, reason and origin can be checked one by one.
 */
#include "ExpEvalTestSupport.h"
#include "standard/CHexStore.h"
#include "test_support/hlx_test.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using namespace exptest;
using hlx::CSyntaxTreePtr;
using hlx::test::caught;

namespace {

// Kept in registration order, because the first test compares it with the builtins() table element
// by element; a new built-in has to be added at the same position.
const std::vector<std::string> kBuiltinNames = {
    "COND",
    "UCASE",
    "LCASE",
    "BASE64.ENCODE",
    "BASE64.DECODE",
    "ENCRYPT",
    "SENCRYPT",
    "DECRYPT",
    "SDECRYPT",
    "MD5",
    "SHA1",
    "USLEEP",
    "DATE",
    "TIME",
    "DAY",
    "MONTH",
    "YEAR",
    "IP",
    "IP.MAP",
    "IP.UNMAP",
    "BOOL",
    "INT",
    "INTEGER",
    "MAC",
    "BYTES",
    "STR",
    "STRING",
    "TEXT",
    "EVAL",
    "VALUE",
    "LEFT",
    "MID",
    "RIGHT",
    "LEN",
    "INSTR",
    "STARTSWITH",
    "IF",
    "PRINT",
    "LOG",
    "DEFAULT",
    "FILE.EXISTS",
    "MATCH",
    "UNKNOWN",
    "TIME.UTC",
    "TIME.FORMAT.UTC",
    "TIME.FORMAT.LOCAL",
};

// Gives null for a name that is not in the table. Two misspelt names would therefore compare
// equal, which the comparison of the full name list rules out.
CExpEval::function_t handlerOf(const char* name) {
    for (const auto& builtin : CExpEval::builtins())
        if (std::string(builtin.name) == name)
            return builtin.handler;
    return nullptr;
}

void replaced(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    result.push_back(CVariant(CVariantType::kString, "replaced"));
}

} // namespace

TEST(CExpEval, RegistersTheBuiltinsInOrder) {
    std::vector<std::string> names;
    for (const auto& builtin : CExpEval::builtins())
        names.push_back(builtin.name);
    EXPECT_EQ(names, kBuiltinNames);
    EXPECT_EQ(names.size(), 46u);

    // Three handlers serve two names each; all others are distinct.
    EXPECT_EQ(handlerOf("INT"), handlerOf("INTEGER"));
    EXPECT_EQ(handlerOf("MAC"), handlerOf("BYTES"));
    EXPECT_EQ(handlerOf("STR"), handlerOf("STRING"));
    std::vector<CExpEval::function_t> handlers;
    for (const auto& builtin : CExpEval::builtins())
        handlers.push_back(builtin.handler);
    // std::unique drops only adjacent duplicates, hence the sort. The 46 names minus the 3 shared
    // handlers leave 43.
    std::sort(handlers.begin(), handlers.end());
    EXPECT_EQ(std::unique(handlers.begin(), handlers.end()) - handlers.begin(), 43);

    CExpEval evaluator(nullptr);
    std::vector<std::string> sorted = kBuiltinNames;
    std::sort(sorted.begin(), sorted.end());
    // functionNames() lists the names sorted, unlike builtins(), so the expected list is sorted as
    // well.
    EXPECT_EQ(evaluator.functionNames(), sorted);
    EXPECT_EQ(evaluator.owner(), nullptr);
}

// Called without arguments, every function either answers or names its own handler in the
// arity failure (INTEGER, MAC and STRING share the handlers of INT, BYTES and STR).
TEST(CExpEval, EveryBuiltinWithoutArguments) {
    CExpEval evaluator(nullptr);
    // Pins the clock to 0, which gives TIME.UTC a fixed answer: the start of 1970.
    evaluator.setTimeSource([] { return int64_t{0}; });
    // A name that is absent here must fail with its own name in the error. "INT", "BYTES" and
    // "STR" stand for a failure under the shared handler's name, an empty text for any string
    // result, and the rest for the exact answer.
    const std::map<std::string, std::string> answers = {
        {"COND", "unknown"},
        {"UNKNOWN", "unknown"},
        {"PRINT", "unknown"},
        {"LOG", "unknown"},
        {"DEFAULT", "unknown"},
        {"DATE", ""},
        {"TIME", ""},
        {"DAY", ""},
        {"MONTH", ""},
        {"YEAR", ""},
        {"TIME.UTC", "time:Thu Jan 01 00:00:00 1970"},
        {"INTEGER", "INT"},
        {"MAC", "BYTES"},
        {"STRING", "STR"},
    };
    for (const std::string& name : kBuiltinNames) {
        const auto answer = answers.find(name);
        const std::string got = called(evaluator, name, {});
        if (answer == answers.end())
            EXPECT_EQ(got, failed(name, "Not enough arguments.")) << name;
        else if (answer->second == "INT" || answer->second == "BYTES" || answer->second == "STR")
            EXPECT_EQ(got, failed(answer->second, "Not enough arguments.")) << name;
        else if (!answer->second.empty())
            EXPECT_EQ(got, answer->second) << name;
        else
            EXPECT_EQ(got.rfind("str:", 0), 0u) << name << ": " << got;
    }

    CMultiVariant result;
    CMultiVariant arguments;
    // Calling callback directly shows the handler's own exception, with its origin CExpEval::_mid.
    // Through an expression, as in the last check, the same kind of failure surfaces as the
    // exception of CExpression::operator*.
    auto e = caught([&] { CExpEval::callback(&evaluator, result, "MID", arguments); });
    EXPECT_EQ(e.className(), "static");
    EXPECT_EQ(e.where(), "CExpEval::_mid");
    EXPECT_EQ(e.module(), "exp_eval");
    EXPECT_EQ(e.severity(), hlx::CException::error);
    EXPECT_EQ(e.errorCode(), 0u);
    EXPECT_EQ(caught([&] { valueOf(evaluator, "$INTEGER()"); }).where(), "CExpression::operator*");
}

TEST(CExpEval, CallbackLooksUpTheExactName) {
    CExpEval evaluator(nullptr);
    CMultiVariant result;
    CMultiVariant arguments;
    // Lookup neither folds case nor trims blanks, and the "$" of the expression syntax is not part
    // of a name.
    for (const char* name : {"if", "$IF", "IF ", "NOPE"}) {
        auto e = caught([&] { CExpEval::callback(&evaluator, result, name, arguments); });
        EXPECT_EQ(e.message().formatted(), "Runtime error.");
        EXPECT_EQ(e.reason().formatted(), std::string("Unknown function '") + name + "'.");
        EXPECT_EQ(e.where(), "CExpEval::callback");
        EXPECT_EQ(e.className(), "static");
    }
    // "if" becomes a second entry beside "IF": the new handler answers $if, while $IF still picks
    // its third argument, 2.
    evaluator.registerFunction("if", &replaced);
    EXPECT_EQ(valueOf(evaluator, "$if(1)"), "str:replaced");
    EXPECT_EQ(valueOf(evaluator, "$IF(false, 1, 2)"), "int:2");
}

TEST(CExpEval, RegisteringANameAgainReplacesItsHandler) {
    CTestEval evaluator;
    evaluator.registerFunction("ARGS", &replaced);
    evaluator.registerFunction("IF", &replaced);
    EXPECT_EQ(valueOf(evaluator, "$ARGS(1)"), "str:replaced");
    EXPECT_EQ(valueOf(evaluator, "$IF(true, 1, 2)"), "str:replaced");
    // Both names were registered before, so the count does not grow: 46 built-ins and the 5
    // functions that CTestEval adds.
    EXPECT_EQ(evaluator.functionNames().size(), 46u + 5u);
}

// A subclass's handler reaches the subclass's own state through the evaluator argument.
TEST(CExpEval, SubclassFunctions) {
    CTestEval evaluator;
    evaluator.sourceAddress = "::1";
    // The expected text is the prefix "ip:" followed by the address "::1".
    EXPECT_EQ(valueOf(evaluator, "$SRC.IP()"), "ip:::1");
    EXPECT_EQ(valueOf(evaluator, "$SRC.IP() == '::1'"), "bool:true");
}

TEST(CExpEval, ExecuteErrors) {
    CExpEval evaluator(nullptr);
    CMultiVariant result;
    auto e = caught([&] { evaluator.execute(result, CSyntaxTreePtr()); });
    EXPECT_EQ(e.message().formatted(), "Cannot execute expression.");
    EXPECT_EQ(e.reason().formatted(), "Invalid syntax tree.");
    EXPECT_EQ(e.where(), "CExpEval::execute");
    EXPECT_EQ(e.className(), "class hlx::CExpEval *");

    // "[]" compiles to a tree that exists but has no elements. Executing it into a single CVariant
    // fails for want of a result, a different error from that of the null tree above.
    CSyntaxTreePtr empty;
    evaluator.compile(empty, "[]");
    EXPECT_EQ(empty->size(), 0);
    CVariant value;
    e = caught([&] { evaluator.execute(value, empty); });
    EXPECT_EQ(e.message().formatted(), "No result calculated.");
    EXPECT_EQ(e.reason().formatted(), "Expression evaluates to nothing.");
}

TEST(CExpEval, FailedCompileKeepsTheTree) {
    CExpEval evaluator(nullptr);
    CSyntaxTreePtr tree;
    evaluator.compile(tree, "1");
    // The address identifies the tree: three failed compiles must leave the very same object in
    // place, not an equal one.
    hlx::CSyntaxTreeProxy* before = tree.get();
    caught([&] { evaluator.compile(tree, "(1"); });
    caught([&] { evaluator.compile(tree, "''"); });
    caught([&] { evaluator.compileLiteral(tree, "''"); });
    EXPECT_EQ(tree.get(), before);
    // The returned pointer and the argument share one tree after a successful compile.
    const CSyntaxTreePtr returned = evaluator.compile(tree, "2");
    EXPECT_EQ(returned.get(), tree.get());
}

TEST(CExpEval, Cipher) {
    CExpEval evaluator(nullptr);
    const unsigned char key[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The key is set before cipher() is used; the test checks the round trip and not the encrypted
    // bytes.
    evaluator.initCipher(hlx::CHexStore(key, sizeof key, "-", sizeof key));
    hlx::CHexStore sealed;
    evaluator.cipher().encrypt_string("secret", sealed);
    std::string opened;
    evaluator.cipher().decrypt_string(sealed, opened);
    EXPECT_EQ(opened, "secret");
}

// Parses keep their state to themselves.
TEST(CExpEval, ParsesOnSeveralThreads) {
    CTestEval evaluator;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, since the loop changes it while the threads run; evaluator and
        // wrong are shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string text = "[" + std::to_string(t) + " - 2 + 3 * -(1)]";
                CExpression expression(&evaluator, text);
                // The text equals t - 2 - 3, so thread 0 expects -5 and thread 3 expects -2. A
                // result that mixed in another thread's tokens would differ.
                if (describe((*expression).back()) != "int:" + std::to_string(t - 5))
                    ++wrong;
            }
        });
    }
    // All threads are joined before wrong is read, so the count covers all 800 evaluations.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}
