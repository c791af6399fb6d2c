#pragma once

#include "exp_eval/CExpressionNode.h"

namespace hlx {

// "=": interprets both sides and yields an unknown value.
class CAssignExprNode : public CExpressionNode {
public:
    using CExpressionNode::CExpressionNode;
    ~CAssignExprNode() override;

    bool interpret() override;
};

} // namespace hlx
