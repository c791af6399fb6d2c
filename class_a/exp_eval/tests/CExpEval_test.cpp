#include "ExpEvalTestSupport.h"
#include "standard/CHexStore.h"
#include "test_support/hlx_test.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace exptest;
using hlx::CSyntaxTreePtr;
using hlx::test::caught;

namespace {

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
    std::sort(handlers.begin(), handlers.end());
    EXPECT_EQ(std::unique(handlers.begin(), handlers.end()) - handlers.begin(), 43);

    CExpEval evaluator(nullptr);
    std::vector<std::string> sorted = kBuiltinNames;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(evaluator.functionNames(), sorted);
    EXPECT_EQ(evaluator.owner(), nullptr);
}

// The functions whose handlers come later say so; the others work.
TEST(CExpEval, EveryBuiltinIsReachable) {
    CExpEval evaluator(nullptr);
    for (const std::string& name : kBuiltinNames) {
        if (name == "IF" || name == "USLEEP" || name == "UNKNOWN")
            continue;
        CMultiVariant result;
        CMultiVariant arguments;
        auto e = caught([&] { CExpEval::callback(&evaluator, result, name, arguments); });
        EXPECT_EQ(e.reason().formatted(), "Function is not available.") << name;
        EXPECT_EQ(e.className(), "static");
        EXPECT_EQ(e.where().rfind("CExpEval::_", 0), 0u) << e.where();
    }
    EXPECT_EQ(caught([&] { valueOf(evaluator, "$INTEGER(1)"); }).where(), "CExpression::operator*");
    EXPECT_EQ(valueOf(evaluator, "$IF(true, 1, 2)"), "int:1");
    EXPECT_EQ(valueOf(evaluator, "$USLEEP(0)"), "bool:true");
    EXPECT_EQ(valueOf(evaluator, "$UNKNOWN(1, 2)"), "unknown");
}

TEST(CExpEval, CallbackLooksUpTheExactName) {
    CExpEval evaluator(nullptr);
    CMultiVariant result;
    CMultiVariant arguments;
    for (const char* name : {"if", "$IF", "IF ", "NOPE"}) {
        auto e = caught([&] { CExpEval::callback(&evaluator, result, name, arguments); });
        EXPECT_EQ(e.message().formatted(), "Runtime error.");
        EXPECT_EQ(e.reason().formatted(), std::string("Unknown function '") + name + "'.");
        EXPECT_EQ(e.where(), "CExpEval::callback");
        EXPECT_EQ(e.className(), "static");
    }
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
    EXPECT_EQ(evaluator.functionNames().size(), 46u + 5u);
}

// A subclass's handler reaches the subclass's own state through the evaluator argument.
TEST(CExpEval, SubclassFunctions) {
    CTestEval evaluator;
    evaluator.sourceAddress = "::1";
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
    hlx::CSyntaxTreeProxy* before = tree.get();
    caught([&] { evaluator.compile(tree, "(1"); });
    caught([&] { evaluator.compile(tree, "''"); });
    caught([&] { evaluator.compileLiteral(tree, "''"); });
    EXPECT_EQ(tree.get(), before);
    const CSyntaxTreePtr returned = evaluator.compile(tree, "2");
    EXPECT_EQ(returned.get(), tree.get());
}

TEST(CExpEval, Cipher) {
    CExpEval evaluator(nullptr);
    const unsigned char key[] = {1, 2, 3, 4, 5, 6, 7, 8};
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
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string text = "[" + std::to_string(t) + " - 2 + 3 * -(1)]";
                CExpression expression(&evaluator, text);
                if (describe((*expression).back()) != "int:" + std::to_string(t - 5))
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}
