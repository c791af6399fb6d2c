/*
 * Holds a value in the slot that its type tag names and hands it out in the representation a
 * caller asks for. Value constructors and assignments fill one slot and set the tags to match. The
 * getters return that slot directly when the tag fits; otherwise they convert a copy through the
 * rule table of CVariantConversion, so the original stays unchanged and a forbidden conversion
 * reaches the caller as an exception. The two text parsers at the end are themselves entries of
 * that table.
 */
#include "standard/CVariant.h"

#include "standard/CException.h"
#include "standard/CVariantConversion.h"
#include "standard/hlx_text.h"

#include <cerrno>
#include <cstdlib>

namespace hlx {

CVariant::CVariant() = default;

CVariant::CVariant(const CVariantType& type) : m_type(type) {}

CVariant::CVariant(const CVariantType& type, std::string text) : m_type(type) {
    if (type.type() == CVariantType::kString)
        m_text = std::move(text);
    else
        fromString(std::move(text));
}

CVariant::CVariant(const CHexStore& bytes) : m_type(CVariantType::kByteSequence), m_bytes(bytes) {}

CVariant::CVariant(int64_t value) : m_type(CVariantType::kInteger), m_integer(value) {}

CVariant::CVariant(uint64_t value) : m_type(CVariantType::kUInteger), m_uinteger(value) {}

CVariant::CVariant(bool value) : m_type(CVariantType::kBoolean), m_flag(value) {}

CVariant::CVariant(const CTimeT& time) : m_type(CVariantType::kTime), m_time(time) {}

CVariant::CVariant(const CIPAddress& address)
    : m_type(CVariantType::kIPAddress), m_subtype(CVariantSubType::type(address.type())), m_address(address) {}

CVariant::CVariant(const CEndpoint& endpoint)
    : m_type(CVariantType::kEndpoint), m_subtype(CVariantSubType::type(endpoint.ip_address().type())),
      m_endpoint(endpoint) {}

CVariant::~CVariant() = default;

// Type and subtype change together, so a subtype left from an earlier address cannot stick to a
// new value. The slots are not touched: the caller stores the value itself, and other slots may
// still hold old contents that mean nothing under the new type.
void CVariant::_setTags(CVariantType::value_t type, const CVariantSubType& subtype) {
    m_type = type;
    m_subtype = subtype;
}

CVariant& CVariant::operator=(const CIPAddress& address) {
    const CVariantSubType subtype = CVariantSubType::type(address.type());
    m_address = address;
    _setTags(CVariantType::kIPAddress, subtype);
    return *this;
}

CVariant& CVariant::operator=(const CEndpoint& endpoint) {
    m_endpoint = endpoint;
    _setTags(CVariantType::kEndpoint);
    return *this;
}

CVariant& CVariant::operator=(const CHexStore& bytes) {
    m_bytes = bytes;
    _setTags(CVariantType::kByteSequence);
    return *this;
}

CVariant& CVariant::operator=(bool value) {
    m_flag = value;
    _setTags(CVariantType::kBoolean);
    return *this;
}

CVariant& CVariant::operator=(const CTimeT& time) {
    m_time = time;
    _setTags(CVariantType::kTime);
    return *this;
}

CVariant& CVariant::operator=(int64_t value) {
    m_integer = value;
    _setTags(CVariantType::kInteger);
    return *this;
}

CVariant& CVariant::operator=(uint64_t value) {
    m_uinteger = value;
    _setTags(CVariantType::kUInteger);
    return *this;
}

// Empties the other slots too, not just the one in use. m_rawTime can stay, because raw_data
// refills it before handing out its address.
void CVariant::clear() {
    _setTags(CVariantType::kUnknown);
    m_bytes.clear();
    m_address = CIPAddress();
    m_endpoint.clear(CIPAddress::kUnknown);
    m_text.clear();
    m_integer = 0;
    m_uinteger = 0;
    m_flag = false;
    m_time = 0;
}

// The result points into this variant, so it is valid only while the variant lives and its value
// is not changed. Take the length from raw_len, which switches on the same tag; an unknown type
// throws in both.
const void* CVariant::raw_data() const {
    switch (m_type.type()) {
    case CVariantType::kIPAddress:
        return m_address.raw_addr();
    case CVariantType::kBoolean:
        return &m_flag;
    case CVariantType::kTime:
        // The count is copied into a member because the caller needs an address that outlives this
        // call.
        m_rawTime = m_time.value();
        return &m_rawTime;
    case CVariantType::kString:
        return m_text.c_str();
    case CVariantType::kByteSequence:
        return m_bytes.data();
    case CVariantType::kInteger:
        return &m_integer;
    case CVariantType::kEndpoint:
        return m_endpoint.raw_addr();
    case CVariantType::kUInteger:
        return &m_uinteger;
    default:
        HLX_THROW("CVariant::raw_data", HLX_MSG("Cannot retrieve variant raw data."),
                  HLX_MSG("Unknown variant type '%1'.").push(m_type.string()));
    }
}

uint64_t CVariant::raw_len() const {
    switch (m_type.type()) {
    case CVariantType::kIPAddress:
        return m_address.raw_len();
    case CVariantType::kBoolean:
        return 1;
    case CVariantType::kTime:
    case CVariantType::kInteger:
    case CVariantType::kUInteger:
        return 8;
    case CVariantType::kString:
        // The terminating zero that raw_data's pointer also reaches is not counted.
        return m_text.size();
    case CVariantType::kByteSequence:
        return m_bytes.length();
    case CVariantType::kEndpoint:
        return static_cast<uint64_t>(m_endpoint.raw_len());
    default:
        HLX_THROW("CVariant::raw_len", HLX_MSG("Cannot retrieve variant raw length."),
                  HLX_MSG("Unknown variant type '%1'.").push(m_type.string()));
    }
}

CVariant& CVariant::fromString(std::string text) {
    // One character per step, in this order: a tab after a blank at the front stays.
    ltrim(text, ' ');
    ltrim(text, '\t');
    ltrim(text, '\'');
    // The right end is trimmed only after the left, and blanks inside apostrophes survive: from '
    // 5 ' with its apostrophes, only the apostrophes go, since the blanks were not outermost when
    // their step ran.
    rtrim(text, ' ');
    rtrim(text, '\t');
    rtrim(text, '\'');
    CVariantConversion::assign(m_type, std::move(text), *this);
    return *this;
}

void CVariant::convert(const CVariantType& type, const CVariantSubType& subtype, const char* separator) {
    // Both tags must match. An address with another subtype still goes to the table, where its
    // rule may map it to the requested family.
    if (m_type == type && m_subtype == subtype)
        return;
    CVariantConversion::convert(*this, type, subtype, separator);
}

// Reading copy.m_integer directly is sound because convert either filled that slot or threw. The
// text 0x10 gives 16 here but 0 from uinteger(), whose parser is decimal and stops at the x.
int64_t CVariant::integer() const {
    if (m_type.type() == CVariantType::kInteger)
        return m_integer;
    CVariant copy(*this);
    copy.convert(CVariantType::kInteger);
    return copy.m_integer;
}

uint64_t CVariant::uinteger() const {
    if (m_type.type() == CVariantType::kUInteger)
        return m_uinteger;
    CVariant copy(*this);
    copy.convert(CVariantType::kUInteger);
    return copy.m_uinteger;
}

// An "unknown" variant yields false rather than throwing; an endpoint has no rule to boolean and
// throws.
bool CVariant::boolean() const {
    if (m_type.type() == CVariantType::kBoolean)
        return m_flag;
    CVariant copy(*this);
    copy.convert(CVariantType::kBoolean);
    return copy.m_flag;
}

CTimeT CVariant::time() const {
    if (m_type.type() == CVariantType::kTime)
        return m_time;
    CVariant copy(*this);
    copy.convert(CVariantType::kTime);
    return copy.m_time;
}

CHexStore CVariant::hexstore() const {
    if (m_type.type() == CVariantType::kByteSequence)
        return m_bytes;
    CVariant copy(*this);
    copy.convert(CVariantType::kByteSequence);
    return copy.m_bytes;
}

// Besides an endpoint itself, only an address (which gets port 0) and a text can be converted; the
// other types throw.
CEndpoint CVariant::endpoint() const {
    if (m_type.type() == CVariantType::kEndpoint)
        return m_endpoint;
    CVariant copy(*this);
    copy.convert(CVariantType::kEndpoint);
    return copy.m_endpoint;
}

std::string CVariant::string(const char* separator) const {
    if (m_type.type() == CVariantType::kString)
        return m_text;
    CVariant copy(*this);
    copy.convert(CVariantType::kString, CVariantSubType(), separator);
    return copy.m_text;
}

CIPAddress CVariant::ipaddress(const CVariantSubType& family, bool asStored) const {
    if (m_type.type() == CVariantType::kIPAddress) {
        CIPAddress address(m_address);
        // The subtype tag is compared, not the address's own family, so an address tagged
        // "general" is passed to mapTo as well. The mapping works on the local copy.
        if (!asStored && m_subtype != family)
            address.mapTo(CVariantSubType::addressType(family));
        return address;
    }
    // A number has no family of its own, so one must be named before converting. The message can
    // call string() for whatever type is held, since the table has a text rule for each of them.
    if (family != CVariantSubType::kIPv4 && family != CVariantSubType::kIPv6)
        HLX_THROW(
            "CVariant::ipaddress",
            HLX_MSG("Cannot convert variant '%1' (type '%2') to an ip address.").push(string()).push(m_type.string()),
            HLX_MSG("No explicit target address family specified."));
    CVariant copy(*this);
    copy.convert(CVariantType::kIPAddress, family);
    return copy.m_address;
}

// The run-time library's "%lli": base from the prefix (0x hexadecimal, 0 octal), reading stops at
// the first character that cannot continue the number. Out-of-range digits give the nearest limit.
void CVariant::_stringToInteger(CVariant& variant, const CVariantType& type, const CVariantSubType&, const char*) {
    const char* start = variant.m_text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(start, &end, 0);
    // No progress means no number was found: an empty text or abc throws, while 12abc has moved
    // past the 2 and gives 12.
    if (end == start)
        HLX_THROW_STATIC(
            "CVariant::_stringToInteger",
            HLX_MSG("Cannot convert variant value '%1' to type '%2'.").push(variant.m_text).push(type.string()),
            HLX_MSG("Value is not an integer."));
    variant.m_integer = value;
    variant._setTags(CVariantType::kInteger);
}

// "%llu": decimal only; a minus sign negates modulo 2^64.
void CVariant::_stringToUInteger(CVariant& variant, const CVariantType& type, const CVariantSubType&, const char*) {
    const char* start = variant.m_text.c_str();
    char* end = nullptr;
    errno = 0;
    // For example, -1 gives 18446744073709551615.
    const unsigned long long value = std::strtoull(start, &end, 10);
    if (end == start)
        HLX_THROW_STATIC(
            "CVariant::_stringToUInteger",
            HLX_MSG("Cannot convert variant value '%1' to type '%2'.").push(variant.m_text).push(type.string()),
            HLX_MSG("Value is not an integer."));
    variant.m_uinteger = value;
    variant._setTags(CVariantType::kUInteger);
}

} // namespace hlx
