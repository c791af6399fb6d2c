#include "exp_eval/CNodeBase.h"

namespace hlx {

CNodeBase::~CNodeBase() = default;

void CNodeBase::setValue(const CVariant& value) {
    m_value.clear();
    m_value = value;
}

} // namespace hlx
