#include "exp_eval/CConditionalArgsNode.h"

namespace hlx {

CConditionalArgsNode::~CConditionalArgsNode() = default;

bool CConditionalArgsNode::interpret() {
    return true;
}

} // namespace hlx
