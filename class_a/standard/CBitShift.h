#pragma once

#include <cstdint>

// Shifts a byte string, read as one big-endian bit string, by any number of bits. Bits shifted
// out are lost and zero bits come in; a count at or above the buffer's bit length clears it.
class CBitShift {
public:
    // Toward byte 0.
    static void left(unsigned char* buffer, uint64_t length, int64_t bits);
    // Toward the last byte.
    static void right(unsigned char* buffer, uint64_t length, int64_t bits);
};
