#pragma once

#include "exp_eval/CExpressionNode.h"

namespace hlx {

// "&", "^" and "|" on the operands' values.
class CBitwiseExprNode : public CExpressionNode {
public:
    using CExpressionNode::CExpressionNode;
    ~CBitwiseExprNode() override;

    bool interpret() override;

private:
    void _compute(const CVariant& left, const CVariant& right);
};

} // namespace hlx
