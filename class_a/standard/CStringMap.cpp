#include "standard/CStringMap.h"

#include "standard/CNumberConversion.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hlx {

namespace {
// A number's decimal text, as printf's %d and %u write it.
template <class T>
std::string decimal(T value) {
    char digits[24];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}
} // namespace

bool less_string::_foldedLess(const std::string& a, const std::string& b) {
    // Folded bytes compare as signed values, so bytes from 128 on sort before ASCII. The whole
    // length is compared, embedded NULs included, which keeps the order strict.
    // The fold is ASCII's, as toupper's in the C locale, without a call per byte.
    const auto fold = [](char c) { return static_cast<signed char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c); };
    const size_t n = std::min(a.size(), b.size());
    const char* x = a.data();
    const char* y = b.data();
    for (size_t i = 0; i < n; ++i) {
        if (x[i] == y[i])
            continue;
        const signed char fx = fold(x[i]);
        const signed char fy = fold(y[i]);
        if (fx != fy)
            return fx < fy;
    }
    return a.size() < b.size();
}

CStringMap::CStringMap() : map_t(less_string(true)) {}

CStringMap::CStringMap(bool ignoreCase) : map_t(less_string(!ignoreCase)) {}

CStringMap::CStringMap(const char* text, const char* separator, char escape, bool ignoreCase)
    : map_t(less_string(!ignoreCase)), m_separator(separator), m_escape(escape) {
    _parse(text);
}

CStringMap::CStringMap(const std::string& text, const char* separator, char escape, bool ignoreCase)
    : map_t(less_string(!ignoreCase)), m_separator(separator), m_escape(escape) {
    _parse(text);
}

CStringMap::~CStringMap() = default;

CStringMap& CStringMap::operator=(const char* text) {
    return *this = std::string(text);
}

CStringMap& CStringMap::operator=(const std::string& text) {
    clear();
    _parse(text);
    return *this;
}

CStringMap& CStringMap::operator=(const CStringMap& other) {
    if (this == &other)
        return *this;
    m_separator = other.m_separator;
    m_escape = other.m_escape;
    // With the same case rule the tree is copied as it stands, without comparing a key.
    if (key_comp().caseSensitive() == other.key_comp().caseSensitive()) {
        map_t::operator=(other);
        return *this;
    }
    clear();
    for (const value_type& pair : other)
        insert(pair);
    return *this;
}

CStringMap CStringMap::operator+(const CStringMap& other) const {
    CStringMap result(*this);
    for (const value_type& pair : other)
        result.insert(pair);
    result.m_separator = other.m_separator;
    result.m_escape = other.m_escape;
    return result;
}

namespace {
void trimField(std::string& field) {
    rtrim(field, ' ');
    rtrim(field, '\t');
    ltrim(field, ' ');
    ltrim(field, '\t');
}
} // namespace

bool CStringMap::_parse(const std::string& source) {
    try {
        // The lines are cut out where they stand, rather than off the front of a copy each time.
        const size_t length = std::strlen(m_separator.c_str());
        std::string line;
        for (size_t start = 0; start < source.size();) {
            size_t end = length == 0 ? std::string::npos : source.find(m_separator.c_str(), start, length);
            while (end != std::string::npos && m_escape != 0 && end > start && source[end - 1] == m_escape)
                end = source.find(m_separator.c_str(), end + 1, length);
            if (end == std::string::npos) {
                line.assign(source, start, std::string::npos);
                start = source.size();
            } else {
                line.assign(source, start, end - start);
                start = end + length;
            }
            if (m_escape != 0)
                ltrim(line, m_escape);
            ltrim(line, ' ');
            if (m_escape != 0)
                rtrim(line, m_escape);
            rtrim(line, ' ');
            if (line.empty())
                continue;
            const size_t equals = line.find('=');
            if (equals == std::string::npos) {
                add(line, std::string());
                continue;
            }
            std::string key = line.substr(0, equals);
            std::string value = line.substr(equals + 1);
            trimField(key);
            trimField(value);
            add(key, value);
        }
        return true;
    } catch (...) {
        // A failed parse only reports false; the pairs added so far stay.
        return false;
    }
}

bool CStringMap::isCanonicalText(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // A key or value that trimming leaves as it is.
    const auto trimmed = [&](size_t first, size_t end) {
        return first == end || (!blank(text[first]) && !blank(text[end - 1]));
    };
    size_t previousKey = 0;
    size_t previousLength = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos || end == start)
            return false;
        const size_t equals = text.find('=', start);
        if (equals == std::string::npos || equals > end || !trimmed(start, equals) || !trimmed(equals + 1, end))
            return false;
        // Pairs print in the order of their keys, byte by byte.
        if (start > 0 && text.compare(previousKey, previousLength, text, start, equals - start) > 0)
            return false;
        previousKey = start;
        previousLength = equals - start;
        start = end + 1;
    }
    return true;
}

