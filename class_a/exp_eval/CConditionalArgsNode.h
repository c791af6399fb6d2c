#pragma once

#include "exp_eval/CExpressionNode.h"

namespace hlx {

// Holds the then branch (left) and the else branch (right) of a conditional; only the
// conditional node reads them.
class CConditionalArgsNode : public CExpressionNode {
public:
    using CExpressionNode::CExpressionNode;
    ~CConditionalArgsNode() override;

    bool interpret() override;
};

} // namespace hlx
