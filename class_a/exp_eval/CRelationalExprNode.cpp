/*
 * Evaluates the two operands and then compares their values with the node's operator, storing a
 * boolean. The operands must be interpreted first, because _compute reads the values they leave in
 * their nodes.
 */
#include "exp_eval/CRelationalExprNode.h"

#include "standard/CException.h"

namespace hlx {

CRelationalExprNode::~CRelationalExprNode() = default;

bool CRelationalExprNode::interpret() {
    // A failed operand ends the step here, before any comparison is made or stored.
    if (!_interpretOperands())
        return false;
    _compute(_left()->value(), _right()->value());
    return true;
}

// Out of line: its temporaries and messages would otherwise sit in every level's frame.
__attribute__((noinline)) void CRelationalExprNode::_compute(const CVariant& l, const CVariant& r) {
    bool outcome = false;
    switch (getOperator().type()) {
    case COperator::kLess:
        outcome = l < r;
        break;
    case COperator::kLessEqual:
        outcome = l <= r;
        break;
    case COperator::kGreater:
        outcome = l > r;
        break;
    case COperator::kGreaterEqual:
        outcome = l >= r;
        break;
    case COperator::kEqual:
        outcome = l == r;
        break;
    case COperator::kNotEqual:
        outcome = l != r;
        break;
    // Throws before setValue, so an operator that is no comparison never stores the initial false
    // as a result.
    default:
        HLX_THROW("CRelationalExprNode::interpret", HLX_MSG("Cannot process relational sub-expression."),
                  HLX_MSG("Invalid opcode."));
    }
    setValue(CVariant(outcome));
}

} // namespace hlx
