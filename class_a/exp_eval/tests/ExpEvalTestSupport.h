#pragma once

#include "exp_eval/CExpEval.h"
#include "exp_eval/CExpression.h"
#include "standard/CIExceptionFacade.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace exptest {

using hlx::CExpEval;
using hlx::CExpression;
using hlx::CMultiVariant;
using hlx::CVariant;
using hlx::CVariantSubType;
using hlx::CVariantType;

// Keeps what is pushed onto the thread's exception stack.
class CRecordingFacade : public hlx::CIExceptionFacade {
public:
    void push(hlx::CGeneralPtr<hlx::CException, hlx::CMTOwnerPolicy, hlx::CNoMethodLockPolicy> exception) override {
        texts.push_back(exception->text());
    }
    std::vector<std::string> texts;
};

// Type and value in one text: "int:3", "str:a", "bool:true", "ip:10.0.0.1", "ep:[::1]:69",
// "uint:..", "bytes:01-02", "time:..", "unknown"; a function name reads "fn:F".
inline std::string describe(const CVariant& v) {
    switch (v.type().type()) {
    case CVariantType::kUnknown:
        return "unknown";
    case CVariantType::kIPAddress:
        return "ip:" + v.string();
    case CVariantType::kBoolean:
        return v.boolean() ? "bool:true" : "bool:false";
    case CVariantType::kTime:
        return "time:" + v.string();
    case CVariantType::kString:
        return (v.subtype() == CVariantSubType::kFunctionName ? "fn:" : "str:") + v.string();
    case CVariantType::kByteSequence:
        return "bytes:" + v.string();
    case CVariantType::kInteger:
        return "int:" + v.string();
    case CVariantType::kEndpoint:
        return "ep:" + v.string();
    default:
        return "uint:" + v.string();
    }
}

inline std::string describe(const CMultiVariant& values) {
    std::string text;
    for (const CVariant& v : values)
        text += (text.empty() ? "" : " ") + describe(v);
    return text;
}

// An evaluator with functions that show how they were called.
class CTestEval : public CExpEval {
public:
    CTestEval() : CExpEval(nullptr) {
        registerFunction("ARGS", &_args);
        registerFunction("COUNT", &_count);
        registerFunction("NONE", &_none);
        registerFunction("TWO", &_two);
        registerFunction("SRC.IP", &_srcIp);
    }

    // The argument lists as handed over, front to back.
    std::vector<std::string> calls;
    int count = 0;
    std::string sourceAddress = "10.0.0.1";

private:
    // Its arguments, in written order.
    static void _args(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
        static_cast<CTestEval*>(evaluator)->calls.push_back(describe(arguments));
        while (!arguments.empty()) {
            result.push_back(arguments.back());
            arguments.pop_back();
        }
        if (result.empty())
            result.push_back(CVariant(CVariantType::kString, "none"));
    }
    // How often it has been called.
    static void _count(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
        result.push_back(CVariant(static_cast<int64_t>(++static_cast<CTestEval*>(evaluator)->count)));
    }
    static void _none(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {}
    static void _two(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
        static_cast<CTestEval*>(evaluator)->calls.push_back(describe(arguments));
        result.push_back(CVariant(CVariantType::kString, "x"));
        result.push_back(CVariant(CVariantType::kString, "y"));
    }
    static void _srcIp(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
        result.push_back(CVariant(CVariantType::kUnknown, static_cast<CTestEval*>(evaluator)->sourceAddress));
    }
};

// The postfix tokens in the order the parser emitted them, separated by blanks; the unary minus
// reads "neg".
inline std::string emitted(CExpEval& evaluator, const std::string& text) {
    CTokenList postfix;
    evaluator.parse(text, postfix);
    std::string out;
    for (auto it = postfix.rbegin(); it != postfix.rend(); ++it) {
        std::string token;
        if (!it->isOperator())
            token = describe(it->getOperand());
        else if (it->getOperator().type() == COperator::kNegate)
            token = "neg";
        else
            token = it->getOperator().text();
        out += (out.empty() ? "" : " ") + token;
    }
    return out;
}

// All values of an expression, the first top-level expression's last.
inline std::string valuesOf(CExpEval& evaluator, const std::string& text) {
    CExpression expression(&evaluator, text);
    return describe(*expression);
}

// The value of an expression in brackets.
inline std::string valueOf(CExpEval& evaluator, const std::string& text) {
    CExpression expression(&evaluator, "[" + text + "]");
    const CMultiVariant& values = *expression;
    return describe(values.back());
}

// The value of a text compiled as it is (brackets optional), or "! " and the text of the exception
// that compiling or executing raised, as its thrower raised it.
inline std::string outcome(CExpEval& evaluator, const std::string& text) {
    try {
        hlx::CSyntaxTreePtr tree;
        evaluator.compile(tree, text);
        CMultiVariant values;
        evaluator.execute(values, tree);
        return describe(values.back());
    } catch (const hlx::CException& e) {
        return "! " + e.text();
    }
}

// What a registered function appends for the arguments, given in written order: all results,
// front to back, or "! " and the exception's text.
inline std::string called(CExpEval& evaluator, const std::string& name, const std::vector<CVariant>& arguments) {
    CMultiVariant list;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        list.push_back(*it);
    CMultiVariant result;
    try {
        CExpEval::callback(&evaluator, result, name, list);
        return describe(result);
    } catch (const hlx::CException& e) {
        return "! " + e.text();
    }
}

// A string value holding the text exactly.
inline CVariant str(const std::string& text) {
    return CVariant(CVariantType::kString, text);
}

// "! Failed to execute function $NAME(). (reason)".
inline std::string failed(const std::string& function, const std::string& reason) {
    return "! Failed to execute function $" + function + "(). (" + reason + ")";
}

// The tree that the evaluator compiles from the text.
inline hlx::CSyntaxTreePtr compiled(CExpEval& evaluator, const std::string& text) {
    hlx::CSyntaxTreePtr tree;
    evaluator.compile(tree, text);
    return tree;
}

} // namespace exptest
