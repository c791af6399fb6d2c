#pragma once

#include <cstdint>
#include <string>

namespace hlx {

// The type tag of a variant: one of nine values, checked whenever it is given one.
class CVariantType {
public:
    enum value_t : int32_t {
        kUnknown = 0,
        kIPAddress = 1,
        kBoolean = 2,
        kTime = 3,
        kString = 4,
        kByteSequence = 5,
        kInteger = 6,
        kEndpoint = 7,
        kUInteger = 8,
    };
    static constexpr int32_t kCount = 9;

    CVariantType() = default;
    // A value outside 0..8 throws.
    explicit CVariantType(int32_t value);
    CVariantType(value_t value);
    CVariantType& operator=(value_t value);

    int32_t type() const { return m_value; }
    // "unknown", "ip address", "boolean", "time", "string", "byte sequence", "integer",
    // "ip endpoint", "uinteger".
    std::string string() const;

    bool operator==(const CVariantType& other) const { return m_value == other.m_value; }
    bool operator!=(const CVariantType& other) const { return m_value != other.m_value; }

private:
    void _checkValidity() const;

    int32_t m_value = kUnknown;
};

} // namespace hlx
