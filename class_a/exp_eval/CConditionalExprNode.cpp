#include "exp_eval/CConditionalExprNode.h"

#include "standard/CException.h"

namespace hlx {

namespace {

// Out of line: the messages are large, and interpret's frame is on the stack once per tree level.
[[noreturn]] __attribute__((noinline)) void noBranches(CConditionalExprNode* node) {
    raise(CThrowSite{__FILE__, __LINE__, HLX_MODULE, typeNameOf(node), node, "CConditionalExprNode::interpret"},
          HLX_MSG("Right operand not defined."), HLX_MSG("Parser failed to know why expression is invalid."));
}

} // namespace

CConditionalExprNode::~CConditionalExprNode() = default;

bool CConditionalExprNode::interpret() {
    CNodeBase* condition = getLeft();
    if (!condition->interpret())
        return false;
    const bool chosen = _isTrue(condition->value());
    auto* branches = dynamic_cast<CNonterminalNode*>(getRight());
    if (branches == nullptr)
        noBranches(this);
    if (chosen) {
        CNodeBase* branch = branches->getLeft();
        const bool succeeded = branch->interpret();
        if (succeeded)
            setValue(branch->value());
        return succeeded;
    }
    CNodeBase* branch = branches->getRight();
    if (branch->interpret())
        setValue(branch->value());
    return true;
}

} // namespace hlx
