#include "standard/CTimeT.h"

#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace hlx {

namespace {
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The calendar fields of a value, or false for a value without a date text. The reentrant forms,
// since logging and request threads convert times at the same moment.
bool toCalendar(int64_t value, bool local, struct tm& calendar) {
    if (value < 0 || value > CTimeT::kLastValid)
        return false;
    time_t t = static_cast<time_t>(value);
    return (local ? localtime_r(&t, &calendar) : gmtime_r(&t, &calendar)) != nullptr;
}

std::string dateText(const struct tm& calendar) {
    const int twoDigits[] = {calendar.tm_mday, calendar.tm_hour, calendar.tm_min, calendar.tm_sec};
    const bool plain = std::all_of(std::begin(twoDigits), std::end(twoDigits), [](int v) { return v >= 0 && v < 100; });
    char buffer[64];
    if (!plain) {
        std::snprintf(buffer, sizeof buffer, "%s %s %02d %02d:%02d:%02d %d", kWeekdays[calendar.tm_wday % 7],
                      kMonths[calendar.tm_mon % 12], calendar.tm_mday, calendar.tm_hour, calendar.tm_min,
                      calendar.tm_sec, calendar.tm_year + 1900);
        return buffer;
    }
    // The same text as the format above, written without printf: a listing prints one per record.
    std::string text;
    text.reserve(24);
    text += kWeekdays[calendar.tm_wday % 7];
    text += ' ';
    text += kMonths[calendar.tm_mon % 12];
    const char separators[] = {' ', ' ', ':', ':'};
    for (int at = 0; at < 4; ++at) {
        text += separators[at];
        text += static_cast<char>('0' + twoDigits[at] / 10);
        text += static_cast<char>('0' + twoDigits[at] % 10);
    }
    text += ' ';
    text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, calendar.tm_year + 1900).ptr);
    return text;
}

// Cuts the next field off the front: blanks before it are skipped, the next blank ends it.
bool nextField(std::string& text, std::string& field) {
    ltrim(text, ' ');
    return next_token(text, ' ', field);
}

int nameIndex(const std::string& field, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (equalsNoCase(field, names[i]))
            return i;
    return -1;
}

bool allDigits(const std::string& text, size_t from, size_t to) {
    if (from >= to || to > text.size())
        return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// One to two digits, no sign, within [low, high].
bool smallNumber(const std::string& text, int low, int high, int& number) {
    if (text.empty() || text.size() > 2 || !allDigits(text, 0, text.size()))
        return false;
    number = std::stoi(text);
    return number >= low && number <= high;
}

bool onlySpace(const std::string& text, size_t from) {
    for (size_t i = from; i < text.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// hh:mm:ss, one or two digits each.
bool timeOfDay(const std::string& field, struct tm& calendar) {
    size_t first = field.find(':');
    size_t second = field.find(':', first + 1);
    if (second == std::string::npos || field.find(':', second + 1) != std::string::npos)
        return false;
    return smallNumber(field.substr(0, first), 0, 23, calendar.tm_hour) &&
           smallNumber(field.substr(first + 1, second - first - 1), 0, 59, calendar.tm_min) &&
           smallNumber(field.substr(second + 1), 0, 59, calendar.tm_sec);
}

// Reads a duration field as strtol would (leading white space, a sign, digits up to the first other
// character, none giving 0); false when the number does not fit 32 bits.
bool durationField(const std::string& field, int64_t& number) {
    size_t i = 0;
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i])))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    int64_t magnitude = 0;
    for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
        magnitude = magnitude * 10 + (field[i] - '0');
        if (magnitude > int64_t{INT32_MAX} + 1)
            return false;
    }
    number = negative ? -magnitude : magnitude;
    return number >= INT32_MIN && number <= INT32_MAX;
}
} // namespace

CTimeT CTimeT::now() {
    return CTimeT(static_cast<int64_t>(std::time(nullptr)));
}

void CTimeT::setNow() {
    m_value = static_cast<int64_t>(std::time(nullptr));
}

CTimeT CTimeT::operator/(int64_t n) const {
    if (n == 0)
        return CTimeT(0);
    if (n == -1)
        return -*this;
    return CTimeT(m_value / n);
}

std::string CTimeT::dateUTC() const {
    struct tm calendar {};
    if (!toCalendar(m_value, false, calendar))
        HLX_THROW("CTimeT::dateUTC", HLX_MSG("Cannot display time string."), HLX_MSG("Invalid time."));
    return dateText(calendar);
}

std::string CTimeT::dateLocal() const {
    struct tm calendar {};
    if (!toCalendar(m_value, true, calendar))
        HLX_THROW("CTimeT::dateLocal", HLX_MSG("Cannot display time string."), HLX_MSG("Invalid time."));
    return dateText(calendar);
}

