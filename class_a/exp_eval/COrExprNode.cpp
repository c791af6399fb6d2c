/*
 * Evaluates "||" by finding the one operand that decides the result and passing it to _setTruthOf.
 */
#include "exp_eval/COrExprNode.h"

namespace hlx {

COrExprNode::~COrExprNode() = default;

bool COrExprNode::interpret() {
    CNodeBase* left = getLeft();
    bool succeeded = left->interpret();
    const CNodeBase* decides = nullptr;
    if (succeeded && left->value().isKnown()) {
        if (_isTrue(left->value())) {
            decides = left;
        } else {
            // Reached only with a known, false left operand; if the right one is unknown or fails,
            // decides stays null.
            CNodeBase* right = getRight();
            succeeded = right->interpret();
            if (succeeded && right->value().isKnown())
                decides = right;
        }
    }
    _setTruthOf(decides);
    return succeeded;
}

} // namespace hlx
