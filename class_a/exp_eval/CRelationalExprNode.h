#pragma once

#include "exp_eval/CExpressionNode.h"

namespace hlx {

// The six comparisons; the value is a boolean.
class CRelationalExprNode : public CExpressionNode {
public:
    using CExpressionNode::CExpressionNode;
    ~CRelationalExprNode() override;

    bool interpret() override;

private:
    void _compute(const CVariant& left, const CVariant& right);
};

} // namespace hlx
