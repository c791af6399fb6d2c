#include "exp_eval/CExpression.h"

#include "exp_eval/CExpEval.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <utility>

namespace hlx {

namespace {

// A value in square brackets, blanks around it aside, is an expression.
bool isExpression(const std::string& trimmed) {
    return !trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']';
}

} // namespace

CExpression::CExpression(CExpEval* evaluator) : m_evaluator(evaluator) {}

CExpression::CExpression(CExpEval* evaluator, std::string text) : m_evaluator(evaluator) {
    *this = std::move(text);
}

CExpression::CExpression(const CExpression& other)
    : m_evaluator(other.m_evaluator), m_text(other.m_text), m_tree(other.m_tree) {}

CExpression::~CExpression() {
    m_result.clear();
    m_tree = CSyntaxTreePtr();
}

CExpression& CExpression::operator=(std::string text) {
    if (text.empty()) {
        m_tree = CSyntaxTreePtr();
        m_text.clear();
        return *this;
    }
    std::string trimmed = text;
    ltrim(trimmed, ' ');
    rtrim(trimmed, ' ');
    const bool expression = isExpression(trimmed);
    // The text that the message quotes: the expression as given, or the literal that was typed.
    const std::string& compiled = expression ? text : trimmed;
    CSyntaxTreePtr tree;
    try {
        if (expression)
            m_evaluator->compile(tree, compiled);
        else
            m_evaluator->compileLiteral(tree, compiled);
    } catch (CException& e) {
        e.addToStack(m_evaluator->exceptionFacade());
        raise(HLX_SITE("CExpression::operator="), HLX_MSG("Cannot parse expression '%1'.").push(compiled),
              HLX_MSG("Expression does not evaluate."), 0, e.severity());
    }
    m_text = std::move(text);
    m_tree = tree;
    return *this;
}

CExpression& CExpression::operator=(const CExpression& other) {
    CExpression copy(other);
    _swap(copy);
    return *this;
}

CMultiVariant& CExpression::operator*() {
    m_result.clear();
    try {
        m_evaluator->execute(m_result, m_tree);
    } catch (CException& e) {
        e.addToStack(m_evaluator->exceptionFacade());
        raise(HLX_SITE("CExpression::operator*"), HLX_MSG("Cannot execute expression '%1'.").push(m_text),
              HLX_MSG("Expression does not evaluate."), 0, e.severity());
    }
    return m_result;
}

bool CExpression::isEmpty() const {
    return m_tree.isNull() || m_tree.get()->size() == 0;
}

std::string CExpression::postfixText() const {
    std::string text;
    if (m_tree.isNull())
        return text;
    for (const CToken& token : m_tree.get()->tokens())
        text += token.text();
    return text;
}

bool CExpression::operator==(const CExpression& other) const {
    if (m_text != other.m_text)
        return false;
    return **m_tree == **other.m_tree;
}

void CExpression::_swap(CExpression& other) {
    std::swap(m_evaluator, other.m_evaluator);
    std::swap(m_text, other.m_text);
    m_tree.swap(other.m_tree);
}

} // namespace hlx
