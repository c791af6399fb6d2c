#include "standard/CVariantSubType.h"

#include "standard/CException.h"
#include "standard/CIPAddress.h"

namespace hlx {

std::string CVariantSubType::string() const {
    switch (m_value) {
    case kGeneral:
        return "general";
    case kFunctionName:
        return "function name";
    case kReservedWord:
        return "reserved word";
    case kIPv4:
        return "ipv4";
    case kIPv6:
        return "ipv6";
    default:
        return std::to_string(m_value);
    }
}

uint32_t CVariantSubType::addressType(const CVariantSubType& subtype) {
    if (subtype.m_value == kIPv4)
        return CIPAddress::kIPv4;
    if (subtype.m_value == kIPv6)
        return CIPAddress::kIPv6;
    HLX_THROW_STATIC("CVariantSubType::addressType", HLX_MSG("Cannot determine ip address type from variant subtype."),
                     HLX_MSG("Variant subtype does not map to an ip address type."));
}

CVariantSubType CVariantSubType::type(uint32_t addressType) {
    if (addressType == CIPAddress::kIPv4)
        return kIPv4;
    if (addressType == CIPAddress::kIPv6)
        return kIPv6;
    if (addressType == CIPAddress::kUnknown)
        return kGeneral;
    HLX_THROW_STATIC("CVariantSubType::type", HLX_MSG("Cannot determine variant subtype from ip address type."),
                     HLX_MSG("Unknown ip address type."));
}

} // namespace hlx
