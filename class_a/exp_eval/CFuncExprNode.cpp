#include "exp_eval/CFuncExprNode.h"

#include "exp_eval/CExpEval.h"
#include "exp_eval/CListItemExprNode.h"
#include "standard/CException.h"
#include "standard/CMultiVariant.h"

namespace hlx {

CFuncExprNode::~CFuncExprNode() = default;

void CFuncExprNode::_init() {
    setValue(CVariant(CVariantType::kBoolean));
}

bool CFuncExprNode::interpret() {
    CNodeBase* name = getLeft();
    if (!name->interpret())
        return false;
    CNodeBase* head = getRight();
    if (!head->interpret())
        return false;
    _call(name, head);
    return true;
}

// Out of line: the lists and messages would otherwise sit in every nested call's frame.
__attribute__((noinline)) void CFuncExprNode::_call(const CNodeBase* name, CNodeBase* head) {
    // The head holds the last argument, so the first argument ends up at the back.
    CMultiVariant arguments;
    for (auto* item = dynamic_cast<CListItemExprNode*>(head); item != nullptr && !item->isEnd();
         item = dynamic_cast<CListItemExprNode*>(item->getRight()))
        arguments.push_back(item->value());
    const std::string function = name->value().string();
    CMultiVariant result;
    CExpEval::callback(evaluator(), result, function, arguments);
    if (result.empty())
        HLX_THROW("CFuncExprNode::interpret", HLX_MSG("Failed to execute function '%1'.").push(function),
                  HLX_MSG("Function did not return a result."));
    setValue(result.back());
}

} // namespace hlx
