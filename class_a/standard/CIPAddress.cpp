/*
 * Holds an IPv4 or IPv6 address as bytes in network order and offers parsing, text,
 * classification, arithmetic and comparison on it. Each family has its own storage, m_v4 and m_v6,
 * and m_type says which one counts; raw_addr() and raw_len() pick it for code that works on
 * either. Raw bytes come in through set() and text through _set(), and both clear the address
 * first. An address of unknown type has length 0 and makes raw_addr() throw, which is how
 * arithmetic, bitwise operators and shifts refuse it. Those with two address operands also need
 * equal types; mapTo() converts between families.
 */
#include "standard/CIPAddress.h"

#include "standard/CBitShift.h"
#include "standard/CByteOrderConversion.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <utility>

namespace hlx {

namespace {
constexpr unsigned char kV4MappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
constexpr unsigned char kMulticastFirst[4] = {224, 0, 0, 0};
constexpr unsigned char kMulticastLast[4] = {239, 255, 255, 255};
constexpr unsigned char kLoopbackV4[4] = {127, 0, 0, 1};

// Selects the operation in _combine(), so that the three bitwise assignments share one type check
// and one loop.
enum { kOr, kAnd, kXor };

uint32_t readV4(const unsigned char* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return CByteOrderConversion::ntoh32(value);
}

void writeV4(unsigned char* bytes, uint32_t value) {
    value = CByteOrderConversion::hton32(value);
    std::memcpy(bytes, &value, 4);
}
} // namespace

CIPAddress::CIPAddress(uint32_t type) {
    // Gives the all-zero address of the type; the type itself is not checked.
    _clear(type);
}

CIPAddress::CIPAddress(uint32_t networkValue, uint32_t type) {
    // The value is expected in network order and is copied without swapping. For IPv6 it fills the
    // last four bytes and the other twelve stay zero, so the result is not a v4-mapped address.
    // With any other type the value is ignored.
    _clear(kUnknown);
    m_type = type;
    if (type == kIPv4)
        std::memcpy(m_v4, &networkValue, 4);
    else if (type == kIPv6)
        std::memcpy(m_v6 + 12, &networkValue, 4);
}

CIPAddress::CIPAddress(const void* raw, uint64_t length) {
    set(raw, length);
}

CIPAddress::CIPAddress(const in_addr& address) {
    set(&address, 4);
}

CIPAddress::CIPAddress(const in6_addr& address) {
    set(&address, 16);
}

CIPAddress::CIPAddress(const std::string& text) {
    _set(text);
}

CIPAddress::CIPAddress(const char* text) {
    // Null is treated as empty text, which is no valid address, so this throws.
    _set(text != nullptr ? text : "");
}

CIPAddress::~CIPAddress() = default;

CIPAddress& CIPAddress::operator=(const in_addr& address) {
    set(&address, 4);
    return *this;
}

CIPAddress& CIPAddress::operator=(const in6_addr& address) {
    set(&address, 16);
    return *this;
}

CIPAddress& CIPAddress::operator=(const char* text) {
    _set(text != nullptr ? text : "");
    return *this;
}

// Zeroes both storages, not just the one the type selects, so nothing of an earlier address
// remains in the other.
void CIPAddress::_clear(uint32_t type) {
    m_type = type;
    std::memset(m_v4, 0, sizeof m_v4);
    std::memset(m_v6, 0, sizeof m_v6);
}

bool CIPAddress::set(const void* raw, uint64_t length) {
    // A wrong length therefore leaves an address of unknown type, not the old value. The raw
    // pointer must not lead into this object, whose bytes are zeroed here before they are copied.
    _clear(kUnknown);
    if (length == 4) {
        std::memcpy(m_v4, raw, 4);
        m_type = kIPv4;
    } else if (length == 16) {
        std::memcpy(m_v6, raw, 16);
        m_type = kIPv6;
    } else {
        HLX_THROW("CIPAddress::set", HLX_MSG("Illegal operation."),
                  HLX_MSG("Address length does not match any known address type."));
    }
    return true;
}

void CIPAddress::set_inaddr_any() {
    if (m_type == kIPv4)
        std::memset(m_v4, 0, sizeof m_v4);
    else if (m_type == kIPv6)
        std::memset(m_v6, 0, sizeof m_v6);
    else
        HLX_THROW("CIPAddress::set_inaddr_any", HLX_MSG("Illegal operation."),
                  HLX_MSG("Unknown address types do not have an 'any' value."));
}

void CIPAddress::setLoopback() {
    if (m_type == kIPv4) {
        std::memcpy(m_v4, kLoopbackV4, 4);
    } else if (m_type == kIPv6) {
        std::memset(m_v6, 0, sizeof m_v6);
        // Only the last bit is set, which is ::1.
        m_v6[15] = 1;
    } else {
        HLX_THROW("CIPAddress::setLoopback", HLX_MSG("Illegal operation."),
                  HLX_MSG("Unknown address types do not have a loopback value."));
    }
}

void CIPAddress::mapTo(uint32_t type) {
    if (type == m_type)
        return;
    if (type == kIPv4) {
        if (!isV4Mapped())
            HLX_THROW("CIPAddress::mapTo", HLX_MSG("Cannot map address %1 to ipv4.").push(string()),
                      HLX_MSG("Address is not a v6-mapped-v4 address."));
        std::memcpy(m_v4, m_v6 + 12, 4);
        m_type = kIPv4;
    } else if (type == kIPv6) {
        std::memcpy(m_v6, kV4MappedPrefix, 12);
        std::memcpy(m_v6 + 12, m_v4, 4);
        m_type = kIPv6;
    } else {
        HLX_THROW("CIPAddress::mapTo", HLX_MSG("Illegal operation."),
                  HLX_MSG("Unknown address type cannot be mapped to another type."));
    }
}

bool CIPAddress::fromString(const std::string& text) {
    _set(text);
    return true;
}

uint32_t CIPAddress::_set(const std::string& text) {
    _clear(kUnknown);
    // A colon occurs in every IPv6 text and in no dotted IPv4 text, so it decides the parser, also
    // for mixed forms such as ::ffff:10.0.0.1.
    const uint32_t type = text.find(':') != std::string::npos ? _v6parse(text) : _v4parse(text);
    m_type = type;
    if (type == kUnknown)
        HLX_THROW("CIPAddress::_set", HLX_MSG("Cannot create an ip address."),
                  HLX_MSG("Text '%1' is not a valid IP address.").push(text));
    return type;
}

// A single dot after the fourth field is accepted; fewer or more fields are not.
uint32_t CIPAddress::_v4parse(const std::string& text) {
    std::string rest = text;
    std::string field;
    int stored = 0;
    if (!next_token(rest, '.', field))
        return kUnknown;
    do {
        // The count is tested before the octet is parsed, because a fifth field would otherwise be
        // written past the end of m_v4.
        if (stored == 4 || !_parseOctet(field, m_v4[stored]))
            return kUnknown;
        ++stored;
    } while (next_token(rest, '.', field));
    return stored == 4 ? kIPv4 : kUnknown;
}

// One to three decimal digits and nothing else, so "1.2.3.4 junk" is no address while the
// zero-padded stored form 010.000.000.001 still reads as 10.0.0.1.
bool CIPAddress::_parseOctet(const std::string& field, unsigned char& value) {
    if (field.empty() || field.size() > 3)
        return false;
    // Three digits reach 999 at most, so the sum cannot overflow and one range check after the
    // loop is enough. Leading zeros do not mean octal: "010" is 10. The output is written only on
    // success.
    unsigned number = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number > 255)
        return false;
    value = static_cast<unsigned char>(number);
    return true;
}

