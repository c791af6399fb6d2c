#pragma once

#include <cstdint>
#include <string>

// A syslog facility code (RFC 3164): 0 to 23, with names for kern to syslog and local0 to local7.
class CLogFacility {
public:
    static constexpr int32_t kDaemon = 3;
    static constexpr int32_t kHighest = 23;

    CLogFacility() = default;
    explicit CLogFacility(int32_t value) : m_value(value) {}
    // A text that is no facility leaves daemon.
    explicit CLogFacility(const std::string& text) { fromString(text); }
    CLogFacility(const CLogFacility& other) = default;
    CLogFacility& operator=(const CLogFacility& other) = default;
    virtual ~CLogFacility();

    // A name in any letter case or a number from 0 to 23, blanks around it allowed. Any other text is
    // refused: false, and the value stays as it was.
    virtual bool fromString(const std::string& text);
    // The name of the value, or the value in decimal when it has none.
    virtual std::string string() const;

    int32_t value() const { return m_value; }

private:
    int32_t m_value = kDaemon;
};
