#pragma once

#include <cstdint>
#include <string>

namespace hlx {

// Refines a variant's type: a text that names a function or a reserved word, an address meant as
// IPv4 or IPv6. Any number may be stored; five have a name.
class CVariantSubType {
public:
    enum value_t : uint8_t {
        kGeneral = 0,
        kFunctionName = 1,
        kReservedWord = 2,
        kIPv4 = 3,
        kIPv6 = 4,
    };

    CVariantSubType() = default;
    explicit CVariantSubType(uint32_t value) : m_value(value) {}
    CVariantSubType(value_t value) : m_value(value) {}
    CVariantSubType& operator=(value_t value) {
        m_value = value;
        return *this;
    }

    uint32_t subtype() const { return m_value; }
    bool operator==(const CVariantSubType& other) const { return m_value == other.m_value; }
    bool operator!=(const CVariantSubType& other) const { return m_value != other.m_value; }

    // The name, or the decimal digits of an unnamed value.
    std::string string() const;

    // "ipv4" gives address type 4, "ipv6" 6; anything else throws.
    static uint32_t addressType(const CVariantSubType& subtype);
    // Address type 4, 6 or 255 (unset) to "ipv4", "ipv6" or "general"; anything else throws.
    static CVariantSubType type(uint32_t addressType);

private:
    uint32_t m_value = kGeneral;
};

} // namespace hlx
