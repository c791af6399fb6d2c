#pragma once

#include "exp_eval/CExpressionNode.h"

namespace hlx {

// "!", unary "-" and "~" on the one operand, kept as the left operand.
class CUnaryExprNode : public CExpressionNode {
public:
    using CExpressionNode::CExpressionNode;
    ~CUnaryExprNode() override;

    bool interpret() override;

private:
    void _compute(const CVariant& operand);
};

} // namespace hlx
