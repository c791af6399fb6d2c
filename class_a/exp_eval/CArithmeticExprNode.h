#pragma once

#include "exp_eval/CExpressionNode.h"

namespace hlx {

// "*", "/", "+" and binary "-" on the operands' values.
class CArithmeticExprNode : public CExpressionNode {
public:
    using CExpressionNode::CExpressionNode;
    ~CArithmeticExprNode() override;

    bool interpret() override;

private:
    void _compute(const CVariant& left, const CVariant& right);
};

} // namespace hlx
