#pragma once

#include <arpa/inet.h>
#include <bit>
#include <cstdint>

namespace hlx {

// Integers between host and network byte order. The host's byte order is fixed when the
// program is built, so the flag needs no start-up code and no thread can see it unset.
class CByteOrderConversion {
public:
    CByteOrderConversion() = default;
    virtual ~CByteOrderConversion() = default;

    static constexpr bool isBigEndian() { return std::endian::native == std::endian::big; }

    static uint8_t hton8(uint8_t value) { return value; }
    static int8_t hton8(int8_t value) { return value; }
    static char hton8(char value) { return value; }
    static uint8_t ntoh8(uint8_t value) { return value; }
    static int8_t ntoh8(int8_t value) { return value; }
    static char ntoh8(char value) { return value; }

    static uint16_t hton16(uint16_t value) { return htons(value); }
    static int16_t hton16(int16_t value) { return static_cast<int16_t>(htons(static_cast<uint16_t>(value))); }
    static uint16_t ntoh16(uint16_t value) { return ntohs(value); }
    static int16_t ntoh16(int16_t value) { return static_cast<int16_t>(ntohs(static_cast<uint16_t>(value))); }

    static uint32_t hton32(uint32_t value) { return htonl(value); }
    static int32_t hton32(int32_t value) { return static_cast<int32_t>(htonl(static_cast<uint32_t>(value))); }
    static uint32_t ntoh32(uint32_t value) { return ntohl(value); }
    static int32_t ntoh32(int32_t value) { return static_cast<int32_t>(ntohl(static_cast<uint32_t>(value))); }

    static uint64_t hton64(uint64_t value) {
        if constexpr (isBigEndian())
            return value;
        return (static_cast<uint64_t>(htonl(static_cast<uint32_t>(value))) << 32) |
               htonl(static_cast<uint32_t>(value >> 32));
    }
    static int64_t hton64(int64_t value) { return static_cast<int64_t>(hton64(static_cast<uint64_t>(value))); }
    static uint64_t ntoh64(uint64_t value) {
        if constexpr (isBigEndian())
            return value;
        return (static_cast<uint64_t>(ntohl(static_cast<uint32_t>(value))) << 32) |
               ntohl(static_cast<uint32_t>(value >> 32));
    }
    static int64_t ntoh64(int64_t value) { return static_cast<int64_t>(ntoh64(static_cast<uint64_t>(value))); }
};

} // namespace hlx
