#pragma once

#include "standard/CEndpoint.h"
#include "standard/CHexStore.h"
#include "standard/CIPAddress.h"
#include "standard/CTimeT.h"
#include "standard/CVariantSubType.h"
#include "standard/CVariantType.h"

#include <cstdint>
#include <string>
#include <utility>

namespace hlx {

class CVariantConversion;

// The typed value that rule expressions compute with. It keeps one slot per representation; the
// type tag says which slot holds the value. Operators never change their operands: the right
// operand is brought to the left's type first, and the left's type decides the rule.
class CVariant {
public:
    CVariant();
    explicit CVariant(const CVariantType& type);
    // Without it a type enumerator would pick the integer constructor.
    explicit CVariant(CVariantType::value_t type) : CVariant(CVariantType(type)) {}
    // Type "string" keeps the text as it is; every other type reads it with fromString
    // ("unknown": guesses type and value).
    CVariant(const CVariantType& type, std::string text);
    CVariant(const CHexStore& bytes);
    CVariant(int64_t value);
    CVariant(uint64_t value);
    CVariant(bool value);
    CVariant(const CTimeT& time);
    CVariant(const CIPAddress& address);
    CVariant(const CEndpoint& endpoint);
    // A text would otherwise become a boolean.
    CVariant(const char*) = delete;
    CVariant(const CVariant& other) = default;
    virtual ~CVariant();

    CVariant& operator=(const CVariant& other) = default;
    CVariant& operator=(const CIPAddress& address);
    // Subtype "general", unlike the constructor.
    CVariant& operator=(const CEndpoint& endpoint);
    CVariant& operator=(const CHexStore& bytes);
    CVariant& operator=(bool value);
    CVariant& operator=(const CTimeT& time);
    CVariant& operator=(int64_t value);
    CVariant& operator=(uint64_t value);
    CVariant& operator=(const char*) = delete;

    void clear();
    void setType(const CVariantType& type) { m_type = type; }
    void setSubtype(const CVariantSubType& subtype) { m_subtype = subtype; }
    CVariantType type() const { return m_type; }
    CVariantSubType subtype() const { return m_subtype; }
    bool isKnown() const { return m_type.type() != CVariantType::kUnknown; }
    bool isValid() const { return isKnown(); }

    // The value's bytes: address bytes, the flag byte, the 64-bit numbers and time count in host
    // order, the text (zero-terminated), the stored bytes (null when none), the socket address.
    const void* raw_data() const;
    uint64_t raw_len() const;

    // Trims blanks, tabs and apostrophes at both ends, then reads the text as the current type,
    // or guesses type and value when the type is "unknown".
    CVariant& fromString(std::string text);

    // In place; nothing happens when both tags already match. Only byte sequence to string uses
    // the separator.
    void convert(const CVariantType& type, const CVariantSubType& subtype = CVariantSubType(),
                 const char* separator = nullptr);

    // The value in another representation, converted on a copy.
    int64_t integer() const;
    uint64_t uinteger() const;
    bool boolean() const;
    CTimeT time() const;
    CHexStore hexstore() const;
    CEndpoint endpoint() const;
    std::string string(const char* separator = nullptr) const;
    // An address of the family ("ipv4" or "ipv6"); an address variant is mapped unless asStored.
    CIPAddress ipaddress(const CVariantSubType& family, bool asStored = false) const;

    bool operator==(CVariant right) const;
    bool operator!=(CVariant right) const { return !(*this == std::move(right)); }
    bool operator<(CVariant right) const;
    bool operator<=(const CVariant& right) const;
    bool operator>(const CVariant& right) const;
    bool operator>=(const CVariant& right) const;

    CVariant operator+(CVariant right) const;
    CVariant operator-(CVariant right) const;
    CVariant operator*(CVariant right) const;
    CVariant operator/(CVariant right) const;
    CVariant operator|(CVariant right) const;
    CVariant operator&(CVariant right) const;
    CVariant operator^(CVariant right) const;
    CVariant operator~() const;
    CVariant operator-() const;
    CVariant operator!() const;
    // Both operands are always converted: there is no short cut.
    CVariant operator&&(CVariant right) const;
    CVariant operator||(CVariant right) const;

private:
    friend class CVariantConversion;
    enum class operation_t;

    static void _stringToInteger(CVariant& variant, const CVariantType& type, const CVariantSubType& subtype,
                                 const char* separator);
    static void _stringToUInteger(CVariant& variant, const CVariantType& type, const CVariantSubType& subtype,
                                  const char* separator);
    static void _require(const CVariantType& type, std::string text, CVariant& variant);

    void _setTags(CVariantType::value_t type, const CVariantSubType& subtype = CVariantSubType());
    CVariant _arithmetic(operation_t operation, CVariant right) const;
    CVariant _unary(operation_t operation) const;
    [[noreturn]] void _illegal(operation_t operation) const;

    CVariantType m_type;
    CVariantSubType m_subtype;
    CHexStore m_bytes;
    CIPAddress m_address;
    CEndpoint m_endpoint;
    std::string m_text;
    int64_t m_integer = 0;
    uint64_t m_uinteger = 0;
    bool m_flag = false;
    CTimeT m_time;
    // raw_data's view of the time's count.
    mutable int64_t m_rawTime = 0;
};

} // namespace hlx
