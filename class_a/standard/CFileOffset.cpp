#include "standard/CFileOffset.h"

#include <cctype>

namespace hlx {

void CFileOffset::set(const char* text) {
    m_value = 0;
    if (text == nullptr)
        return;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Numbers beyond the range stop at its ends.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        unsigned digit = unsigned(*text - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    m_value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}

bool CFileOffset::fromString(const std::string& text) {
    set(text.c_str());
    return true;
}

std::string CFileOffset::string() const {
    return std::to_string(m_value);
}

CFileOffset& CFileOffset::operator+=(int64_t n) {
    m_value = static_cast<int64_t>(static_cast<uint64_t>(m_value) + static_cast<uint64_t>(n));
    return *this;
}

CFileOffset& CFileOffset::operator-=(int64_t n) {
    m_value = static_cast<int64_t>(static_cast<uint64_t>(m_value) - static_cast<uint64_t>(n));
    return *this;
}

} // namespace hlx