bool CStringMap::fromString(const std::string& text) {
    return _parse(text);
}

void CStringMap::addText(const std::string& text) {
    _parse(text);
}

std::string CStringMap::string() const {
    return quotedString(std::string());
}

std::string CStringMap::quotedString(const std::string& quote) const {
    std::string text;
    for (const value_type& pair : *this) {
        text += quote;
        text += pair.first;
        text += '=';
        text += pair.second;
        text += quote;
        text += m_separator;
    }
    return text;
}

void CStringMap::dump(std::string& out) const {
    out = quotedString(std::string());
}

std::string CStringMap::substitute(const std::string& templ) const {
    std::string result = process_control_chars(templ);
    for (const value_type& pair : *this) {
        const std::string placeholder = "%" + pair.first + "%";
        size_t at = 0;
        while ((at = result.find(placeholder, at)) != std::string::npos) {
            result.replace(at, placeholder.size(), pair.second);
            at += pair.second.size();
        }
    }
    return result;
}

CStringMap::const_iterator CStringMap::_first(const std::string& key) const {
    if (m_readListener)
        m_readListener->keyRead(key);
    const_iterator it = lower_bound(key);
    if (it != end() && !key_comp()(key, it->first))
        return it;
    return end();
}

const std::string* CStringMap::_nonEmpty(const std::string& key) const {
    const_iterator it = _first(key);
    if (it == end() || it->second.empty())
        return nullptr;
    return &it->second;
}

std::string& CStringMap::operator[](const std::string& key) {
    iterator it = lower_bound(key);
    if (it != end() && !key_comp()(key, it->first))
        return it->second;
    return emplace_hint(it, key, std::string())->second;
}

void CStringMap::set(const std::string& key, const std::string& value) {
    (*this)[key] = value;
}
void CStringMap::set(const std::string& key, const char* value) {
    (*this)[key] = value;
}
void CStringMap::set(const std::string& key, bool value) {
    (*this)[key] = value ? "true" : "false";
}
void CStringMap::set(const std::string& key, int32_t value) {
    (*this)[key] = decimal(value);
}
void CStringMap::set(const std::string& key, int16_t value) {
    (*this)[key] = decimal(value);
}
void CStringMap::set(const std::string& key, uint32_t value) {
    (*this)[key] = decimal(value);
}
void CStringMap::set(const std::string& key, uint16_t value) {
    (*this)[key] = decimal(value);
}
void CStringMap::set(const std::string& key, char value) {
    set(key, int32_t(static_cast<signed char>(value)));
}
void CStringMap::set(const std::string& key, uint8_t value) {
    set(key, uint32_t(value));
}
void CStringMap::set(const std::string& key, float value) {
    (*this)[key] = format_text("%g", double(value));
}
void CStringMap::set(const std::string& key, double value) {
    (*this)[key] = format_text("%.17g", value);
}
void CStringMap::set(const std::string& key, int64_t value) {
    (*this)[key] = decimal(value);
}
void CStringMap::set(const std::string& key, uint64_t value) {
    (*this)[key] = decimal(value);
}

void CStringMap::setMicroseconds(const std::string& key, uint32_t n) {
    (*this)[key] = format_text("%" PRIu32 "us", n);
}
void CStringMap::setMilliseconds(const std::string& key, uint32_t n) {
    (*this)[key] = format_text("%" PRIu32 "ms", n);
}
void CStringMap::setSeconds(const std::string& key, uint32_t n) {
    (*this)[key] = format_text("%" PRIu32 "s", n);
}

void CStringMap::add(const std::string& key, const std::string& value) {
    insert(value_type(key, value));
}

void CStringMap::merge(const CStringMap& other) {
    for (const value_type& pair : other)
        (*this)[pair.first] = pair.second;
}

void CStringMap::append(const CStringMap& other) {
    for (const value_type& pair : other)
        add(pair.first, pair.second);
}

bool CStringMap::exists(const std::string& key) const {
    return _first(key) != end();
}

const std::string& CStringMap::_notFound(const std::string& key) const {
    static const std::string empty;
    return empty;
}

const std::string& CStringMap::get(const std::string& key) const {
    const_iterator it = _first(key);
    return it == end() ? _notFound(key) : it->second;
}

const std::string& CStringMap::get(const std::string& key, const std::string& defaultValue) const {
    const std::string* value = _nonEmpty(key);
    return value == nullptr ? defaultValue : *value;
}

std::string CStringMap::get(const char* key, const char* defaultValue) const {
    const std::string* value = _nonEmpty(key);
    return value == nullptr ? std::string(defaultValue) : *value;
}

int16_t CStringMap::getShort(const std::string& key) const {
    return CNumberConversion::toShort(get(key));
}

int16_t CStringMap::getShort(const std::string& key, int16_t defaultValue) const {
    const std::string* value = _nonEmpty(key);
    return value == nullptr ? defaultValue : CNumberConversion::toShort(*value);
}

