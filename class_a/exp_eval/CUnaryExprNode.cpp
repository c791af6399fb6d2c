/*
 * Interprets the single operand and applies the node's operator to its value. A failed operand
 * returns false before _compute runs, so no new value is stored here.
 */
#include "exp_eval/CUnaryExprNode.h"

#include "standard/CException.h"

namespace hlx {

CUnaryExprNode::~CUnaryExprNode() = default;

bool CUnaryExprNode::interpret() {
    CNodeBase* operand = getLeft();
    if (!operand->interpret())
        return false;
    _compute(operand->value());
    return true;
}

// Out of line: its temporaries and messages would otherwise sit in every level's frame.
__attribute__((noinline)) void CUnaryExprNode::_compute(const CVariant& operand) {
    switch (getOperator().type()) {
    // "!" goes through _isTrue and gives a boolean, whereas "-" and "~" use the operators of
    // CVariant and keep whatever type those return.
    case COperator::kNot:
        setValue(CVariant(!_isTrue(operand)));
        break;
    case COperator::kNegate:
        setValue(-operand);
        break;
    case COperator::kInverse:
        setValue(~operand);
        break;
    default:
        HLX_THROW("CUnaryExprNode::interpret", HLX_MSG("Cannot process unary sub-expression."),
                  HLX_MSG("Invalid opcode."));
    }
}

} // namespace hlx
