/*
 * Defines the leaf nodes' virtual destructor, which adds no cleanup.
 */
#include "exp_eval/CTerminalNode.h"

namespace hlx {

CTerminalNode::~CTerminalNode() = default;

} // namespace hlx
