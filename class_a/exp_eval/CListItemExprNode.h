#pragma once

#include "exp_eval/CExpressionNode.h"

namespace hlx {

// One argument of a function call: the argument node is the left operand, the next item the
// right one; an item with the end mark closes the list. The list runs from the last argument to
// the first, and the arguments are interpreted in written order.
class CListItemExprNode : public CExpressionNode {
public:
    CListItemExprNode() = default;
    CListItemExprNode(CNodeBase* item, CExpEval* evaluator) : CExpressionNode(item, evaluator) {}
    // Frees the rest of the list without one nested destructor call per item.
    ~CListItemExprNode() override;

    // Works through the list in a loop, so a long argument list needs no deep call stack.
    bool interpret() override;

    void setEnd(bool end) { m_end = end; }
    bool isEnd() const { return m_end; }

private:
    bool _interpretItem();

    bool m_end = false;
};

} // namespace hlx
