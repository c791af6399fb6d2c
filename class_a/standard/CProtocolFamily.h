#pragma once

#include <cstdint>
#include <string>

// The IP protocol family of something: unspecified (0, text ""), none (1, "none"), IPv4 (4, "4")
// or IPv6 (6, "6"). Every constructor from a number refuses any other value.
class CProtocolFamily {
public:
    static constexpr int32_t kUnspecified = 0;
    static constexpr int32_t kNone = 1;
    static constexpr int32_t kIPv4 = 4;
    static constexpr int32_t kIPv6 = 6;

    explicit CProtocolFamily(int32_t value);
    explicit CProtocolFamily(uint8_t value);
    CProtocolFamily(const CProtocolFamily& other) = default;
    CProtocolFamily& operator=(const CProtocolFamily& other) = default;
    virtual ~CProtocolFamily() = default;

    // A value that is refused leaves the family as it was.
    CProtocolFamily& operator=(uint8_t value);

    int32_t value() const { return m_value; }

    bool operator==(const CProtocolFamily& other) const { return m_value == other.m_value; }
    bool operator!=(const CProtocolFamily& other) const { return m_value != other.m_value; }
    bool operator==(int32_t value) const { return m_value == value; }
    bool operator!=(int32_t value) const { return m_value != value; }

    virtual std::string string() const;
    // The exact text form of a family; anything else throws and leaves the value unchanged.
    void string(const std::string& text);

    // The family of an address family (AF_UNSPEC, AF_INET, AF_INET6).
    static int32_t proto(int32_t osFamily);
    // The address family of this family; none has no address family.
    int32_t pf_inet() const;
    // Bytes of a raw address: of an IPv4 or IPv6 family, or of AF_INET or AF_INET6.
    static int32_t addressSize(const CProtocolFamily& family);
    static int32_t addressSize(int32_t osFamily);

private:
    void _checkValidity() const;

    int32_t m_value;
};
