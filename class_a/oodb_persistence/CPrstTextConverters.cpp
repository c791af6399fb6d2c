/*
 * Converts field texts to typed values and back, with a read and write pair for each kind. The
 * integer kinds share helpers that read the number at the start of a text and differ in how they
 * treat range and sign. Number kinds raise no error on bad text: one without a leading number
 * reads as 0. Some kinds also recognise a type token, a text equal to a DB_TYPE constant in the
 * place of a value, and put a fixed default there.
 */
#include "oodb_persistence/CPrstTextConverters.h"

#include "exp_eval/CExpression.h"
#include "oodb/CDBFieldType.h"
#include "oodb_persistence/CPrstBootProto.h"
#include "security/CAccessID.h"
#include "security/CAccessRights.h"
#include "security/CDomainGroupID.h"
#include "security/CDomainID.h"
#include "standard/CHexStore.h"
#include "standard/CIPAddress.h"
#include "standard/CNumberConversion.h"
#include "standard/CTimeT.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace {

// strtoll saturates at the 64-bit range.
int64_t leading64(const std::string& text, int base) {
    int64_t value = 0;
    if ((base == 10 || base == 0) && hlx::CNumberConversion::plainDecimal(text, value, base == 10))
        return value;
    // strtoll stops at the first character that does not belong to the number, so "12abc" gives 12
    // and "abc" gives 0. Base 0 takes the radix from the prefix: "0x10" gives 16.
    return std::strtoll(text.c_str(), nullptr, base);
}

