#pragma once

#include "exp_eval/CSyntaxTreeProxy.h"
#include "standard/CMultiVariant.h"

#include <string>

namespace hlx {

class CExpEval;

// A configuration value compiled by an evaluator: a text in square brackets is an expression,
// any other text one literal value. Dereferencing executes it; the last value of the result is
// the rule's value. Copies share the compiled tree, so they must not run at the same time.
class CExpression {
public:
    // The evaluator must outlive the expression.
    explicit CExpression(CExpEval* evaluator);
    CExpression(CExpEval* evaluator, std::string text);
    // The result list is not copied.
    CExpression(const CExpression& other);
    virtual ~CExpression();

    // Compiles the text; a failure throws and keeps the previous text and tree.
    CExpression& operator=(std::string text);
    // Takes text, tree and evaluator of the other expression; the result list stays.
    CExpression& operator=(const CExpression& other);

    // Executes the tree and returns its values.
    virtual CMultiVariant& operator*();

    // No tree, or a tree without a parse element: nothing to evaluate.
    bool isEmpty() const;
    const std::string& text() const { return m_text; }
    CSyntaxTreePtr tree() const { return m_tree; }
    CExpEval* evaluator() const { return m_evaluator; }
    std::string postfixText() const;

    // Equal texts and equal postfix lists; equal texts make both trees be dereferenced.
    bool operator==(const CExpression& other) const;
    bool operator!=(const CExpression& other) const { return !(*this == other); }

private:
    void _swap(CExpression& other);

    CExpEval* m_evaluator;
    CMultiVariant m_result;
    std::string m_text;
    CSyntaxTreePtr m_tree;
};

} // namespace hlx
