/*
 * Changes a variant from one type to another through a table of functions indexed by current and
 * requested type. convert looks up the rule and calls it; the rule reads the slot of the old type,
 * writes the slot of the new one and sets the tags. Pairs that make no sense hold a rule that
 * throws. Numbers and times become byte sequences in big-endian order and are read back the same
 * way, so the bytes do not depend on the host. The helpers at the top carry the number, address
 * and byte order work that several rules share.
 */
#include "standard/CVariantConversion.h"

#include "standard/CByteOrderConversion.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace hlx {

namespace {
using T = CVariantType;

// Replaces the store's content with exactly eight bytes, most significant first: 258 becomes 00 00
// 00 00 00 00 01 02. After hton64 the value's memory is already in that order, so a plain copy is
// enough.
void putBigEndian(CHexStore& store, uint64_t value) {
    const uint64_t network = CByteOrderConversion::hton64(value);
    unsigned char bytes[8];
    std::memcpy(bytes, &network, 8);
    store.clear();
    store.append(bytes, 8);
}

// Zero-extended: n bytes fill the low n bytes of the value.
uint64_t readBigEndian(const CHexStore& store) {
    // An empty store gives 0, and the bytes 01 02 give 1 * 256 + 2 = 258. Callers must limit the
    // length to eight, as further bytes would push the leading ones out of the value.
    uint64_t value = 0;
    for (uint64_t i = 0; i < store.length(); ++i)
        value = value << 8 | store[i];
    return value;
}

// The address's numeric value (IPv6 only approximately), truncated toward zero. Values beyond
// the target's range get the fixed results the conversions define instead of an undefined cast.
int64_t addressToInteger(const CIPAddress& address) {
    const double value = address.toDouble();
    // The bound is 2^63, which a double holds exactly, unlike INT64_MAX. The negated comparison
    // also catches a NaN, which would pass a plain >= test and reach the cast.
    if (!(value < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

uint64_t addressToUInteger(const CIPAddress& address) {
    const double value = address.toDouble();
    // Here the bound is 2^64, and a value at or above it gives 2^63, the same bit pattern as the
    // signed version's INT64_MIN.
    if (!(value < 18446744073709551616.0))
        return UINT64_C(1) << 63;
    return static_cast<uint64_t>(value);
}

// The address brought to the family that a subtype other than "general" asks for.
CIPAddress toFamily(CIPAddress address, const CVariantSubType& subtype) {
    // The address is a by-value copy, so mapping it leaves the caller's variant alone until the
    // rule stores the result. With "general" it keeps the family it came with.
    if (subtype != CVariantSubType::kGeneral) {
        const uint32_t type = CVariantSubType::addressType(subtype);
        if (address.type() != type)
            address.mapTo(type);
    }
    return address;
}

// The low 32 bits as the last four bytes of the zero address of the subtype's family.
CIPAddress numberToAddress(uint64_t value, const CVariantSubType& subtype) {
    const uint32_t type = CVariantSubType::addressType(subtype);
    CIPAddress address(type);
    address += CIPAddress(CByteOrderConversion::hton32(static_cast<uint32_t>(value)), type);
    return address;
}

std::string printed(const char* format, unsigned long long value) {
    // The largest 64-bit number has 20 digits, so 32 characters leave room for the terminator. The
    // format must take exactly one unsigned long long.
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
} // namespace

const CVariantConversion::table_t& CVariantConversion::_table() {
    // Built on the first conversion and then shared. A local static is initialised once even when
    // several threads arrive together, and code running during start-up finds it filled as well.
    static const table_t table = _buildTable();
    return table;
}

void CVariantConversion::convert(CVariant& variant, const CVariantType& type, const CVariantSubType& subtype,
                                 const char* separator) {
    // The numeric type values are used as indexes directly, so the order of the rows and columns
    // in _buildTable must follow the enumeration.
    const rule_t rule = _table()[variant.m_type.type()][type.type()];
    if (rule == nullptr)
        HLX_THROW_STATIC("CVariantConversion::convert",
                         HLX_MSG("Cannot convert variant from type '%1' to type '%2'.")
                             .push(variant.m_type.string())
                             .push(type.string()),
                         HLX_MSG("No conversion for this combination."));
    rule(variant, type, subtype, separator);
}

// Has the signature of a rule so that it can sit in the table: a forbidden pair is an ordinary
// entry that throws and leaves the variant unchanged.
void CVariantConversion::_forbiddenConversion(CVariant& variant, const CVariantType& type, const CVariantSubType&,
                                              const char*) {
    HLX_THROW_STATIC(
        "CVariantConversion::_forbiddenConversion",
        HLX_MSG("Cannot convert from type '%1' to '%2'.").push(variant.m_type.string()).push(type.string()),
        HLX_MSG("Invalid conversion."));
}

void CVariantConversion::_hexstoreToTime(CVariant& variant, const CVariantType&, const CVariantSubType&, const char*) {
    // Exactly eight bytes, the size that the rule from time to bytes writes; shorter sequences are
    // refused here, although the integer rules accept them.
    if (variant.m_bytes.length() != 8)
        HLX_THROW_STATIC("CVariantConversion::_hexstoreToTime",
                         HLX_MSG("Cannot convert byte sequence '%1' to a time value.").push(variant.m_bytes.string()),
                         HLX_MSG("Invalid size."));
    variant.m_time = static_cast<int64_t>(readBigEndian(variant.m_bytes));
    variant._setTags(T::kTime);
}

void CVariantConversion::_hexstoreToInteger(CVariant& variant, const CVariantType&, const CVariantSubType&,
                                            const char*) {
    // Up to eight bytes are accepted, and none at all gives 0. Missing high bytes count as zero,
    // so a single FF is 255 and not -1; only a full eight bytes can give a negative number, such
    // as eight times FF for -1.
    if (variant.m_bytes.length() > 8)
        HLX_THROW_STATIC("CVariantConversion::_hexstoreToInteger",
                         HLX_MSG("Cannot convert byte sequence '%1' to an integer.").push(variant.m_bytes.string()),
                         HLX_MSG("Integer overflow."));
    variant.m_integer = static_cast<int64_t>(readBigEndian(variant.m_bytes));
    variant._setTags(T::kInteger);
}

void CVariantConversion::_hexstoreToUInteger(CVariant& variant, const CVariantType&, const CVariantSubType&,
                                             const char*) {
    if (variant.m_bytes.length() > 8)
        HLX_THROW_STATIC(
            "CVariantConversion::_hexstoreToUInteger",
            HLX_MSG("Cannot convert byte sequence '%1' to an unsigned integer.").push(variant.m_bytes.string()),
            HLX_MSG("Integer overflow."));
    // The same eight FF bytes read as 18446744073709551615 here.
    variant.m_uinteger = readBigEndian(variant.m_bytes);
    variant._setTags(T::kUInteger);
}

// A text that is no date would otherwise become the time 0 without a word.
void CVariantConversion::_stringToTime(CVariant& variant, const CVariantType& type, const CVariantSubType&,
                                       const char*) {
    // Parsed into a local, so a text that is refused leaves m_time as it was.
    CTimeT time;
    if (!time.set(variant.m_text))
        HLX_THROW_STATIC(
            "CVariantConversion::_stringToTime",
            HLX_MSG("Cannot convert variant value '%1' to type '%2'.").push(variant.m_text).push(type.string()),
            HLX_MSG("Value is not a time."));
    variant.m_time = time;
    variant._setTags(T::kTime);
}

// Numeric endpoints only: converting a value must not wait for a name service.
void CVariantConversion::_stringToEndpoint(CVariant& variant, const CVariantType& type, const CVariantSubType&,
                                           const char*) {
    // Works on a copy because set may fail; the variant's endpoint is replaced only after the text
    // was accepted.
    CEndpoint endpoint(variant.m_endpoint);
    if (!endpoint.set(variant.m_text, false))
        HLX_THROW_STATIC(
            "CVariantConversion::_stringToEndpoint",
            HLX_MSG("Cannot convert variant value '%1' to type '%2'.").push(variant.m_text).push(type.string()),
            HLX_MSG("Value is not an endpoint."));
    variant.m_endpoint = endpoint;
    variant._setTags(T::kEndpoint);
}

// Each rule computes its value before it stores anything, so a rule that throws leaves the
// variant as it was.
CVariantConversion::table_t CVariantConversion::_buildTable() {
    using V = CVariant;
    using S = CVariantSubType;
    using Sub = const CVariantSubType&;
    using Type = const CVariantType&;

    // Reached when the type already matches but the subtype differs. Neither the value nor the
    // subtype tag changes.
    const rule_t same = [](V&, Type, Sub, const char*) {};
    const rule_t forbidden = &_forbiddenConversion;

    // 1, 2: from "unknown".
    const rule_t unknownToBoolean = [](V& v, Type, Sub, const char*) {
        v.m_flag = false;
        v._setTags(T::kBoolean);
    };
    const rule_t unknownToString = [](V& v, Type, Sub, const char*) {
        v.m_text.clear();
        v._setTags(T::kString);
    };

    // 3 to 9: from "ip address".
    const rule_t addressToAddress = [](V& v, Type, Sub s, const char*) {
        // "General" asks for no particular family, so the address and its current subtype stay.
        if (s == S::kGeneral)
            return;
        const uint32_t type = S::addressType(s);
        if (v.m_address.type() == type)
            return;
        CIPAddress address(v.m_address);
        address.mapTo(type);
        v.m_address = address;
        v._setTags(T::kIPAddress, s);
    };
    const rule_t addressToBoolean = [](V& v, Type, Sub, const char*) {
        v.m_flag = v.m_address.isValid();
        v._setTags(T::kBoolean);
    };
    const rule_t addressToString = [](V& v, Type, Sub, const char*) {
        v.m_text = v.m_address.string();
        v._setTags(T::kString);
    };
    const rule_t addressToBytes = [](V& v, Type, Sub, const char*) {
        const unsigned char* raw = v.m_address.raw_addr();
        v.m_bytes.clear();
        v.m_bytes.append(raw, v.m_address.raw_len());
        v._setTags(T::kByteSequence);
    };
    const rule_t addressToInteger = [](V& v, Type, Sub, const char*) {
        v.m_integer = hlx::addressToInteger(v.m_address);
        v._setTags(T::kInteger);
    };
    const rule_t addressToEndpoint = [](V& v, Type, Sub, const char*) {
        // An address carries no port, so it is set to 0 explicitly; otherwise a port left in the
        // endpoint slot from an earlier value could show up in the result.
        CEndpoint endpoint(v.m_endpoint);
        endpoint.ip_address(v.m_address);
        endpoint.port(0);
        v.m_endpoint = endpoint;
        v._setTags(T::kEndpoint);
    };
    const rule_t addressToUInteger = [](V& v, Type, Sub, const char*) {
        v.m_uinteger = hlx::addressToUInteger(v.m_address);
        v._setTags(T::kUInteger);
    };

    // 10 to 12: from "boolean".
    const rule_t booleanToString = [](V& v, Type, Sub, const char*) {
        v.m_text = v.m_flag ? "true" : "false";
        v._setTags(T::kString);
    };
    const rule_t booleanToBytes = [](V& v, Type, Sub, const char*) {
        v.m_bytes.clear();
        v.m_bytes.push_back(v.m_flag ? 1 : 0);
        v._setTags(T::kByteSequence);
    };
    // Serves two columns of the table and looks at the requested type to choose the slot to fill;
    // timeToNumber works the same way.
    const rule_t booleanToNumber = [](V& v, Type t, Sub, const char*) {
        if (t.type() == T::kInteger) {
            v.m_integer = v.m_flag ? 1 : 0;
            v._setTags(T::kInteger);
        } else {
            v.m_uinteger = v.m_flag ? 1 : 0;
            v._setTags(T::kUInteger);
        }
    };

    // 13 to 16: from "time".
    const rule_t timeToBoolean = [](V& v, Type, Sub, const char*) {
        // A negative count is true as well, unlike an integer, which must be above zero.
        v.m_flag = v.m_time.value() != 0;
        v._setTags(T::kBoolean);
    };
    const rule_t timeToString = [](V& v, Type, Sub, const char*) {
        v.m_text = v.m_time.dateUTC();
        v._setTags(T::kString);
    };
    const rule_t timeToBytes = [](V& v, Type, Sub, const char*) {
        putBigEndian(v.m_bytes, static_cast<uint64_t>(v.m_time.value()));
        v._setTags(T::kByteSequence);
    };
    const rule_t timeToNumber = [](V& v, Type t, Sub, const char*) {
        if (t.type() == T::kInteger) {
            v.m_integer = v.m_time.value();
            v._setTags(T::kInteger);
        } else {
            // A negative count wraps modulo 2^64: -1 becomes 18446744073709551615.
            v.m_uinteger = static_cast<uint64_t>(v.m_time.value());
            v._setTags(T::kUInteger);
        }
    };

    // 17 to 23: from "string".
    const rule_t stringToAddress = [](V& v, Type, Sub s, const char*) {
        // The tag records the subtype that was asked for, so a "general" request stays "general"
        // whatever family the text had.
        const CIPAddress address = toFamily(CIPAddress(v.m_text), s);
        v.m_address = address;
        v._setTags(T::kIPAddress, s);
    };
    const rule_t stringToBoolean = [](V& v, Type, Sub, const char*) {
        // Only an empty text and the word false, in upper or lower case, are false; the text 0 is
        // therefore true.
        v.m_flag = !v.m_text.empty() && !equalsNoCase(v.m_text, "false");
        v._setTags(T::kBoolean);
    };
    const rule_t stringToBytes = [](V& v, Type, Sub, const char*) {
        v.m_bytes.clear();
        // Copies the characters themselves and does not read them as hexadecimal: the text 41
        // becomes the two bytes 34 31.
        v.m_bytes.append(reinterpret_cast<const unsigned char*>(v.m_text.data()), v.m_text.size());
        v._setTags(T::kByteSequence);
    };

    // 24 to 29: from "byte sequence".
    const rule_t bytesToAddress = [](V& v, Type, Sub, const char*) {
        CIPAddress address;
        address.set(v.m_bytes.data(), v.m_bytes.length());
        v.m_address = address;
        // The subtype comes from the address that the bytes produced, not from the request.
        v._setTags(T::kIPAddress, S::type(address.type()));
    };
    const rule_t bytesToBoolean = [](V& v, Type, Sub, const char*) {
        // Looks at the length, not the content: a single zero byte is true.
        v.m_flag = !v.m_bytes.empty();
        v._setTags(T::kBoolean);
    };
    const rule_t bytesToString = [](V& v, Type, Sub, const char* separator) {
        if (separator != nullptr) {
            // The separator is set on a copy so that the stored bytes keep their own for later
            // texts.
            CHexStore copy(v.m_bytes);
            copy.setSeparator(separator);
            v.m_text = copy.string();
        } else {
            v.m_text = v.m_bytes.string();
        }
        v._setTags(T::kString);
    };

    // 30 to 35, 38, 39: from "integer" and "uinteger".
    const rule_t integerToAddress = [](V& v, Type, Sub s, const char*) {
        v.m_address = numberToAddress(static_cast<uint64_t>(v.m_integer), s);
        v._setTags(T::kIPAddress, s);
    };
    const rule_t uintegerToAddress = [](V& v, Type, Sub s, const char*) {
        v.m_address = numberToAddress(v.m_uinteger, s);
        v._setTags(T::kIPAddress, s);
    };
    const rule_t integerToBoolean = [](V& v, Type, Sub, const char*) {
        // Zero and negative numbers are false: -5 gives false here, but true if it is first
        // converted to unsigned.
        v.m_flag = v.m_integer > 0;
        v._setTags(T::kBoolean);
    };
    const rule_t uintegerToBoolean = [](V& v, Type, Sub, const char*) {
        v.m_flag = v.m_uinteger != 0;
        v._setTags(T::kBoolean);
    };
    const rule_t integerToTime = [](V& v, Type, Sub, const char*) {
        v.m_time = v.m_integer;
        v._setTags(T::kTime);
    };
    const rule_t uintegerToTime = [](V& v, Type, Sub, const char*) {
        v.m_time = static_cast<int64_t>(v.m_uinteger);
        v._setTags(T::kTime);
    };
    const rule_t integerToString = [](V& v, Type, Sub, const char*) {
        // The longest result, -9223372036854775808, takes 20 characters plus the terminator.
        char text[32];
        std::snprintf(text, sizeof text, "%lli", static_cast<long long>(v.m_integer));
        v.m_text = text;
        v._setTags(T::kString);
    };
    const rule_t uintegerToString = [](V& v, Type, Sub, const char*) {
        v.m_text = printed("%llu", v.m_uinteger);
        v._setTags(T::kString);
    };
    const rule_t integerToBytes = [](V& v, Type, Sub, const char*) {
        putBigEndian(v.m_bytes, static_cast<uint64_t>(v.m_integer));
        v._setTags(T::kByteSequence);
    };
    const rule_t uintegerToBytes = [](V& v, Type, Sub, const char*) {
        putBigEndian(v.m_bytes, v.m_uinteger);
        v._setTags(T::kByteSequence);
    };
    const rule_t integerToUInteger = [](V& v, Type, Sub, const char*) {
        // Keeps the bit pattern: -1 becomes 18446744073709551615, and uintegerToInteger turns that
        // back into -1.
        v.m_uinteger = static_cast<uint64_t>(v.m_integer);
        v._setTags(T::kUInteger);
    };
    const rule_t uintegerToInteger = [](V& v, Type, Sub, const char*) {
        v.m_integer = static_cast<int64_t>(v.m_uinteger);
        v._setTags(T::kInteger);
    };

    // 36, 37: from "ip endpoint".
    const rule_t endpointToAddress = [](V& v, Type, Sub s, const char*) {
        // The port is lost here, so going on to an endpoint again yields port 0.
        const CIPAddress address = toFamily(v.m_endpoint.ip_address(), s);
        v.m_address = address;
        v._setTags(T::kIPAddress, s);
    };
    const rule_t endpointToString = [](V& v, Type, Sub, const char*) {
        v.m_text = v.m_endpoint.string();
        v._setTags(T::kString);
    };

    // Short name that keeps the rows readable. For example, row 4 (string) and column 6 (integer)
    // hold CVariant::_stringToInteger. The first column is forbidden except in its own row, so a
    // known type never converts back to "unknown". A new type needs both a row and an entry in
    // each existing row, at the position of its enumeration value.
    const rule_t X = forbidden;
    // Rows: current type; columns: requested type, in the order of CVariantType's values.
    return table_t{{
        {same, X, unknownToBoolean, X, unknownToString, X, X, X, X},
        {X, addressToAddress, addressToBoolean, X, addressToString, addressToBytes, addressToInteger, addressToEndpoint,
         addressToUInteger},
        {X, X, same, X, booleanToString, booleanToBytes, booleanToNumber, X, booleanToNumber},
        {X, X, timeToBoolean, same, timeToString, timeToBytes, timeToNumber, X, timeToNumber},
        {X, stringToAddress, stringToBoolean, &_stringToTime, same, stringToBytes, &CVariant::_stringToInteger,
         &_stringToEndpoint, &CVariant::_stringToUInteger},
        {X, bytesToAddress, bytesToBoolean, &_hexstoreToTime, bytesToString, same, &_hexstoreToInteger, X,
         &_hexstoreToUInteger},
        {X, integerToAddress, integerToBoolean, integerToTime, integerToString, integerToBytes, same, X,
         integerToUInteger},
        {X, endpointToAddress, X, X, endpointToString, X, X, same, X},
        {X, uintegerToAddress, uintegerToBoolean, uintegerToTime, uintegerToString, uintegerToBytes, uintegerToInteger,
         X, same},
    }};
}

} // namespace hlx