int32_t CStringMap::getLong(const std::string& key) const {
    return CNumberConversion::toLong(get(key));
}

int32_t CStringMap::getLong(const std::string& key, int32_t defaultValue) const {
    const std::string* value = _nonEmpty(key);
    return value == nullptr ? defaultValue : CNumberConversion::toLong(*value);
}

uint32_t CStringMap::getULong(const std::string& key) const {
    return CNumberConversion::toULong(get(key));
}

uint32_t CStringMap::getULong(const std::string& key, uint32_t defaultValue) const {
    const std::string* value = _nonEmpty(key);
    return value == nullptr ? defaultValue : CNumberConversion::toULong(*value);
}

uint32_t CStringMap::getUInt(const std::string& key) const {
    return getULong(key);
}

uint32_t CStringMap::getUInt(const std::string& key, uint32_t defaultValue) const {
    return getULong(key, defaultValue);
}

uint16_t CStringMap::getUShort(const std::string& key, uint16_t defaultValue) const {
    // Out of range is refused rather than cut to 16 bits: "65537" must not become port 1.
    const std::string* value = _nonEmpty(key);
    return value == nullptr ? defaultValue : CNumberConversion::toUShort(*value);
}

int8_t CStringMap::getInt8(const std::string& key) const {
    return static_cast<int8_t>(getLong(key));
}

uint8_t CStringMap::getUChar(const std::string& key) const {
    return static_cast<uint8_t>(getULong(key));
}

uint8_t CStringMap::getUChar(const std::string& key, uint8_t defaultValue) const {
    return static_cast<uint8_t>(getULong(key, defaultValue));
}

int16_t CStringMap::getInt16(const std::string& key) const {
    return static_cast<int16_t>(getLong(key));
}

uint16_t CStringMap::getUShort(const std::string& key) const {
    return static_cast<uint16_t>(getULong(key));
}

int32_t CStringMap::getInt32(const std::string& key) const {
    return getLong(key);
}

int64_t CStringMap::getInt64(const std::string& key) const {
    return CNumberConversion::toInt64(get(key));
}

int64_t CStringMap::getInt64(const std::string& key, int64_t defaultValue) const {
    const std::string* value = _nonEmpty(key);
    return value == nullptr ? defaultValue : CNumberConversion::toInt64(*value);
}

uint64_t CStringMap::getUInt64(const std::string& key) const {
    return CNumberConversion::toUInt64(get(key));
}

uint64_t CStringMap::getUInt64(const std::string& key, uint64_t defaultValue) const {
    const std::string* value = _nonEmpty(key);
    return value == nullptr ? defaultValue : CNumberConversion::toUInt64(*value);
}

float CStringMap::getFloat(const std::string& key, float defaultValue) const {
    const std::string* value = _nonEmpty(key);
    return value == nullptr ? defaultValue : static_cast<float>(std::atof(value->c_str()));
}

double CStringMap::getDouble(const std::string& key, double defaultValue) const {
    const std::string* value = _nonEmpty(key);
    double result = defaultValue;
    if (value != nullptr)
        std::sscanf(value->c_str(), "%lf", &result);
    return result;
}

namespace {
bool isTrue(const std::string& text) {
    return text == "true" || text == "TRUE" || text == "True";
}
} // namespace

bool CStringMap::getBool(const std::string& key) const {
    return isTrue(get(key));
}

bool CStringMap::getBool(const std::string& key, bool defaultValue) const {
    const_iterator it = _first(key);
    return it == end() ? defaultValue : isTrue(it->second);
}

uint32_t CStringMap::getMicroseconds(const std::string& key, uint32_t defaultValue) const {
    const_iterator it = _first(key);
    uint32_t microseconds = 0;
    if (it == end() || !readMicroseconds(it->second, microseconds))
        return defaultValue;
    return microseconds;
}

uint64_t CStringMap::microsecondsPerUnit(const std::string& unit) {
    if (unit.empty() || unit == "s")
        return 1000000;
    if (unit == "ms")
        return 1000;
    if (unit == "us")
        return 1;
    return 0;
}

bool CStringMap::readMicroseconds(const std::string& text, uint32_t& microseconds) {
    // The digits wherever they stand make the number, everything else the unit: "1s500" is 1500 s.
    uint64_t n = 0;
    bool tooLarge = false;
    std::string unit;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            n = n * 10 + static_cast<uint64_t>(c - '0');
            if (n > UINT32_MAX) {
                tooLarge = true;
                n = UINT32_MAX;
            }
        } else {
            unit += c;
        }
    }
    const uint64_t factor = microsecondsPerUnit(unit);
    if (factor == 0)
        return false;
    if (tooLarge || n * factor > UINT32_MAX)
        return false;
    microseconds = static_cast<uint32_t>(n * factor);
    return true;
}

} // namespace hlx