std::string CTimeT::formattedTimeUTC(const char* format) const {
    struct tm calendar {};
    return _formattedTime(format, toCalendar(m_value, false, calendar) ? &calendar : nullptr);
}

std::string CTimeT::formattedTimeLocal(const char* format) const {
    struct tm calendar {};
    return _formattedTime(format, toCalendar(m_value, true, calendar) ? &calendar : nullptr);
}

std::string CTimeT::_formattedTime(const char* format, const struct tm* calendar) {
    if (format == nullptr)
        HLX_THROW_STATIC("CTimeT::_formattedTime", HLX_MSG("Cannot format time string."),
                         HLX_MSG("Invalid format specifier."));
    if (calendar == nullptr)
        HLX_THROW_STATIC("CTimeT::_formattedTime", HLX_MSG("Cannot format time string."), HLX_MSG("Invalid time."));
    char buffer[256] = {};
    // A text that does not fit gives 0 and leaves the buffer undefined.
    if (std::strftime(buffer, sizeof buffer, format, calendar) == 0)
        return std::string();
    return buffer;
}

std::string CTimeT::duration() const {
    if (m_value == -1)
        return "infinite";
    int32_t s = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(m_value)));
    int32_t hours = s / 3600;
    int32_t minutes = (s - hours * 3600) / 60;
    int32_t seconds = s - (hours * 60 + minutes) * 60;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%d:%d:%d", hours, minutes, seconds);
    return buffer;
}

bool CTimeT::set(std::string text) {
    return _parse(std::move(text), false);
}

bool CTimeT::setLocal(std::string text) {
    return _parse(std::move(text), true);
}

bool CTimeT::_parse(std::string text, bool local) {
    m_value = 0;
    std::string field;
    if (!nextField(text, field))
        return false;
    if (nameIndex(field, kWeekdays, 7) >= 0 && !nextField(text, field))
        return false;
    struct tm calendar {};
    calendar.tm_mon = nameIndex(field, kMonths, 12);
    if (calendar.tm_mon < 0)
        return false;
    if (!nextField(text, field) || !smallNumber(field, 1, 31, calendar.tm_mday))
        return false;
    if (!nextField(text, field))
        return false;
    if (field.find(':') != std::string::npos) {
        if (!timeOfDay(field, calendar) || !nextField(text, field))
            return false;
    }
    // Four digits, then nothing but white space (a line end, say).
    if (!allDigits(field, 0, 4) || !onlySpace(field, 4) || !onlySpace(text, 0))
        return false;
    calendar.tm_year = std::stoi(field.substr(0, 4)) - 1900;
    time_t result;
    if (local) {
        calendar.tm_isdst = -1;
        result = mktime(&calendar);
    } else {
        result = timegm(&calendar);
    }
    if (result < 0 || result > kLastValid)
        return false;
    m_value = static_cast<int64_t>(result);
    return true;
}

bool CTimeT::setDuration(std::string text) {
    m_value = 0;
    if (text.empty())
        return false;
    if (equalsNoCase(text, "infinite") || equalsNoCase(text, "infinity") || text == "-1") {
        m_value = infinite();
        return true;
    }
    // Seconds, minutes, hours, days, months of 30 days, years of 365 days, from the right.
    static constexpr int64_t kFactors[] = {1, 60, 3600, 86400, 2592000, 31536000};
    int64_t total = 0;
    for (int64_t factor : kFactors) {
        if (text.empty())
            break;
        std::string field;
        last_token(text, ':', field);
        if (field.empty())
            continue;
        int64_t number = 0;
        if (!durationField(field, number))
            return false;
        total += number * factor;
        m_value = total;
    }
    if (total < 0) {
        m_value = 0;
        return false;
    }
    m_value = total;
    return true;
}

void CTimeT::dateFieldsUTC(CStringMap& fields) const {
    _dateFields(dateUTC(), fields);
}

void CTimeT::dateFieldsLocal(CStringMap& fields) const {
    _dateFields(dateLocal(), fields);
}

void CTimeT::_dateFields(const std::string& text, CStringMap& fields) {
    fields.clear();
    std::string rest = text;
    for (const std::string& key : {dayKey(), monthKey(), dateKey(), timeKey(), yearKey()}) {
        std::string field;
        nextField(rest, field);
        fields.set(key, field);
    }
}

void CStringMap::set(const std::string& key, const CTimeT& value) {
    set(key, value.value());
}

CTimeT CStringMap::getTime(const std::string& key, const CTimeT& defaultValue) const {
    return CTimeT(getInt64(key, defaultValue.value()));
}

} // namespace hlx
