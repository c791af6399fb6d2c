/*
 * Works out which value types a tree can give by walking its nodes without interpreting them. Each
 * type is one bit of a mask: _typesOf recurses into operands, joins alternatives with "|" and
 * removes types an operation lacks with "&". An empty mask means that no value can result, and
 * text() turns the mask into words.
 */
#include "exp_eval/CValueForm.h"

#include "exp_eval/CAndExprNode.h"
#include "exp_eval/CArithmeticExprNode.h"
#include "exp_eval/CAssignExprNode.h"
#include "exp_eval/CBitwiseExprNode.h"
#include "exp_eval/CConditionalExprNode.h"
#include "exp_eval/CFuncExprNode.h"
#include "exp_eval/COrExprNode.h"
#include "exp_eval/CRelationalExprNode.h"
#include "exp_eval/CSyntaxTreeProxy.h"
#include "exp_eval/CTerminalNode.h"
#include "exp_eval/CUnaryExprNode.h"

namespace hlx {

namespace {
using T = CVariantType;

constexpr uint32_t of(int32_t type) {
    return uint32_t(1) << type;
}

// Sets the lowest kCount bits, one per type; with 3 types it would be (1 << 3) - 1 = 7. The shift
// needs kCount to stay below 32.
constexpr uint32_t kEvery = (uint32_t(1) << T::kCount) - 1;
// The types on which each operation is defined (CVariant's operators); on any other it throws.
constexpr uint32_t kAdds = of(T::kIPAddress) | of(T::kTime) | of(T::kString) | of(T::kByteSequence) |
                           of(T::kInteger) | of(T::kUInteger);
constexpr uint32_t kSubtracts = of(T::kIPAddress) | of(T::kTime) | of(T::kInteger) | of(T::kUInteger);
constexpr uint32_t kMultiplies = of(T::kTime) | of(T::kInteger) | of(T::kUInteger);
constexpr uint32_t kBitwise = of(T::kIPAddress) | of(T::kInteger) | of(T::kUInteger);
} // namespace

// The range is tested first because _find throws for an index that is not there, while this class
// answers with an empty mask.
CValueForm::CValueForm(const CSyntaxTreeProxy& tree, int32_t element)
    : m_types(element >= 0 && element < tree.size() ? _typesOf(tree._find(element).get()) : 0) {}

CValueForm::CValueForm(const CNodeBase* node) : m_types(_typesOf(node)) {}

// A null node gives 0, so a missing operand empties the mask of the arithmetic or bitwise node
// above it.
uint32_t CValueForm::_typesOf(const CNodeBase* node) {
    if (node == nullptr)
        return 0;
    if (dynamic_cast<const CTerminalNode*>(node) != nullptr)
        return of(node->value().type().type());
    if (dynamic_cast<const CRelationalExprNode*>(node) != nullptr || dynamic_cast<const CAndExprNode*>(node) != nullptr ||
        dynamic_cast<const COrExprNode*>(node) != nullptr)
        return of(T::kBoolean);
    // An assignment keeps the value a node has before it runs.
    if (dynamic_cast<const CAssignExprNode*>(node) != nullptr)
        return of(T::kUnknown);
    if (const auto* unary = dynamic_cast<const CUnaryExprNode*>(node)) {
        const uint32_t operand = _typesOf(unary->leftOperand());
        switch (unary->getOperator().type()) {
        case COperator::kNot:
            return of(T::kBoolean);
        case COperator::kNegate:
            // Negation gives a signed integer for either integer type, so an unsigned operand
            // changes type here; any other operand leaves nothing.
            return (operand & (of(T::kInteger) | of(T::kUInteger))) != 0 ? of(T::kInteger) : 0;
        default:
            return operand & kBitwise;
        }
    }
    // Only the left operand counts: a string on the left keeps its bit under "+" but loses it
    // under "-", which gives 0.
    if (const auto* arithmetic = dynamic_cast<const CArithmeticExprNode*>(node)) {
        const uint32_t left = _typesOf(arithmetic->leftOperand());
        switch (arithmetic->getOperator().type()) {
        case COperator::kAdd:
            return left & kAdds;
        case COperator::kSubtract:
            return left & kSubtracts;
        default:
            return left & kMultiplies;
        }
    }
    if (const auto* bitwise = dynamic_cast<const CBitwiseExprNode*>(node))
        return _typesOf(bitwise->leftOperand()) & kBitwise;
    // The right operand is a node that holds both branches. Their masks are joined since the
    // condition is not evaluated: an integer and a string branch leave both types open.
    if (const auto* conditional = dynamic_cast<const CConditionalExprNode*>(node)) {
        const auto* branches = dynamic_cast<const CNonterminalNode*>(conditional->rightOperand());
        return branches == nullptr ? 0 : _typesOf(branches->leftOperand()) | _typesOf(branches->rightOperand());
    }
    // A function call, or a form this reading does not know.
    return kEvery;
}

// Names come in ascending order of type code, joined by " or "; an empty mask reads "no value".
std::string CValueForm::text() const {
    std::string names;
    for (int32_t type = 0; type < T::kCount; ++type) {
        if (!mayGive(static_cast<T::value_t>(type)))
            continue;
        names += (names.empty() ? "" : " or ") + CVariantType(type).string();
    }
    return names.empty() ? "no value" : names;
}

} // namespace hlx
