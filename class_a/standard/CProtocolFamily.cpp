#include "standard/CProtocolFamily.h"

#include "standard/CException.h"

#include <sys/socket.h>

CProtocolFamily::CProtocolFamily(int32_t value) : m_value(value) {
    _checkValidity();
}

CProtocolFamily::CProtocolFamily(uint8_t value) : m_value(value) {
    _checkValidity();
}

CProtocolFamily& CProtocolFamily::operator=(uint8_t value) {
    const CProtocolFamily checked(value);
    m_value = checked.m_value;
    return *this;
}

void CProtocolFamily::_checkValidity() const {
    if (m_value != kUnspecified && m_value != kNone && m_value != kIPv4 && m_value != kIPv6)
        HLX_THROW("CProtocolFamily::_checkValidity", HLX_MSG("Cannot set protocol family."),
                  HLX_MSG("Unknown protocol type '%1'.").push(m_value));
}

std::string CProtocolFamily::string() const {
    switch (m_value) {
    case kNone:
        return "none";
    case kIPv4:
        return "4";
    case kIPv6:
        return "6";
    default:
        return "";
    }
}

void CProtocolFamily::string(const std::string& text) {
    if (text.empty())
        m_value = kUnspecified;
    else if (text == "4")
        m_value = kIPv4;
    else if (text == "6")
        m_value = kIPv6;
    else if (text == "none")
        m_value = kNone;
    else
        HLX_THROW("CProtocolFamily::string", HLX_MSG("Cannot set protocol family '%1'.").push(text),
                  HLX_MSG("Unknown protocol family."));
}

int32_t CProtocolFamily::proto(int32_t osFamily) {
    switch (osFamily) {
    case AF_UNSPEC:
        return kUnspecified;
    case AF_INET:
        return kIPv4;
    case AF_INET6:
        return kIPv6;
    default:
        HLX_THROW_STATIC("CProtocolFamily::proto", HLX_MSG("Cannot map protocol family '%1'.").push(osFamily),
                         HLX_MSG("Unknown OS protocol family."));
    }
}

int32_t CProtocolFamily::pf_inet() const {
    switch (m_value) {
    case kUnspecified:
        return AF_UNSPEC;
    case kIPv4:
        return AF_INET;
    case kIPv6:
        return AF_INET6;
    default:
        HLX_THROW("CProtocolFamily::pf_inet", HLX_MSG("Cannot map protocol family '%1'.").push(string()),
                  HLX_MSG("Unknown protocol family."));
    }
}

int32_t CProtocolFamily::addressSize(const CProtocolFamily& family) {
    switch (family.m_value) {
    case kIPv4:
        return 4;
    case kIPv6:
        return 16;
    default:
        HLX_THROW_STATIC("CProtocolFamily::addressSize", HLX_MSG("Cannot determine address size."),
                         HLX_MSG("Invalid or unknown protocol type '%1'.").push(family.m_value));
    }
}

int32_t CProtocolFamily::addressSize(int32_t osFamily) {
    switch (osFamily) {
    case AF_INET:
        return 4;
    case AF_INET6:
        return 16;
    default:
        HLX_THROW_STATIC("CProtocolFamily::addressSize", HLX_MSG("Cannot determine address size."),
                         HLX_MSG("Unknown protocol family '%1'.").push(osFamily));
    }
}
