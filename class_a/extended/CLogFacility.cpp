#include "extended/CLogFacility.h"

#include "standard/hlx_text.h"

namespace {

struct CFacilityName {
    const char* name;
    int32_t value;
};

// The order in which names are matched.
constexpr CFacilityName kNames[] = {
    {"daemon", 3},  {"kern", 0},    {"user", 1},    {"mail", 2},    {"auth", 4},    {"syslog", 5},  {"local0", 16},
    {"local1", 17}, {"local2", 18}, {"local3", 19}, {"local4", 20}, {"local5", 21}, {"local6", 22}, {"local7", 23},
};

} // namespace

CLogFacility::~CLogFacility() = default;

bool CLogFacility::fromString(const std::string& text) {
    std::string trimmed = text;
    hlx::ltrimSet(trimmed, " \t");
    hlx::rtrimSet(trimmed, " \t");
    for (const CFacilityName& entry : kNames) {
        if (hlx::equalsNoCase(trimmed, entry.name)) {
            m_value = entry.value;
            return true;
        }
    }
    if (trimmed.empty() || trimmed.size() > 2)
        return false;
    int32_t number = 0;
    for (const char c : trimmed) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    if (number > kHighest)
        return false;
    m_value = number;
    return true;
}

std::string CLogFacility::string() const {
    for (const CFacilityName& entry : kNames)
        if (entry.value == m_value)
            return entry.name;
    return hlx::format_text("%i", m_value);
}
