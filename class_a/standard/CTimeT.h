#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

namespace hlx {

class CStringMap;

// A signed 64-bit count of seconds: a point in time (seconds since 1970-01-01 00:00:00 UTC) or a
// duration, with -1 as the infinite duration. Arithmetic wraps in two's complement. Points in time
// from 1970 to the end of the year 3000 have a date text such as "Thu Jan 01 00:00:00 1970".
class CTimeT {
public:
    // The last second that has a date text: 3000-12-31 23:59:59 UTC.
    static constexpr int64_t kLastValid = 32535215999;

    CTimeT() = default;
    CTimeT(const CTimeT& other) = default;
    CTimeT(int64_t value) : m_value(value) {}
    virtual ~CTimeT() = default;

    CTimeT& operator=(const CTimeT& other) = default;
    CTimeT& operator=(int64_t value) {
        m_value = value;
        return *this;
    }

    int64_t value() const { return m_value; }

    static CTimeT now();
    void setNow();
    static constexpr int64_t infinite() { return -1; }

    CTimeT operator-() const { return CTimeT(_wrap(0 - uint64_t(m_value))); }
    CTimeT operator+(const CTimeT& other) const { return *this + other.m_value; }
    CTimeT operator+(int64_t n) const { return CTimeT(_wrap(uint64_t(m_value) + uint64_t(n))); }
    CTimeT operator-(const CTimeT& other) const { return *this - other.m_value; }
    CTimeT operator-(int64_t n) const { return CTimeT(_wrap(uint64_t(m_value) - uint64_t(n))); }
    CTimeT operator*(const CTimeT& other) const { return *this * other.m_value; }
    CTimeT operator*(int64_t n) const { return CTimeT(_wrap(uint64_t(m_value) * uint64_t(n))); }
    CTimeT operator/(const CTimeT& other) const { return *this / other.m_value; }
    // Truncates toward zero; a zero divisor gives 0, and the one overflowing quotient wraps.
    CTimeT operator/(int64_t n) const;

    CTimeT& operator+=(const CTimeT& other) { return *this = *this + other; }
    CTimeT& operator+=(int64_t n) { return *this = *this + n; }
    CTimeT& operator-=(const CTimeT& other) { return *this = *this - other; }
    CTimeT& operator-=(int64_t n) { return *this = *this - n; }

    bool operator==(const CTimeT& other) const { return m_value == other.m_value; }
    bool operator==(int64_t n) const { return m_value == n; }
    bool operator!=(const CTimeT& other) const { return m_value != other.m_value; }
    bool operator!=(int64_t n) const { return m_value != n; }
    bool operator<(const CTimeT& other) const { return m_value < other.m_value; }
    bool operator<(int64_t n) const { return m_value < n; }
    bool operator<=(const CTimeT& other) const { return m_value <= other.m_value; }
    bool operator<=(int64_t n) const { return m_value <= n; }
    bool operator>(const CTimeT& other) const { return m_value > other.m_value; }
    bool operator>(int64_t n) const { return m_value > n; }
    bool operator>=(const CTimeT& other) const { return m_value >= other.m_value; }
    bool operator>=(int64_t n) const { return m_value >= n; }

    CTimeT& operator++() { return *this += 1; }
    CTimeT& operator--() { return *this -= 1; }
    CTimeT operator++(int) {
        CTimeT before(*this);
        ++*this;
        return before;
    }
    CTimeT operator--(int) {
        CTimeT before(*this);
        --*this;
        return before;
    }

    // The date text in UTC or local time; a value outside 1970 to 3000 throws "Invalid time.".
    std::string dateUTC() const;
    std::string dateLocal() const;
    std::string date(bool local) const { return local ? dateLocal() : dateUTC(); }

    // strftime of the value; at most 255 characters.
    std::string formattedTimeUTC(const char* format) const;
    std::string formattedTimeLocal(const char* format) const;

    // Hours, minutes and seconds as "%d:%d:%d", or "infinite".
    std::string duration() const;

    // The five fields of the date text under dayKey(), monthKey(), dateKey(), timeKey(), yearKey().
    void dateFieldsUTC(CStringMap& fields) const;
    void dateFieldsLocal(CStringMap& fields) const;
    static std::string dayKey() { return "day"; }
    static std::string monthKey() { return "month"; }
    static std::string dateKey() { return "date"; }
    static std::string timeKey() { return "time"; }
    static std::string yearKey() { return "year"; }

    // Read a date text such as "Sat Jan 01 00:00:00 2000" or "Jan 1 2000" as UTC or as local time; a
    // failed parse leaves 0.
    bool set(std::string text);
    bool setLocal(std::string text);
    bool parse(bool local, std::string text) { return local ? setLocal(std::move(text)) : set(std::move(text)); }

    // Reads "[[[[[years:]months:]days:]hours:]minutes:]seconds" or "infinite".
    bool setDuration(std::string text);

private:
    static int64_t _wrap(uint64_t value) { return static_cast<int64_t>(value); }
    static std::string _formattedTime(const char* format, const struct tm* calendar);
    bool _parse(std::string text, bool local);
    static void _dateFields(const std::string& text, CStringMap& fields);

    int64_t m_value = 0;
};

} // namespace hlx
