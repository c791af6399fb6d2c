#pragma once

#include "exp_eval/CExpressionNode.h"

namespace hlx {

// "&&": the right operand is interpreted only when the left one is known and true; an unknown
// operand makes the result false.
class CAndExprNode : public CExpressionNode {
public:
    using CExpressionNode::CExpressionNode;
    ~CAndExprNode() override;

    bool interpret() override;
};

} // namespace hlx
