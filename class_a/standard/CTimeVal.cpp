/*
 * Computes with times kept as a pair of seconds and microseconds. Sums and differences run in
 * unsigned 32-bit steps, where overflow wraps instead of being undefined, and are cast back to
 * signed at the end. elapsed() reads the wall clock through gettimeofday, so its result follows
 * adjustments of that clock.
 */
#include "standard/CTimeVal.h"

#include "standard/hlx_text.h"

#include <ctime>

namespace hlx {

namespace {
constexpr uint32_t kMicroPerSecond = 1000000;
} // namespace

uint32_t CTimeVal::toMicroseconds() const {
    return static_cast<uint32_t>(m_seconds) * kMicroPerSecond + static_cast<uint32_t>(m_microseconds);
}

void CTimeVal::setMicroseconds(uint32_t count) {
    m_seconds = static_cast<int32_t>(count / kMicroPerSecond);
    m_microseconds = static_cast<int32_t>(count % kMicroPerSecond);
}

CTimeVal CTimeVal::operator+(const CTimeVal& other) const {
    uint32_t sum = static_cast<uint32_t>(m_microseconds) + static_cast<uint32_t>(other.m_microseconds);
    uint32_t seconds =
        static_cast<uint32_t>(m_seconds) + static_cast<uint32_t>(other.m_seconds) + sum / kMicroPerSecond;
    return CTimeVal(static_cast<int32_t>(seconds), static_cast<int32_t>(sum % kMicroPerSecond));
}

int32_t CTimeVal::operator-(const CTimeVal& other) const {
    uint32_t ds = static_cast<uint32_t>(m_seconds) - static_cast<uint32_t>(other.m_seconds);
    int64_t du = int64_t{m_microseconds} - int64_t{other.m_microseconds};
    // Borrow one second when the microseconds go negative: 5 s 200000 us minus 3 s 700000 us
    // starts as 2 and -500000, becomes 1 and 500000, and returns 1500000.
    if (du < 0) {
        ds -= 1;
        du += kMicroPerSecond;
    }
    return static_cast<int32_t>(ds * kMicroPerSecond + static_cast<uint32_t>(du));
}

CTimeVal& CTimeVal::operator-=(const CTimeVal& other) {
    setMicroseconds(static_cast<uint32_t>(*this - other));
    return *this;
}

CTimeVal CTimeVal::elapsed() const {
    CTimeVal now;
    gettimeofday(now);
    return CTimeVal(static_cast<uint32_t>(now - *this));
}

std::string CTimeVal::toString() const {
    return duration_text(toMicroseconds());
}

void gettimeofday(CTimeVal& value) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    value = CTimeVal(static_cast<int32_t>(static_cast<uint32_t>(now.tv_sec)), static_cast<int32_t>(now.tv_nsec / 1000));
}

} // namespace hlx
