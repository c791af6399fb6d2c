#include "standard/CNumberConversion.h"

#include "standard/hlx_text.h"

#include <cerrno>
#include <cstdlib>

namespace hlx {

CNumberConversionException::~CNumberConversionException() = default;

namespace {
// An embedded NUL must not end a number early: the whole string has to be consumed.
bool consumedAll(const std::string& text, const char* end) {
    return end == text.c_str() + text.size();
}

[[noreturn]] void failParse(const char* where, const std::string& text) {
    // Error code 0: whatever errno holds is no reason for a bad text.
    raise<CNumberConversionException>(HLX_STATIC_SITE(where),
                                      HLX_MSG("Cannot deserialize number '%1' from text.").push(text), CMessage());
}

[[noreturn]] void failRange(const char* where, const CMessage& reason) {
    raise<CNumberConversionException>(HLX_STATIC_SITE(where), HLX_MSG("Cannot deserialize number from text."), reason);
}

// Runs one strto* reader over the whole text; fails unless it consumed every byte without a range error.
template <class Read>
auto readWhole(const char* where, const std::string& text, Read read) {
    errno = 0;
    char* end = nullptr;
    const auto value = read(text.c_str(), &end);
    if (end == nullptr || !consumedAll(text, end) || errno != 0)
        failParse(where, text);
    return value;
}

double readDouble(const char* where, const std::string& text) {
    // Unlike the integer readers, these take no empty text for zero.
    if (text.empty())
        failParse(where, text);
    return readWhole(where, text, [](const char* start, char** end) { return std::strtod(start, end); });
}

CMessage overflowReason(const char* format, const std::string& text, int32_t bits) {
    CMessage reason = HLX_MSG(format).push(text);
    if (std::string(format).find("%2") != std::string::npos)
        reason.push(bits);
    return reason;
}

template <class T>
T narrowSigned(const char* where, const std::string& text, int32_t base, const char* format, int32_t bits) {
    const int64_t value = CNumberConversion::toInt64(text, base);
    const int64_t limit = INT64_C(1) << (bits - 1);
    if (value < -limit || value > limit - 1)
        failRange(where, overflowReason(format, text, bits));
    return static_cast<T>(value);
}

template <class T>
T narrowUnsigned(const char* where, const std::string& text, int32_t base, const char* format, int32_t bits) {
    const uint64_t value = CNumberConversion::toUInt64(text, base);
    if (value > (UINT64_C(1) << bits) - 1)
        failRange(where, overflowReason(format, text, bits));
    return static_cast<T>(value);
}

constexpr const char* kOverflowsBits = "Value '%1' overflows %2 bits.";
} // namespace

CNumberConversion::CNumberConversion(const std::string& text, int32_t base) : m_text(text) {
    std::string trimmed = text;
    ltrimSet(trimmed, " \t\n\v\f\r");
    if (trimmed.empty())
        return;
    errno = 0;
    char* end = nullptr;
    if (trimmed[0] == '-' || trimmed[0] == '+') {
        m_signed = true;
        m_negative = trimmed[0] == '-';
        const long long result = std::strtoll(trimmed.c_str(), &end, base);
        m_valid = end != nullptr && consumedAll(trimmed, end) && errno == 0;
        // Unsigned negation keeps the most negative value's bit pattern, which is its magnitude.
        m_value = result < 0 ? UINT64_C(0) - static_cast<uint64_t>(result) : static_cast<uint64_t>(result);
    } else {
        m_value = std::strtoull(trimmed.c_str(), &end, base);
        m_valid = end != nullptr && consumedAll(trimmed, end) && errno == 0;
    }
}

CNumberConversion::~CNumberConversion() = default;

void CNumberConversion::_checkValid() const {
    if (!m_valid)
        failRange("CNumberConversion::value", HLX_MSG("Value '%1' is not a valid number.").push(m_text));
}

uint64_t CNumberConversion::value() const {
    _checkValid();
    return m_value;
}

bool CNumberConversion::isSigned() const {
    _checkValid();
    return m_signed;
}

bool CNumberConversion::isNegative() const {
    _checkValid();
    return m_negative;
}

bool CNumberConversion::isNumber(const std::string& text, int32_t base) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    if (text.find('-') != std::string::npos)
        std::strtoll(text.c_str(), &end, base);
    else
        std::strtoull(text.c_str(), &end, base);
    return end != nullptr && consumedAll(text, end) && errno == 0;
}

uint64_t CNumberConversion::toUInt64(const std::string& text, int32_t base) {
    int64_t plain = 0;
    if (base == 10 && plainDecimal(text, plain) && text[0] != '-')
        return static_cast<uint64_t>(plain);
    if (text.find('-') != std::string::npos)
        failRange("CNumberConversion::toUInt64", HLX_MSG("Invalid format '%1' appears signed.").push(text));
    return readWhole("CNumberConversion::toUInt64", text,
                     [base](const char* start, char** end) { return std::strtoull(start, end, base); });
}

