#pragma once

#include "exp_eval/CExpressionNode.h"

namespace hlx {

// "||": the right operand is interpreted only when the left one is known and false; an unknown
// operand counts as false.
class COrExprNode : public CExpressionNode {
public:
    using CExpressionNode::CExpressionNode;
    ~COrExprNode() override;

    bool interpret() override;
};

} // namespace hlx
