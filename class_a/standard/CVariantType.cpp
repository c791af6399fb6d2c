#include "standard/CVariantType.h"

#include "standard/CException.h"

namespace hlx {

namespace {
const char* const kNames[CVariantType::kCount] = {
    "unknown", "ip address", "boolean", "time", "string", "byte sequence", "integer", "ip endpoint", "uinteger",
};
}

CVariantType::CVariantType(int32_t value) : m_value(value) {
    _checkValidity();
}

CVariantType::CVariantType(value_t value) : m_value(value) {
    _checkValidity();
}

CVariantType& CVariantType::operator=(value_t value) {
    const int32_t previous = m_value;
    m_value = value;
    try {
        _checkValidity();
    } catch (...) {
        m_value = previous;
        throw;
    }
    return *this;
}

void CVariantType::_checkValidity() const {
    if (m_value < 0 || m_value >= kCount)
        HLX_THROW("CVariantType::_checkValidity",
                  HLX_MSG("Cannot set variant data type from value %1.").push(static_cast<uint32_t>(m_value)),
                  HLX_MSG("Illegal value."));
}

std::string CVariantType::string() const {
    return kNames[m_value];
}

} // namespace hlx
