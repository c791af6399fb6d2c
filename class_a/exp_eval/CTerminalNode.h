#pragma once

#include "exp_eval/CNodeBase.h"

namespace hlx {

// A leaf: an operand value, set by the tree builder, that interpretation leaves as it is.
class CTerminalNode : public CNodeBase {
public:
    explicit CTerminalNode(CExpEval* evaluator) : CNodeBase(evaluator) {}
    ~CTerminalNode() override;

    bool interpret() override { return true; }
};

// One leaf class per value type, so that a tree says what each operand is.
#define HLX_TERMINAL_NODE(name)                                                                                        \
    class name : public CTerminalNode {                                                                                \
    public:                                                                                                            \
        explicit name(CExpEval* evaluator) : CTerminalNode(evaluator) {}                                               \
    }

HLX_TERMINAL_NODE(CUnknownTermNode);
HLX_TERMINAL_NODE(CIPAddressTermNode);
HLX_TERMINAL_NODE(CBooleanTermNode);
HLX_TERMINAL_NODE(CTimeTermNode);
HLX_TERMINAL_NODE(CStringTermNode);
HLX_TERMINAL_NODE(CHexStoreTermNode);
HLX_TERMINAL_NODE(CIntegerTermNode);
HLX_TERMINAL_NODE(CEndpointTermNode);
HLX_TERMINAL_NODE(CUIntegerTermNode);

#undef HLX_TERMINAL_NODE

} // namespace hlx
