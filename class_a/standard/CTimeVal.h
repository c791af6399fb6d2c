#pragma once

#include <cstdint>
#include <string>

namespace hlx {

// Seconds and microseconds, for deadlines and elapsed times. Most operations pass through a 32-bit
// count of microseconds, so durations and differences are exact up to 71 minutes 34.967296 seconds
// and wrap beyond.
class CTimeVal {
public:
    CTimeVal() = default;
    CTimeVal(int32_t seconds, int32_t microseconds) : m_seconds(seconds), m_microseconds(microseconds) {}
    CTimeVal(uint32_t count) { setMicroseconds(count); }
    CTimeVal& operator=(uint32_t count) {
        setMicroseconds(count);
        return *this;
    }

    int32_t seconds() const { return m_seconds; }
    int32_t microseconds() const { return m_microseconds; }

    // seconds * 1000000 + microseconds, modulo 2^32.
    uint32_t toMicroseconds() const;
    void setMicroseconds(uint32_t count);

    bool operator==(const CTimeVal& other) const {
        return m_seconds == other.m_seconds && m_microseconds == other.m_microseconds;
    }
    bool operator==(uint32_t count) const { return *this == CTimeVal(count); }
    bool operator!=(const CTimeVal& other) const { return !(*this == other); }
    bool operator<(const CTimeVal& other) const {
        return m_seconds < other.m_seconds || (m_seconds == other.m_seconds && m_microseconds < other.m_microseconds);
    }
    bool operator>(const CTimeVal& other) const { return !(*this < other) && !(*this == other); }
    bool operator<=(const CTimeVal& other) const { return *this < other || *this == other; }
    bool operator>=(const CTimeVal& other) const { return *this > other || *this == other; }

    CTimeVal operator+(const CTimeVal& other) const;
    CTimeVal operator+(uint32_t count) const { return *this + CTimeVal(count); }
    CTimeVal& operator+=(const CTimeVal& other) { return *this = *this + other; }
    CTimeVal& operator+=(uint32_t count) { return *this = *this + CTimeVal(count); }

    // The difference in microseconds, exact within +-2147483647.
    int32_t operator-(const CTimeVal& other) const;
    int32_t operator-(uint32_t count) const { return *this - CTimeVal(count); }
    // Stores the difference read as an unsigned count: a negative one becomes a large value.
    CTimeVal& operator-=(const CTimeVal& other);
    CTimeVal& operator-=(uint32_t count) { return *this -= CTimeVal(count); }

    // The time passed since this value.
    CTimeVal elapsed() const;

    // The duration text of toMicroseconds().
    std::string toString() const;

private:
    int32_t m_seconds = 0;
    int32_t m_microseconds = 0;
};

// Sets the value to the current system time.
void gettimeofday(CTimeVal& value);

} // namespace hlx
