#pragma once

#include "exp_eval/CParseStack.h"
#include "exp_eval/CToken.h"
#include "standard/CGeneralPtr.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace hlx {

class CExpEval;
class CMultiVariant;
class CNodeBase;

// Builds syntax trees from postfix tokens: each token becomes one node, which takes its operands
// from the parse stack and is pushed there. The nodes left on the stack are the roots of the
// tree, one per top-level expression; a CSyntaxTreeProxy takes them over.
class CNodeBaseFactory {
public:
    // Interpreting a tree recurses once per level, so a tree may be this deep and no deeper.
    static constexpr uint32_t kMaxDepth = 1000;

    explicit CNodeBaseFactory(CExpEval* evaluator);
    CNodeBaseFactory(const CNodeBaseFactory&) = delete;
    CNodeBaseFactory& operator=(const CNodeBaseFactory&) = delete;
    // Nodes that no proxy has taken over are deleted.
    virtual ~CNodeBaseFactory();

    static void _evaluateType(CNodeBaseFactory* factory, const CToken& token);

    void push(CNodeBase* node);
    // Null on an empty stack.
    CNodeBase* pop();
    // The values of the nodes on the stack, from the top down.
    void values(CMultiVariant& list) const;

    CExpEval* evaluator() const { return m_evaluator; }
    const CParseStack& stack() const { return m_stack; }

private:
    friend class CSyntaxTreeProxy;
    using operator_builder_t = void (CNodeBaseFactory::*)(const COperator& op);
    using operand_builder_t = void (CNodeBaseFactory::*)(const CVariant& operand);

    // A node taken off the stack, owned until it becomes an operand, with its tree's depth.
    struct CTaken {
        std::unique_ptr<CNodeBase> node;
        uint32_t depth = 0;
    };

    CTaken _take();
    void _place(std::unique_ptr<CNodeBase> node, uint32_t depth);
    // Called once, by the proxy that takes over the nodes on the stack.
    void _adopt();

    void _ignore(const COperator& op);
    template <class Node>
    void _buildBinary(const COperator& op);
    void _buildUnary(const COperator& op);
    void _buildConditional(const COperator& op);
    void _buildCall(const COperator& op);
    template <class Node>
    void _buildTerm(const CVariant& operand);

    CExpEval* m_evaluator;
    CParseStack m_stack;
    operator_builder_t m_operators[COperator::kCount] = {};
    operand_builder_t m_operands[CVariantType::kCount] = {};
    // Parallel to the stack: the depth of each node's tree.
    std::vector<uint32_t> m_depths;
    bool m_adopted = false;
};

using CNodeBaseFactoryPtr = CGeneralPtr<CNodeBaseFactory, CSTOwnerPolicy, CNoMethodLockPolicy>;

} // namespace hlx