// As strtol reads with a 32-bit long.
int32_t leading32(const std::string& text, int base) {
    // Clamping before the cast keeps the sign: "3000000000" gives 2147483647 instead of wrapping
    // to a negative number.
    return static_cast<int32_t>(std::clamp<int64_t>(leading64(text, base), std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// As strtoul reads base 0 with a 32-bit long: beyond 32 bits all ones, a minus sign negates.
uint32_t leadingUnsigned32(const std::string& text) {
    bool negative = false;
    uint64_t magnitude = 0;
    int64_t plain = 0;
    if (hlx::CNumberConversion::plainDecimal(text, plain, false)) {
        negative = plain < 0;
        // The sign is held apart from the magnitude, so both branches share the range check and
        // the negation below.
        magnitude = negative ? static_cast<uint64_t>(-plain) : static_cast<uint64_t>(plain);
    } else {
        const char* p = text.c_str();
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        // strtoull would take a second sign or more white space.
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return 0;
        // strtoull sets errno on overflow but never clears it, so an older ERANGE would make a
        // good number look too large.
        errno = 0;
        magnitude = std::strtoull(p, nullptr, 0);
        if (errno == ERANGE)
            return std::numeric_limits<uint32_t>::max();
    }
    // Tested on the magnitude, before the sign counts: "4294967296" and "-4294967296" both give
    // 4294967295.
    if (magnitude > std::numeric_limits<uint32_t>::max())
        return std::numeric_limits<uint32_t>::max();
    const uint32_t value = static_cast<uint32_t>(magnitude);
    // Unsigned arithmetic wraps modulo 2^32, so "-1" gives 4294967295.
    return negative ? 0u - value : value;
}

} // namespace

void CPrstIntKind::read(const std::string& text, value_type& value) {
    // Base 10 knows no prefix: "0x10" gives 0 here but 16 in the kinds that read with base 0.
    value = leading32(text, 10);
}
void CPrstIntKind::write(const value_type& value, std::string& text) {
    text = std::to_string(value);
}

void CPrstLongKind::read(const std::string& text, value_type& value) {
    value = leading32(text, 0);
}
void CPrstLongKind::write(const value_type& value, std::string& text) {
    text = std::to_string(value);
}

void CPrstULongKind::read(const std::string& text, value_type& value) {
    value = leadingUnsigned32(text);
}
void CPrstULongKind::write(const value_type& value, std::string& text) {
    text = std::to_string(value);
}

void CPrstShortKind::read(const std::string& text, value_type& value) {
    // The helper clamps to 32 bits, then the cast keeps the low 16: "40000" gives -25536.
    value = static_cast<int16_t>(leading32(text, 0));
}
void CPrstShortKind::write(const value_type& value, std::string& text) {
    text = std::to_string(value);
}

void CPrstUShortKind::read(const std::string& text, value_type& value) {
    // The low 16 bits remain: "70000" gives 4464 and "-1" gives 65535.
    value = static_cast<uint16_t>(leadingUnsigned32(text));
}
void CPrstUShortKind::write(const value_type& value, std::string& text) {
    text = std::to_string(value);
}

void CPrstDoubleKind::read(const std::string& text, value_type& value) {
    value = std::strtod(text.c_str(), nullptr);
}
void CPrstDoubleKind::write(const value_type& value, std::string& text) {
    // Six decimals are written, so 0.0000001 becomes "0.000000" and reads back as 0.
    text = hlx::format_text("%f", value);
}

void CPrstFloatKind::read(const std::string& text, value_type& value) {
    value = static_cast<float>(std::strtod(text.c_str(), nullptr));
}
void CPrstFloatKind::write(const value_type& value, std::string& text) {
    text = hlx::format_text("%f", static_cast<double>(value));
}

void CPrstBoolKind::read(const std::string& text, value_type& value) {
    // Goes by the number, not by words: "2" is true, while "true" has no leading digits and is
    // false.
    value = leading32(text, 10) != 0;
}
void CPrstBoolKind::write(const value_type& value, std::string& text) {
    text.assign(1, value ? '1' : '0');
}

void CPrstStringKind::read(const std::string& text, value_type& value) {
    // Taken unchanged, with no test for a type token.
    value = text;
}
void CPrstStringKind::write(const value_type& value, std::string& text) {
    text = value;
}

void CPrstTimeKind::read(const std::string& text, value_type& value) {
    // A type token gives one fixed time, parsed on first use and kept for later calls.
    if (text == DB_TYPE_LONG()) {
        static const hlx::CTimeT unset = [] {
            hlx::CTimeT time;
            time.set("Thu Dec 31 01:00:00 1970");
            return time;
        }();
        value = unset;
        return;
    }
    // Read at 64 bits, so a time beyond 2147483647 is not clamped on the way.
    value = leading64(text, 0);
}
void CPrstTimeKind::write(const value_type& value, std::string& text) {
    text = std::to_string(value.value());
}

void CPrstIPAddressKind::read(const std::string& text, value_type& value) {
    // The token for strings becomes the all-zero address rather than being parsed as one.
    value.fromString(text == DB_TYPE_STRING() ? "0.0.0.0" : text);
}
void CPrstIPAddressKind::write(const value_type& value, std::string& text) {
    text = value.string();
}

void CPrstHexStoreKind::read(const std::string& text, value_type& value) {
    value.fromString(text);
}
void CPrstHexStoreKind::write(const value_type& value, std::string& text) {
    text = value.string();
}

void CPrstDomainIDKind::read(const std::string& text, value_type& value) {
    value = leading32(text, 0);
}
void CPrstDomainIDKind::write(const value_type& value, std::string& text) {
    text = std::to_string(value.id());
}

void CPrstDomainGroupIDKind::read(const std::string& text, value_type& value) {
    value = leading32(text, 0);
}
void CPrstDomainGroupIDKind::write(const value_type& value, std::string& text) {
    text = std::to_string(value.id());
}

void CPrstAccessIDKind::read(const std::string& text, value_type& value) {
    value = leading32(text, 0);
}
void CPrstAccessIDKind::write(const value_type& value, std::string& text) {
    text = std::to_string(value.id());
}

void CPrstAccessRightsKind::read(const std::string& text, value_type& value) {
    // Read as unsigned so that the top bit survives: "4294967295" gives the mask -1, where
    // leading32 would stop at 2147483647.
    value.setMask(static_cast<int32_t>(leadingUnsigned32(text)));
}
void CPrstAccessRightsKind::write(const value_type& value, std::string& text) {
    // The cast mirrors read: a mask of -1 is written as "4294967295", not "-1".
    text = std::to_string(static_cast<uint32_t>(value.mask()));
}

void CPrstBootProtoKind::read(const std::string& text, value_type& value) {
    // A type token stands for the default protocol, "dhcpv4".
    value.assign(text == DB_TYPE_STRING() ? "dhcpv4" : text);
}
void CPrstBootProtoKind::write(const value_type& value, std::string& text) {
    text = value;
}

void CPrstObjectKind::read(const std::string& text, value_type& value) {
    // Any text that isTypeToken accepts gives an empty value, not just the token of one type.
    value.assign(isTypeToken(text) ? std::string() : text);
}
void CPrstObjectKind::write(const value_type& value, std::string& text) {
    text = value.string();
}

void CPrstExpressionKind::read(const std::string& text, value_type& value) {
    value = text;
}
void CPrstExpressionKind::write(const value_type& value, std::string& text) {
    text = value.text();
}
