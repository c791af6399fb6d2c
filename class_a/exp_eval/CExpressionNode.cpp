#include "exp_eval/CExpressionNode.h"

namespace hlx {

CExpressionNode::~CExpressionNode() = default;

CVariant CExpressionNode::_asBoolean(const CVariant& value) {
    CVariant copy(value);
    copy.convert(CVariantType::kBoolean, CVariantSubType::kGeneral);
    return copy;
}

bool CExpressionNode::_isTrue(const CVariant& value) {
    return _asBoolean(value).boolean();
}

void CExpressionNode::_setTruthOf(const CNodeBase* decides) {
    setValue(decides != nullptr ? _asBoolean(decides->value()) : CVariant(false));
}

} // namespace hlx
