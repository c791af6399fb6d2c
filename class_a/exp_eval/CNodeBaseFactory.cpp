#include "exp_eval/CNodeBaseFactory.h"

#include "exp_eval/CAndExprNode.h"
#include "exp_eval/CArithmeticExprNode.h"
#include "exp_eval/CAssignExprNode.h"
#include "exp_eval/CBitwiseExprNode.h"
#include "exp_eval/CConditionalArgsNode.h"
#include "exp_eval/CConditionalExprNode.h"
#include "exp_eval/CFuncExprNode.h"
#include "exp_eval/CListItemExprNode.h"
#include "exp_eval/COrExprNode.h"
#include "exp_eval/CRelationalExprNode.h"
#include "exp_eval/CTerminalNode.h"
#include "exp_eval/CUnaryExprNode.h"
#include "standard/CException.h"
#include "standard/CMultiVariant.h"

#include <algorithm>

namespace hlx {

CNodeBaseFactory::CNodeBaseFactory(CExpEval* evaluator) : m_evaluator(evaluator) {
    using O = COperator;
    m_operators[O::kUnknown] = &CNodeBaseFactory::_ignore;
    m_operators[O::kCall] = &CNodeBaseFactory::_buildCall;
    m_operators[O::kCustomCall] = &CNodeBaseFactory::_buildCall;
    for (int32_t code : {O::kNot, O::kNegate, O::kInverse})
        m_operators[code] = &CNodeBaseFactory::_buildUnary;
    for (int32_t code : {O::kMultiply, O::kDivide, O::kAdd, O::kSubtract})
        m_operators[code] = &CNodeBaseFactory::_buildBinary<CArithmeticExprNode>;
    for (int32_t code : {O::kLess, O::kLessEqual, O::kGreater, O::kGreaterEqual, O::kEqual, O::kNotEqual})
        m_operators[code] = &CNodeBaseFactory::_buildBinary<CRelationalExprNode>;
    for (int32_t code : {O::kBitAnd, O::kBitXor, O::kBitOr})
        m_operators[code] = &CNodeBaseFactory::_buildBinary<CBitwiseExprNode>;
    m_operators[O::kAnd] = &CNodeBaseFactory::_buildBinary<CAndExprNode>;
    m_operators[O::kOr] = &CNodeBaseFactory::_buildBinary<COrExprNode>;
    m_operators[O::kQuestion] = &CNodeBaseFactory::_buildConditional;
    m_operators[O::kAssign] = &CNodeBaseFactory::_buildBinary<CAssignExprNode>;

    using T = CVariantType;
    m_operands[T::kUnknown] = &CNodeBaseFactory::_buildTerm<CUnknownTermNode>;
    m_operands[T::kIPAddress] = &CNodeBaseFactory::_buildTerm<CIPAddressTermNode>;
    m_operands[T::kBoolean] = &CNodeBaseFactory::_buildTerm<CBooleanTermNode>;
    m_operands[T::kTime] = &CNodeBaseFactory::_buildTerm<CTimeTermNode>;
    m_operands[T::kString] = &CNodeBaseFactory::_buildTerm<CStringTermNode>;
    m_operands[T::kByteSequence] = &CNodeBaseFactory::_buildTerm<CHexStoreTermNode>;
    m_operands[T::kInteger] = &CNodeBaseFactory::_buildTerm<CIntegerTermNode>;
    m_operands[T::kEndpoint] = &CNodeBaseFactory::_buildTerm<CEndpointTermNode>;
    m_operands[T::kUInteger] = &CNodeBaseFactory::_buildTerm<CUIntegerTermNode>;
}

CNodeBaseFactory::~CNodeBaseFactory() {
    if (!m_adopted) {
        for (CNodeBase* node : m_stack)
            delete node;
    }
}

void CNodeBaseFactory::_evaluateType(CNodeBaseFactory* factory, const CToken& token) {
    if (token.isOperator()) {
        const COperator& op = token.getOperator();
        const operator_builder_t builder = factory->m_operators[op.type()];
        if (builder == nullptr)
            HLX_THROW_STATIC("CVariantConversion::_evaluateType",
                             HLX_MSG("Cannot evaluate operator type '%1'.").push(op.text()),
                             HLX_MSG("No conversion for this type."));
        (factory->*builder)(op);
        return;
    }
    const CVariant& operand = token.getOperand();
    const operand_builder_t builder = factory->m_operands[operand.type().type()];
    if (builder == nullptr)
        HLX_THROW_STATIC("CVariantConversion::_evaluateType",
                         HLX_MSG("Cannot evaluate operand type '%1'.").push(operand.type().string()),
                         HLX_MSG("No conversion for this type."));
    (factory->*builder)(operand);
}

void CNodeBaseFactory::push(CNodeBase* node) {
    m_stack.push_back(node);
    try {
        m_depths.push_back(1);
    } catch (...) {
        m_stack.pop_back();
        throw;
    }
}

CNodeBase* CNodeBaseFactory::pop() {
    return _take().node.release();
}

void CNodeBaseFactory::values(CMultiVariant& list) const {
    list.clear();
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
        list.push_back((*it)->value());
}

CNodeBaseFactory::CTaken CNodeBaseFactory::_take() {
    CTaken taken;
    if (m_stack.empty())
        return taken;
    taken.node.reset(m_stack.back());
    taken.depth = m_depths.back();
    m_stack.pop_back();
    m_depths.pop_back();
    return taken;
}

void CNodeBaseFactory::_place(std::unique_ptr<CNodeBase> node, uint32_t depth) {
    if (depth > kMaxDepth)
        HLX_THROW("CNodeBaseFactory::_place", HLX_MSG("Cannot build syntax tree."),
                  HLX_MSG("Expression is nested more than %1 levels deep.").push(kMaxDepth));
    m_stack.push_back(node.get());
    try {
        m_depths.push_back(depth);
    } catch (...) {
        m_stack.pop_back();
        throw;
    }
    node.release();
}

void CNodeBaseFactory::_adopt() {
    m_adopted = true;
}

void CNodeBaseFactory::_ignore(const COperator& op) {}

template <class Node>
void CNodeBaseFactory::_buildBinary(const COperator& op) {
    CTaken right = _take();
    CTaken left = _take();
    auto node = std::make_unique<Node>(left.node.get(), right.node.get(), m_evaluator);
    left.node.release();
    right.node.release();
    node->setOperator(op);
    _place(std::move(node), 1 + std::max(left.depth, right.depth));
}

void CNodeBaseFactory::_buildUnary(const COperator& op) {
    CTaken operand = _take();
    auto node = std::make_unique<CUnaryExprNode>(operand.node.get(), m_evaluator);
    operand.node.release();
    node->setOperator(op);
    _place(std::move(node), 1 + operand.depth);
}

void CNodeBaseFactory::_buildConditional(const COperator& op) {
    CTaken otherwise = _take();
    CTaken then = _take();
    auto branches = std::make_unique<CConditionalArgsNode>(then.node.get(), otherwise.node.get(), m_evaluator);
    then.node.release();
    otherwise.node.release();
    branches->setOperator(COperator(COperator::kQuestion));
    _place(std::move(branches), 1 + std::max(then.depth, otherwise.depth));

    CTaken args = _take();
    CTaken condition = _take();
    auto node = std::make_unique<CConditionalExprNode>(condition.node.get(), args.node.get(), m_evaluator);
    condition.node.release();
    args.node.release();
    node->setOperator(op);
    _place(std::move(node), 1 + std::max(condition.depth, args.depth));
}

// The arguments are the nodes above the nearest function-name term. The list is linked from the
// end mark back to the head, which holds the last argument; it is interpreted in a loop, so its
// length adds one level only.
void CNodeBaseFactory::_buildCall(const COperator& op) {
    std::vector<CTaken> arguments;
    while (!m_stack.empty() && m_stack.back()->value().subtype() != CVariantSubType::kFunctionName)
        arguments.push_back(_take());

    auto end = std::make_unique<CListItemExprNode>(nullptr, m_evaluator);
    end->setEnd(true);
    std::unique_ptr<CNodeBase> list = std::move(end);
    uint32_t listDepth = 1;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        auto item = std::make_unique<CListItemExprNode>(it->node.get(), m_evaluator);
        it->node.release();
        item->setRight(list.release());
        list = std::move(item);
        listDepth = std::max(listDepth, 1 + it->depth);
    }
    _place(std::move(list), listDepth);

    CTaken head = _take();
    CTaken name = _take();
    auto node = std::make_unique<CFuncExprNode>(name.node.get(), head.node.get(), m_evaluator);
    name.node.release();
    head.node.release();
    node->setOperator(op);
    _place(std::move(node), 1 + std::max(name.depth, head.depth));
}

template <class Node>
void CNodeBaseFactory::_buildTerm(const CVariant& operand) {
    auto node = std::make_unique<Node>(m_evaluator);
    node->setValue(operand);
    _place(std::move(node), 1);
}

} // namespace hlx
