#include "exp_eval/CAndExprNode.h"

namespace hlx {

CAndExprNode::~CAndExprNode() = default;

bool CAndExprNode::interpret() {
    CNodeBase* left = getLeft();
    bool succeeded = left->interpret();
    const CNodeBase* decides = nullptr;
    if (succeeded && left->value().isKnown() && _isTrue(left->value())) {
        CNodeBase* right = getRight();
        succeeded = right->interpret();
        if (succeeded && right->value().isKnown())
            decides = right;
    }
    _setTruthOf(decides);
    return succeeded;
}

} // namespace hlx