// The standard IPv6 forms, including an embedded dotted quad. Brackets belong to endpoint texts
// and are refused here; so is a zone, which an address value could not keep.
uint32_t CIPAddress::_v6parse(const std::string& text) {
    in6_addr address;
    // inet_pton stops at the first zero byte; comparing the lengths refuses a text that has one
    // inside, with more characters behind it.
    if (inet_pton(AF_INET6, text.c_str(), &address) != 1 || std::strlen(text.c_str()) != text.size())
        return kUnknown;
    set(&address, 16);
    return kIPv6;
}

bool CIPAddress::isAddress(const std::string& text) {
    // The parsers write into the object they are called on, so a throwaway one takes the bytes.
    // They report bad text by returning kUnknown, where _set() would throw.
    CIPAddress scratch;
    try {
        const uint32_t type = text.find(':') != std::string::npos ? scratch._v6parse(text) : scratch._v4parse(text);
        return type != kUnknown;
    } catch (const CException&) {
        return false;
    }
}

std::string CIPAddress::string() const {
    if (m_type == kIPv4)
        return _v4string();
    if (m_type == kIPv6)
        return _v6string();
    HLX_THROW("CIPAddress::string", HLX_MSG("Illegal operation."),
              HLX_MSG("Unknown address types cannot be serialized."));
}

