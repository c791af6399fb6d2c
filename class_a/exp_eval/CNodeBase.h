#pragma once

#include "standard/CVariant.h"

namespace hlx {

class CExpEval;

// A node of a compiled expression. Interpreting a node computes its value from its operands;
// afterwards the value stays readable until the next interpretation.
class CNodeBase {
public:
    CNodeBase() = default;
    explicit CNodeBase(CExpEval* evaluator) : m_evaluator(evaluator) {}
    CNodeBase(const CNodeBase&) = delete;
    CNodeBase& operator=(const CNodeBase&) = delete;
    virtual ~CNodeBase();

    // True when this node and the operands it interpreted succeeded; failures are thrown.
    virtual bool interpret() = 0;

    CVariant& value() { return m_value; }
    const CVariant& value() const { return m_value; }
    void setValue(const CVariant& value);

    CExpEval* evaluator() const { return m_evaluator; }
    void setEvaluator(CExpEval* evaluator) { m_evaluator = evaluator; }

private:
    CVariant m_value;
    CExpEval* m_evaluator = nullptr;
};

} // namespace hlx
