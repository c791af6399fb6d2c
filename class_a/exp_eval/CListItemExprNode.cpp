#include "exp_eval/CListItemExprNode.h"

#include <vector>

namespace hlx {

CListItemExprNode::~CListItemExprNode() {
    CNodeBase* next = _releaseRight();
    while (auto* item = dynamic_cast<CListItemExprNode*>(next)) {
        next = item->_releaseRight();
        delete item;
    }
    delete next;
}

// Each item would interpret its successor before its own argument; the loop does the same,
// from the last item back to this one.
bool CListItemExprNode::interpret() {
    std::vector<CListItemExprNode*> items;
    CNodeBase* node = this;
    while (auto* item = dynamic_cast<CListItemExprNode*>(node)) {
        if (item->isEnd())
            break;
        items.push_back(item);
        node = item->getRight();
    }
    if (node != nullptr && dynamic_cast<CListItemExprNode*>(node) == nullptr)
        node->interpret();
    bool succeeded = true;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        succeeded = (*it)->_interpretItem();
    return succeeded;
}

bool CListItemExprNode::_interpretItem() {
    CNodeBase* argument = getLeft();
    if (!argument->interpret())
        return false;
    setValue(argument->value());
    return true;
}

} // namespace hlx
