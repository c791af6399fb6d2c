#include "exp_eval/CAssignExprNode.h"

namespace hlx {

CAssignExprNode::~CAssignExprNode() = default;

bool CAssignExprNode::interpret() {
    bool succeeded = getLeft()->interpret();
    if (succeeded)
        succeeded = getRight()->interpret();
    return succeeded;
}

} // namespace hlx