std::string CIPAddress::_v4string() const {
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, m_v4, text, sizeof text) == nullptr)
        HLX_THROW_SYS("CIPAddress::_v4string", HLX_MSG("Failed to convert ipv4 address to text."), errno);
    return text;
}

// The compressed form of RFC 5952, which keeps the dotted quad for mapped addresses only; glibc
// would also print ::1:0 as ::0.1.0.0.
std::string CIPAddress::_v6string() const {
    static const unsigned char zeros[12] = {};
    char text[INET6_ADDRSTRLEN];
    // Taken when the first six groups are zero and the seventh is not: last bytes 1, 2, 3, 4 print
    // as ::102:304 rather than ::1.2.3.4. With a zero seventh group, as in ::1, inet_ntop is used.
    if (std::memcmp(m_v6, zeros, 12) == 0 && (m_v6[12] != 0 || m_v6[13] != 0)) {
        std::snprintf(text, sizeof text, "::%x:%x", static_cast<unsigned>(m_v6[12]) << 8 | m_v6[13],
                      static_cast<unsigned>(m_v6[14]) << 8 | m_v6[15]);
        return text;
    }
    if (inet_ntop(AF_INET6, m_v6, text, sizeof text) == nullptr)
        HLX_THROW_SYS("CIPAddress::_v6string", HLX_MSG("Failed to convert ipv6 address to text."), errno);
    return text;
}

std::string CIPAddress::fat_string() const {
    char text[48];
    if (m_type == kIPv4) {
        std::snprintf(text, sizeof text, "%03u.%03u.%03u.%03u", m_v4[0], m_v4[1], m_v4[2], m_v4[3]);
    } else if (m_type == kIPv6) {
        unsigned groups[8];
        for (int i = 0; i < 8; ++i)
            groups[i] = static_cast<unsigned>(m_v6[2 * i]) << 8 | m_v6[2 * i + 1];
        std::snprintf(text, sizeof text, "%04x:%04x:%04x:%04x:%04x:%04x:%04x:%04x", groups[0], groups[1], groups[2],
                      groups[3], groups[4], groups[5], groups[6], groups[7]);
    } else {
        HLX_THROW("CIPAddress::fat_string", HLX_MSG("Illegal operation."),
                  HLX_MSG("Unknown address types cannot be serialized."));
    }
    return text;
}

// A known address is zero by its own bytes: the other family's storage may still hold what
// mapTo left there.
bool CIPAddress::isZero() const {
    auto allZero = [](const unsigned char* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    };
    if (m_type == kIPv4)
        return allZero(m_v4, 4);
    if (m_type == kIPv6)
        return allZero(m_v6, 16);
    return allZero(m_v4, 4) && allZero(m_v6, 16);
}

uint32_t CIPAddress::raw_len() const {
    if (m_type == kIPv4)
        return 4;
    if (m_type == kIPv6)
        return 16;
    return 0;
}

unsigned char* CIPAddress::raw_addr() {
    // Casting const away is valid because this overload runs on a non-const object; the choice of
    // storage stays in one place.
    return const_cast<unsigned char*>(std::as_const(*this).raw_addr());
}

const unsigned char* CIPAddress::raw_addr() const {
    if (m_type == kIPv4)
        return m_v4;
    if (m_type == kIPv6)
        return m_v6;
    HLX_THROW("CIPAddress::raw_addr", HLX_MSG("Illegal operation."),
              HLX_MSG("Unknown address types cannot provide raw address values."));
}

int CIPAddress::addr_family() const {
    if (m_type == kIPv4)
        return AF_INET;
    if (m_type == kIPv6)
        return AF_INET6;
    HLX_THROW("CIPAddress::addr_family", HLX_MSG("Illegal operation."),
              HLX_MSG("Unknown address types do not have an address family."));
}

double CIPAddress::toDouble() const {
    if (m_type == kIPv4)
        return static_cast<double>(readV4(m_v4));
    // The 16 bytes are read as two 64-bit halves, and the high one is weighted with 2^64. A double
    // has 53 significant bits, so neighbouring IPv6 addresses can give the same result, while IPv4
    // values are exact.
    uint64_t high, low;
    std::memcpy(&high, m_v6, 8);
    std::memcpy(&low, m_v6 + 8, 8);
    return static_cast<double>(CByteOrderConversion::ntoh64(high)) * 18446744073709551616.0 +
           static_cast<double>(CByteOrderConversion::ntoh64(low));
}

