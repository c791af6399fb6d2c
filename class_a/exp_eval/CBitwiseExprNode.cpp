#include "exp_eval/CBitwiseExprNode.h"

#include "standard/CException.h"

namespace hlx {

CBitwiseExprNode::~CBitwiseExprNode() = default;

bool CBitwiseExprNode::interpret() {
    if (!_interpretOperands())
        return false;
    _compute(_left()->value(), _right()->value());
    return true;
}

// Out of line: its temporaries and messages would otherwise sit in every level's frame.
__attribute__((noinline)) void CBitwiseExprNode::_compute(const CVariant& l, const CVariant& r) {
    switch (getOperator().type()) {
    case COperator::kBitAnd:
        setValue(l & r);
        break;
    case COperator::kBitXor:
        setValue(l ^ r);
        break;
    case COperator::kBitOr:
        setValue(l | r);
        break;
    default:
        HLX_THROW("CBitwiseExprNode::interpret", HLX_MSG("Cannot process bitwise sub-expression."),
                  HLX_MSG("Invalid opcode."));
    }
}

} // namespace hlx
