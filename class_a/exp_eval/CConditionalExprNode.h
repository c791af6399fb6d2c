#pragma once

#include "exp_eval/CExpressionNode.h"

namespace hlx {

// "?": the condition is the left operand, the two branches are the operands of the
// conditional-arguments node on the right; only the chosen branch is interpreted.
class CConditionalExprNode : public CExpressionNode {
public:
    using CExpressionNode::CExpressionNode;
    ~CConditionalExprNode() override;

    bool interpret() override;
};

} // namespace hlx
