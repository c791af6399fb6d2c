#include "standard/CBitShift.h"

#include "standard/CException.h"

#include <cstring>

namespace {
enum class Direction { towardStart, towardEnd };

// Whole bytes move with one memmove, the rest in one pass, so a rule expression that asks for a
// huge count cannot keep the thread busy.
void shift(unsigned char* buffer, uint64_t length, uint64_t bits, Direction direction) {
    if (bits == 0 || length == 0)
        return;
    const uint64_t bytes = bits / 8;
    if (bytes >= length) {
        std::memset(buffer, 0, length);
        return;
    }
    const unsigned step = static_cast<unsigned>(bits % 8);
    if (bytes > 0) {
        if (direction == Direction::towardStart) {
            std::memmove(buffer, buffer + bytes, length - bytes);
            std::memset(buffer + length - bytes, 0, bytes);
        } else {
            std::memmove(buffer + bytes, buffer, length - bytes);
            std::memset(buffer, 0, bytes);
        }
    }
    if (step == 0)
        return;
    unsigned carry = 0;
    if (direction == Direction::towardStart) {
        for (uint64_t i = length; i-- > 0;) {
            const unsigned b = buffer[i];
            buffer[i] = static_cast<unsigned char>(((b << step) & 0xFFu) | carry);
            carry = b >> (8 - step);
        }
    } else {
        for (uint64_t i = 0; i < length; ++i) {
            const unsigned b = buffer[i];
            buffer[i] = static_cast<unsigned char>((b >> step) | carry);
            carry = (b << (8 - step)) & 0xFFu;
        }
    }
}
} // namespace

void CBitShift::left(unsigned char* buffer, uint64_t length, int64_t bits) {
    if (bits < 0)
        HLX_THROW_STATIC("CBitShift::left", HLX_MSG("Cannot left shift by %1 bits.").push(bits),
                         HLX_MSG("Negative shift is not supported."));
    shift(buffer, length, static_cast<uint64_t>(bits), Direction::towardStart);
}

void CBitShift::right(unsigned char* buffer, uint64_t length, int64_t bits) {
    if (bits < 0)
        HLX_THROW_STATIC("CBitShift::right", HLX_MSG("Cannot right shift by %1 bits.").push(bits),
                         HLX_MSG("Negative shift is not supported."));
    shift(buffer, length, static_cast<uint64_t>(bits), Direction::towardEnd);
}
