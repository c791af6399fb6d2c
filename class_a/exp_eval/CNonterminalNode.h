#pragma once

#include "exp_eval/CNodeBase.h"
#include "exp_eval/COperator.h"

namespace hlx {

// A node with up to two operands, which it owns. An operand the builder could not find stays
// null, and reaching it through getLeft or getRight is the error that reports it.
class CNonterminalNode : public CNodeBase {
public:
    CNonterminalNode() = default;
    CNonterminalNode(CNodeBase* left, CNodeBase* right, CExpEval* evaluator)
        : CNodeBase(evaluator), m_left(left), m_right(right) {}
    CNonterminalNode(CNodeBase* left, CExpEval* evaluator) : CNodeBase(evaluator), m_left(left) {}
    ~CNonterminalNode() override;

    // Throw when the operand is missing.
    CNodeBase* getLeft() const;
    CNodeBase* getRight() const;
    // Null when the operand is missing.
    const CNodeBase* leftOperand() const { return m_left; }
    const CNodeBase* rightOperand() const { return m_right; }
    // The node takes ownership; a previous operand is deleted.
    void setLeft(CNodeBase* left);
    void setRight(CNodeBase* right);

    COperator& getOperator() { return m_operator; }
    const COperator& getOperator() const { return m_operator; }
    void setOperator(const COperator& op) { m_operator = op; }

protected:
    CNodeBase* _left() const { return m_left; }
    CNodeBase* _right() const { return m_right; }
    // Hands the right operand to the caller, who then owns it.
    CNodeBase* _releaseRight();
    // Interprets the left operand, then the right; false as soon as one fails.
    bool _interpretOperands();

private:
    CNodeBase* m_left = nullptr;
    CNodeBase* m_right = nullptr;
    COperator m_operator;
};

} // namespace hlx