CIPAddress CIPAddress::createPrefix(uint64_t bits) const {
    CIPAddress prefix(*this);
    const uint64_t n = static_cast<uint64_t>(raw_len()) * 8;
    if (bits > n)
        HLX_THROW("CIPAddress::createPrefix", HLX_MSG("Cannot create prefix from ip address."),
                  HLX_MSG("Address contains less than %1 bits.").push(bits));
    prefix >>= static_cast<int64_t>(n - bits);
    prefix <<= static_cast<int64_t>(n - bits);
    return prefix;
}

bool CIPAddress::isV4Mapped() const {
    return m_type == kIPv6 && std::memcmp(m_v6, kV4MappedPrefix, 12) == 0;
}

bool CIPAddress::_isAllOnes() const {
    const uint32_t n = raw_len();
    // The length is tested first because raw_addr() throws for an unknown type.
    const unsigned char* raw = n > 0 ? raw_addr() : nullptr;
    for (uint32_t i = 0; i < n; ++i)
        if (raw[i] != 0xFF)
            return false;
    return true;
}

uint32_t CIPAddress::addressClass() const {
    return m_type == kIPv4 ? _v4class() : _v6class();
}

uint32_t CIPAddress::_v4class() const {
    if (isZero())
        return 3;
    if (_isAllOnes())
        return 2;
    return std::memcmp(m_v4, kMulticastFirst, 4) >= 0 && std::memcmp(m_v4, kMulticastLast, 4) <= 0 ? 1 : 0;
}

uint32_t CIPAddress::_v6class() const {
    if (isZero())
        return 3;
    if (_isAllOnes())
        return 2;
    // IPv6 multicast addresses are those whose first byte is 0xFF.
    return m_v6[0] == 0xFF ? 1 : 0;
}

uint32_t CIPAddress::scope() const {
    return m_type == kIPv4 ? _v4scope() : _v6scope();
}

uint32_t CIPAddress::_v4scope() const {
    return std::memcmp(m_v4, kLoopbackV4, 4) == 0 ? 0 : 4;
}

uint32_t CIPAddress::_v6scope() const {
    switch (_v6class()) {
    case 0: {
        static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        if (std::memcmp(m_v6, loopback, 16) == 0)
            return 0;
        // Masking with 0xC0 keeps the top two bits of the second byte, so this matches the ten-bit
        // prefix fe80::/10. For fe9a:: the step is 0x9A & 0xC0 = 0x80, a match. The next test
        // matches fec0::/10 in the same way.
        if (m_v6[0] == 0xFE && (m_v6[1] & 0xC0) == 0x80)
            return 1;
        if (m_v6[0] == 0xFE && (m_v6[1] & 0xC0) == 0xC0)
            return 2;
        // Matches 2000::/3, first bytes 0x20 to 0x3F.
        if ((m_v6[0] & 0xE0) == 0x20)
            return 5;
        return 4;
    }
    case 1:
        // A multicast address carries its scope in the low four bits of the second byte: ff02::1
        // has 2 there and gives 1. Values not listed give 6.
        switch (m_v6[1] & 0x0F) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 5:
            return 2;
        case 8:
            return 3;
        case 14:
            return 4;
        default:
            return 6;
        }
    case 2:
        return 6;
    default:
        return 4;
    }
}

void CIPAddress::_checkSameType(const CIPAddress& other, const char* where) const {
    if (m_type != other.m_type)
        HLX_THROW(where, HLX_MSG("Illegal operation."), HLX_MSG("Type mismatch between ip addresses."));
}

CIPAddress& CIPAddress::operator+=(const CIPAddress& other) {
    const CIPAddress addend(other);
    _checkSameType(addend, "CIPAddress::operator+=");
    if (m_type == kIPv4) {
        writeV4(m_v4, readV4(m_v4) + readV4(addend.m_v4));
        return *this;
    }
    unsigned char* raw = raw_addr();
    const unsigned char* add = addend.raw_addr();
    unsigned carry = 0;
    // Runs from the last, least significant byte to the first; testing before the decrement lets
    // the unsigned index reach 0 and stop. A byte 0xFF plus 1 makes 256: it stores 0 and carries
    // 1. The carry out of the first byte is dropped, so the sum wraps modulo 2^128.
    for (uint32_t i = raw_len(); i-- > 0;) {
        const unsigned sum = raw[i] + add[i] + carry;
        raw[i] = static_cast<unsigned char>(sum & 0xFF);
        carry = sum >> 8;
    }
    return *this;
}

