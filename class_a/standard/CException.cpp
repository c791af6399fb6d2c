#include "standard/CException.h"

#include "platform/system_error.h"
#include "standard/CMessageStore.h"

#include <ctime>

namespace hlx {

CException::CException() : m_time(static_cast<int64_t>(std::time(nullptr))) {}

CException::CException(const CException& other)
    : m_className(other.m_className), m_line(other.m_line), m_file(other.m_file), m_message(other.m_message),
      m_reason(other.m_reason), m_module(other.m_module), m_where(other.m_where), m_errorCode(other.m_errorCode),
      m_severity(other.m_severity), m_time(other.m_time), m_object(other.m_object), m_stacked(false) {}

CException& CException::operator=(const CException& other) {
    if (this != &other) {
        m_className = other.m_className;
        m_line = other.m_line;
        m_file = other.m_file;
        m_message = other.m_message;
        m_reason = other.m_reason;
        m_module = other.m_module;
        m_where = other.m_where;
        m_errorCode = other.m_errorCode;
        m_severity = other.m_severity;
        m_time = other.m_time;
        m_object = other.m_object;
        m_stacked = false;
    }
    return *this;
}

CException::~CException() = default;

CException* CException::clone() const { return new CException(*this); }

CMessage& CException::reason() {
    if (m_reason.format().empty() && m_errorCode != 0)
        m_reason.setText(errorText(m_errorCode));
    return m_reason;
}

std::string CException::origin() const { return m_className + ", " + m_file + ", " + std::to_string(m_line); }

std::string CException::text(CMessageStore* store) const {
    CMessage message(m_message);
    if (store != nullptr)
        store->translate(message);
    CMessage reason(const_cast<CException*>(this)->reason());
    // System texts are not translated.
    if (store != nullptr && m_errorCode == 0)
        store->translate(reason);
    std::string result = message.text();
    const std::string& why = reason.text();
    if (!why.empty())
        result += " (" + why + ")";
    return result;
}

namespace {
void trimBlanks(std::string& field) {
    size_t start = field.find_first_not_of(' ');
    if (start == std::string::npos) {
        field.clear();
        return;
    }
    size_t end = field.find_last_not_of(' ');
    field = field.substr(start, end - start + 1);
}

struct CSeverityName {
    const char* name;
    int32_t bit;
};
// The order in which severityText writes them.
constexpr CSeverityName kSeverityNames[] = {
    {"error", CException::error}, {"warning", CException::warning}, {"info", CException::info},
    {"audit", CException::audit}, {"debug", CException::debug},     {"verbose", CException::verbose},
};
} // namespace

int32_t CException::severityMask(const std::string& list) {
    int32_t mask = 0;
    std::string unknown;
    if (!readSeverityMask(list, mask, unknown))
        HLX_THROW_STATIC("CException::severityMask", HLX_MSG("Cannot parse severity mask '%1'.").push(unknown),
                         HLX_MSG("Invalid value."));
    return mask;
}

bool CException::readSeverityMask(const std::string& list, int32_t& mask, std::string& unknown) {
    int32_t read = 0;
    std::string rest = list;
    while (!rest.empty()) {
        std::string field;
        size_t comma = rest.find(',');
        if (comma == std::string::npos) {
            field = rest;
            rest.clear();
        } else {
            field = rest.substr(0, comma);
            rest = rest.substr(comma + 1);
        }
        trimBlanks(field);
        if (field == "*" || field == "all") {
            read = kAllSeverities;
            continue;
        }
        bool known = false;
        for (const CSeverityName& s : kSeverityNames) {
            if (field == s.name) {
                read |= s.bit;
                known = true;
                break;
            }
        }
        if (!known) {
            unknown = field;
            return false;
        }
    }
    mask = read;
    return true;
}

std::string CException::severityText(int32_t mask) {
    std::string text;
    for (const CSeverityName& s : kSeverityNames) {
        if (mask & s.bit) {
            if (!text.empty())
                text += ',';
            text += s.name;
        }
    }
    return text;
}

std::string CException::errorText(uint32_t code) {
    if (code == 0)
        return std::string();
    const char* description = platform::errorDescription(static_cast<int32_t>(code));
    if (description == nullptr)
        return "Unknown error code " + std::to_string(static_cast<int32_t>(code));
    std::string text = description;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    while (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

bool CErrorType::isTimeout(int64_t code) { return platform::isTimeoutError(code); }

} // namespace hlx
