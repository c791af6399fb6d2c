#include "exp_eval/CArithmeticExprNode.h"

#include "standard/CException.h"

namespace hlx {

CArithmeticExprNode::~CArithmeticExprNode() = default;

bool CArithmeticExprNode::interpret() {
    if (!_interpretOperands())
        return false;
    _compute(_left()->value(), _right()->value());
    return true;
}

// Out of line: its temporaries and messages would otherwise sit in every level's frame.
__attribute__((noinline)) void CArithmeticExprNode::_compute(const CVariant& l, const CVariant& r) {
    switch (getOperator().type()) {
    case COperator::kMultiply:
        setValue(l * r);
        break;
    case COperator::kDivide:
        setValue(l / r);
        break;
    case COperator::kAdd:
        setValue(l + r);
        break;
    case COperator::kSubtract:
        setValue(l - r);
        break;
    default:
        HLX_THROW("CArithmeticExprNode::interpret", HLX_MSG("Cannot process arithemetic sub-expression."),
                  HLX_MSG("Invalid opcode."));
    }
}

} // namespace hlx