CIPAddress& CIPAddress::operator-=(const CIPAddress& other) {
    // A copy is needed, since the IPv6 path below negates it in place.
    CIPAddress subtrahend(other);
    _checkSameType(subtrahend, "CIPAddress::operator-=");
    if (m_type == kIPv4) {
        writeV4(m_v4, readV4(m_v4) - readV4(subtrahend.m_v4));
        return *this;
    }
    // Two's complement modulo 2^128.
    subtrahend = ~subtrahend;
    // Complement plus one is the negated value, so 5 - 3 is computed as 5 + (2^128 - 3), which
    // wraps to 2. The increment uses operator+= only and does not lead back here.
    ++subtrahend;
    return *this += subtrahend;
}

CIPAddress CIPAddress::operator+(const CIPAddress& other) const {
    CIPAddress result(*this);
    result += other;
    return result;
}

CIPAddress CIPAddress::operator-(const CIPAddress& other) const {
    CIPAddress result(*this);
    result -= other;
    return result;
}

namespace {
CIPAddress oneOfType(uint32_t type) {
    CIPAddress one(type);
    unsigned char* raw = one.raw_addr();
    raw[one.raw_len() - 1] = 1;
    return one;
}
} // namespace

CIPAddress& CIPAddress::operator++() {
    return *this += oneOfType(m_type);
}

CIPAddress& CIPAddress::operator--() {
    return *this -= oneOfType(m_type);
}

CIPAddress CIPAddress::operator++(int) {
    CIPAddress before(*this);
    ++*this;
    return before;
}

CIPAddress CIPAddress::operator--(int) {
    CIPAddress before(*this);
    --*this;
    return before;
}

// Different types would combine a 4-byte storage with the first bytes of a 16-byte one.
void CIPAddress::_combine(const CIPAddress& other, const char* where, int operation) {
    _checkSameType(other, where);
    unsigned char* raw = raw_addr();
    const unsigned char* with = other.raw_addr();
    // Each step uses only the bytes at its own index, so combining an address with itself works as
    // well. An operation other than kOr or kAnd is taken as exclusive or.
    for (uint32_t i = 0; i < raw_len(); ++i) {
        if (operation == kOr)
            raw[i] |= with[i];
        else if (operation == kAnd)
            raw[i] &= with[i];
        else
            raw[i] ^= with[i];
    }
}

CIPAddress& CIPAddress::operator|=(const CIPAddress& other) {
    _combine(other, "CIPAddress::operator|=", kOr);
    return *this;
}

CIPAddress& CIPAddress::operator&=(const CIPAddress& other) {
    _combine(other, "CIPAddress::operator&=", kAnd);
    return *this;
}

CIPAddress& CIPAddress::operator^=(const CIPAddress& other) {
    _combine(other, "CIPAddress::operator^=", kXor);
    return *this;
}

CIPAddress CIPAddress::operator|(const CIPAddress& other) const {
    CIPAddress result(*this);
    result |= other;
    return result;
}

CIPAddress CIPAddress::operator&(const CIPAddress& other) const {
    CIPAddress result(*this);
    result &= other;
    return result;
}

CIPAddress CIPAddress::operator^(const CIPAddress& other) const {
    CIPAddress result(*this);
    result ^= other;
    return result;
}

CIPAddress CIPAddress::operator~() const {
    CIPAddress result(*this);
    unsigned char* raw = result.raw_addr();
    for (uint32_t i = 0; i < result.raw_len(); ++i)
        raw[i] = static_cast<unsigned char>(~raw[i]);
    return result;
}

CIPAddress& CIPAddress::operator<<=(int64_t bits) {
    // Shifts the bytes of the active storage in place; for an unknown type raw_addr() throws.
    CBitShift::left(raw_addr(), raw_len(), bits);
    return *this;
}

CIPAddress& CIPAddress::operator>>=(int64_t bits) {
    CBitShift::right(raw_addr(), raw_len(), bits);
    return *this;
}

bool CIPAddress::operator==(const CIPAddress& other) const {
    if (m_type != other.m_type)
        return false;
    // Two addresses of unknown type pass the test above, and raw_addr() then throws.
    const unsigned char* theirs = other.raw_addr();
    return std::memcmp(raw_addr(), theirs, raw_len()) == 0;
}

bool CIPAddress::operator>(const CIPAddress& other) const {
    if (!isValid() || !other.isValid())
        HLX_THROW("CIPAddress::operator>", HLX_MSG("Illegal operation."),
                  HLX_MSG("Cannot compare ip addresses of unknown type."));
    // Across families, an IPv6 address counts as greater than an IPv4 one whatever their bytes
    // are.
    if (m_type != other.m_type)
        return m_type == kIPv6;
    return std::memcmp(raw_addr(), other.raw_addr(), raw_len()) > 0;
}

} // namespace hlx
