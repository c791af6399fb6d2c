#include "exp_eval/CNonterminalNode.h"

#include "standard/CException.h"

namespace hlx {

CNonterminalNode::~CNonterminalNode() {
    delete m_left;
    delete m_right;
}

CNodeBase* CNonterminalNode::getLeft() const {
    if (m_left == nullptr)
        HLX_THROW("CNonterminalNode::getLeft", HLX_MSG("Left operand not defined."),
                  HLX_MSG("Parser failed to know why expression is invalid."));
    return m_left;
}

CNodeBase* CNonterminalNode::getRight() const {
    if (m_right == nullptr)
        HLX_THROW("CNonterminalNode::getRight", HLX_MSG("Right operand not defined."),
                  HLX_MSG("Parser failed to know why expression is invalid."));
    return m_right;
}

void CNonterminalNode::setLeft(CNodeBase* left) {
    if (left == m_left)
        return;
    delete m_left;
    m_left = left;
}

void CNonterminalNode::setRight(CNodeBase* right) {
    if (right == m_right)
        return;
    delete m_right;
    m_right = right;
}

CNodeBase* CNonterminalNode::_releaseRight() {
    CNodeBase* right = m_right;
    m_right = nullptr;
    return right;
}

bool CNonterminalNode::_interpretOperands() {
    return getLeft()->interpret() && getRight()->interpret();
}

} // namespace hlx
