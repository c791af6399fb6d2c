#pragma once

#include "standard/CObject.h"

#include <cstdint>
#include <netinet/in.h>
#include <string>

namespace hlx {

// One IPv4 or IPv6 address, or none (type 255). Both storages always exist and hold network
// byte order; the raw address is the storage of the current type.
class CIPAddress : public CObject {
public:
    static constexpr uint32_t kIPv4 = 4;
    static constexpr uint32_t kIPv6 = 6;
    static constexpr uint32_t kUnknown = 255;

    // The 'any' address of the type, or the unknown address.
    explicit CIPAddress(uint32_t type = kUnknown);
    // Type 4: the value is the address; type 6: it fills the last four bytes (::a.b.c.d).
    CIPAddress(uint32_t networkValue, uint32_t type);
    CIPAddress(const void* raw, uint64_t length);
    explicit CIPAddress(const in_addr& address);
    explicit CIPAddress(const in6_addr& address);
    explicit CIPAddress(const std::string& text);
    explicit CIPAddress(const char* text);
    CIPAddress(const CIPAddress& other) = default;
    ~CIPAddress() override;

    CIPAddress& operator=(const CIPAddress& other) = default;
    CIPAddress& operator=(const in_addr& address);
    CIPAddress& operator=(const in6_addr& address);
    CIPAddress& operator=(const char* text);

    // Length 4 or 16; any other length throws and leaves the address unknown.
    bool set(const void* raw, uint64_t length);
    void set_inaddr_any();
    void setLoopback();
    // Between IPv4 and IPv6-mapped IPv4 (::ffff:a.b.c.d), in place.
    void mapTo(uint32_t type);

    bool fromString(const std::string& text) override;
    // Dotted decimal, or the compressed IPv6 form without brackets or zone.
    std::string string() const override;
    // Fixed width, so that addresses of one type sort as text like their values:
    // 010.000.000.001, or eight groups of four lower-case hex digits.
    std::string fat_string() const;

    uint32_t type() const { return m_type; }
    bool isValid() const { return m_type != kUnknown; }
    bool isZero() const;
    uint32_t raw_len() const;
    unsigned char* raw_addr();
    const unsigned char* raw_addr() const;
    // AF_INET or AF_INET6.
    int addr_family() const;
    double toDouble() const;

    // This address with every bit after the first `bits` cleared.
    CIPAddress createPrefix(uint64_t bits) const;
    bool isV4Mapped() const;
    // 0 unicast, 1 multicast, 2 all ones (broadcast), 3 zero ('any').
    uint32_t addressClass() const;
    // 0 node-local, 1 link-local, 2 site-local, 3 organization-local, 4 global, 5 global unicast, 6 none.
    uint32_t scope() const;
    bool isLoopback() const { return addressClass() == 0 && scope() == 0; }
    bool isLinkLocal() const { return addressClass() == 0 && scope() == 1; }
    bool isSiteLocal() const { return addressClass() == 0 && scope() == 2; }

    // Whether the text reads as an address; never throws.
    static bool isAddress(const std::string& text);

    // Modulo 2^32 or 2^128; both addresses must have the same type.
    CIPAddress& operator+=(const CIPAddress& other);
    CIPAddress& operator-=(const CIPAddress& other);
    CIPAddress operator+(const CIPAddress& other) const;
    CIPAddress operator-(const CIPAddress& other) const;
    CIPAddress& operator++();
    CIPAddress& operator--();
    CIPAddress operator++(int);
    CIPAddress operator--(int);

    // Byte by byte; both addresses must have the same type.
    CIPAddress& operator|=(const CIPAddress& other);
    CIPAddress& operator&=(const CIPAddress& other);
    CIPAddress& operator^=(const CIPAddress& other);
    CIPAddress operator|(const CIPAddress& other) const;
    CIPAddress operator&(const CIPAddress& other) const;
    CIPAddress operator^(const CIPAddress& other) const;
    // An inverted copy; the address itself stays.
    CIPAddress operator~() const;
    CIPAddress& operator<<=(int64_t bits);
    CIPAddress& operator>>=(int64_t bits);

    // Addresses of different types are unequal; every IPv4 address sorts before every IPv6 one.
    bool operator==(const CIPAddress& other) const;
    bool operator!=(const CIPAddress& other) const { return !(*this == other); }
    bool operator>(const CIPAddress& other) const;
    bool operator<(const CIPAddress& other) const { return !(*this == other) && !(*this > other); }
    bool operator<=(const CIPAddress& other) const { return *this < other || *this == other; }
    bool operator>=(const CIPAddress& other) const { return *this > other || *this == other; }

private:
    void _clear(uint32_t type);
    uint32_t _set(const std::string& text);
    uint32_t _v4parse(const std::string& text);
    uint32_t _v6parse(const std::string& text);
    static bool _parseOctet(const std::string& field, unsigned char& value);
    std::string _v4string() const;
    std::string _v6string() const;
    uint32_t _v4class() const;
    uint32_t _v6class() const;
    uint32_t _v4scope() const;
    uint32_t _v6scope() const;
    bool _isAllOnes() const;
    void _checkSameType(const CIPAddress& other, const char* where) const;
    void _combine(const CIPAddress& other, const char* where, int operation);

    uint32_t m_type = kUnknown;
    unsigned char m_v4[4] = {};
    unsigned char m_v6[16] = {};
};

} // namespace hlx
