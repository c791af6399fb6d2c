#pragma once

#include "standard/CException.h"

#include <cstdint>
#include <string>

namespace hlx {

// Thrown for every failed number conversion, so callers may catch it apart from other failures.
class CNumberConversionException : public CException {
public:
    CNumberConversionException() = default;
    CNumberConversionException(const CNumberConversionException& other) = default;
    CNumberConversionException& operator=(const CNumberConversionException& other) = default;
    ~CNumberConversionException() override;
};

// Text to number and back, with a range check per width. "long" and "int" are 32 bits here on every
// platform. An instance parses a text once and keeps the magnitude and the sign apart, so that the
// caller can pick the signed or the unsigned reading afterwards.
class CNumberConversion {
public:
    // Never throws: a text that is not a number only leaves the object invalid.
    explicit CNumberConversion(const std::string& text, int32_t base = 10);
    virtual ~CNumberConversion();

    bool isValid() const { return m_valid; }
    // These throw when the text was not valid.
    uint64_t value() const;
    bool isSigned() const;
    bool isNegative() const;

    static bool isNumber(const std::string& text, int32_t base = 10);

    // The whole text must be a number; leading white space and an empty text (0) are accepted.
    // The unsigned conversions refuse any text that contains a '-'.
    static uint64_t toUInt64(const std::string& text, int32_t base = 10);
    static int64_t toInt64(const std::string& text, int32_t base = 10);
    // A text of an optional minus sign and 1 to 18 decimal digits: its value, as strtoll reads it in
    // base 10. Without leadingZeros it refuses a 0 followed by more digits (octal in base 0). False
    // for any other text, which the caller reads its own way.
    static bool plainDecimal(const std::string& text, int64_t& value, bool leadingZeros = true);
    static int32_t toLong(const std::string& text, int32_t base = 10);
    static uint32_t toULong(const std::string& text, int32_t base = 10);
    static int32_t toInt(const std::string& text, int32_t base = 10);
    static uint32_t toUInt(const std::string& text, int32_t base = 10);
    static int16_t toShort(const std::string& text, int32_t base = 10);
    static uint16_t toUShort(const std::string& text, int32_t base = 10);
    static uint8_t toUInt8(const std::string& text, int32_t base = 10);
    static int8_t toInt8(const std::string& text, int32_t base = 10);
    static uint16_t toUInt16(const std::string& text, int32_t base = 10);
    static int16_t toInt16(const std::string& text, int32_t base = 10);
    static uint32_t toUInt32(const std::string& text, int32_t base = 10);
    static int32_t toInt32(const std::string& text, int32_t base = 10);

    // An empty text fails here.
    static double toDouble(const std::string& text);
    // Beyond the float range gives infinity.
    static float toFloat(const std::string& text);

    static std::string toString(uint8_t value);
    static std::string toString(int8_t value);
    static std::string toString(uint16_t value);
    static std::string toString(int16_t value);
    static std::string toString(uint32_t value);
    static std::string toString(int32_t value);
    static std::string toString(uint64_t value);
    static std::string toString(int64_t value);
    static std::string toString(double value);
    static std::string toString(float value);

private:
    void _checkValid() const;

    std::string m_text;
    uint64_t m_value = 0;
    bool m_signed = false;
    bool m_negative = false;
    bool m_valid = false;
};

} // namespace hlx
