#pragma once

#include "exp_eval/CExpressionNode.h"

namespace hlx {

// A function call ("$"): the function-name term is the left operand, the head of the argument
// list the right one. The handler's last result value is the node's value.
class CFuncExprNode : public CExpressionNode {
public:
    CFuncExprNode() { _init(); }
    CFuncExprNode(CNodeBase* left, CNodeBase* right, CExpEval* evaluator) : CExpressionNode(left, right, evaluator) {
        _init();
    }
    CFuncExprNode(CNodeBase* left, CExpEval* evaluator) : CExpressionNode(left, evaluator) { _init(); }
    ~CFuncExprNode() override;

    bool interpret() override;

private:
    void _init();
    void _call(const CNodeBase* name, CNodeBase* head);
};

} // namespace hlx
