#pragma once

#include "exp_eval/CNonterminalNode.h"

namespace hlx {

// Base of the operator nodes. Interpretation recurses once per tree level, so the interpret
// operations keep their value work in helpers that are not inlined: the recursive frames then hold
// little more than pointers.
class CExpressionNode : public CNonterminalNode {
public:
    using CNonterminalNode::CNonterminalNode;
    ~CExpressionNode() override;

protected:
    // A copy converted to boolean, subtype general; a value without a boolean form throws.
    static CVariant _asBoolean(const CVariant& value);
    // The same, as a plain flag.
    static bool _isTrue(const CVariant& value);
    // The value becomes the boolean of that node's value, or false without one.
    void _setTruthOf(const CNodeBase* decides);
};

} // namespace hlx