bool CNumberConversion::plainDecimal(const std::string& text, int64_t& value, bool leadingZeros) {
    const bool negative = !text.empty() && text[0] == '-';
    const size_t first = negative ? 1 : 0;
    const size_t digits = text.size() - first;
    if (digits < 1 || digits > 18 || (!leadingZeros && text[first] == '0' && digits > 1))
        return false;
    int64_t read = 0;
    for (size_t at = first; at < text.size(); ++at) {
        const unsigned digit = static_cast<unsigned char>(text[at]) - unsigned('0');
        if (digit > 9)
            return false;
        read = read * 10 + static_cast<int64_t>(digit);
    }
    value = negative ? -read : read;
    return true;
}

int64_t CNumberConversion::toInt64(const std::string& text, int32_t base) {
    // Most texts are plain decimals, as records and printed numbers hold them.
    int64_t value = 0;
    if (base == 10 && plainDecimal(text, value))
        return value;
    return readWhole("CNumberConversion::toInt64", text,
                     [base](const char* start, char** end) { return std::strtoll(start, end, base); });
}

int32_t CNumberConversion::toLong(const std::string& text, int32_t base) {
    return narrowSigned<int32_t>("CNumberConversion::toLong", text, base, kOverflowsBits, 32);
}

uint32_t CNumberConversion::toULong(const std::string& text, int32_t base) {
    return narrowUnsigned<uint32_t>("CNumberConversion::toULong", text, base, kOverflowsBits, 32);
}

int32_t CNumberConversion::toInt(const std::string& text, int32_t base) {
    return narrowSigned<int32_t>("CNumberConversion::toInt", text, base, kOverflowsBits, 32);
}

uint32_t CNumberConversion::toUInt(const std::string& text, int32_t base) {
    return narrowUnsigned<uint32_t>("CNumberConversion::toUInt", text, base, kOverflowsBits, 32);
}

int16_t CNumberConversion::toShort(const std::string& text, int32_t base) {
    return narrowSigned<int16_t>("CNumberConversion::toShort", text, base, kOverflowsBits, 16);
}

uint16_t CNumberConversion::toUShort(const std::string& text, int32_t base) {
    return narrowUnsigned<uint16_t>("CNumberConversion::toUShort", text, base, kOverflowsBits, 16);
}

uint8_t CNumberConversion::toUInt8(const std::string& text, int32_t base) {
    return narrowUnsigned<uint8_t>("CNumberConversion::toUInt8", text, base, "Value '%1' overflows 8 bits.", 8);
}

int8_t CNumberConversion::toInt8(const std::string& text, int32_t base) {
    return narrowSigned<int8_t>("CNumberConversion::toInt8", text, base, "Value '%1' overflows 8 bits.", 8);
}

uint16_t CNumberConversion::toUInt16(const std::string& text, int32_t base) {
    return narrowUnsigned<uint16_t>("CNumberConversion::toUInt16", text, base, "Value '%1' overflows 16 bits.", 16);
}

int16_t CNumberConversion::toInt16(const std::string& text, int32_t base) {
    return narrowSigned<int16_t>("CNumberConversion::toInt16", text, base, "Value '%1' overflows 16 bits.", 16);
}

uint32_t CNumberConversion::toUInt32(const std::string& text, int32_t base) {
    return narrowUnsigned<uint32_t>("CNumberConversion::toUInt32", text, base, "Value '%1' overflows 32 bits.", 32);
}

int32_t CNumberConversion::toInt32(const std::string& text, int32_t base) {
    return narrowSigned<int32_t>("CNumberConversion::toInt32", text, base, "Value '%1' overflows 32 bits.", 32);
}

double CNumberConversion::toDouble(const std::string& text) {
    return readDouble("CNumberConversion::toDouble", text);
}

float CNumberConversion::toFloat(const std::string& text) {
    return static_cast<float>(readDouble("CNumberConversion::toFloat", text));
}

std::string CNumberConversion::toString(uint8_t value) {
    return format_text("%hhu", value);
}
std::string CNumberConversion::toString(int8_t value) {
    return format_text("%hhi", value);
}
std::string CNumberConversion::toString(uint16_t value) {
    return format_text("%hu", value);
}
std::string CNumberConversion::toString(int16_t value) {
    return format_text("%hi", value);
}
std::string CNumberConversion::toString(uint32_t value) {
    return format_text("%llu", static_cast<unsigned long long>(value));
}
std::string CNumberConversion::toString(int32_t value) {
    return format_text("%lli", static_cast<long long>(value));
}
std::string CNumberConversion::toString(uint64_t value) {
    return format_text("%llu", static_cast<unsigned long long>(value));
}
std::string CNumberConversion::toString(int64_t value) {
    return format_text("%lli", static_cast<long long>(value));
}
std::string CNumberConversion::toString(double value) {
    return format_text("%g", value);
}
std::string CNumberConversion::toString(float value) {
    return format_text("%f", static_cast<double>(value));
}

} // namespace hlx
