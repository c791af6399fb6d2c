#pragma once

#include <cstdint>
#include <string>

namespace hlx {

// An identifier read leniently, as stored identifiers have always been read: leading white space
// skipped, an optional sign (a minus negates modulo 2^32), digits up to the first other character,
// all ones beyond 32 bits, 0 without digits. The 32 bits are taken as signed, so "4294967295" is -1.
int32_t readLenientId(const std::string& text);

// Identifier arithmetic wraps around at 32 bits.
inline int32_t wrappingSum(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrappingDifference(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

} // namespace hlx
