#pragma once

#include "standard/CNumberConversion.h"

#include <cstdint>
#include <string>

namespace hlx {

// Sets a domain's or a group's remembered link flag for one operation and puts it back on every path.
class CLinkFlagScope {
public:
    CLinkFlagScope(bool& flag, bool value) : m_flag(flag), m_saved(flag) { m_flag = value; }
    ~CLinkFlagScope() { m_flag = m_saved; }
    CLinkFlagScope(const CLinkFlagScope&) = delete;
    CLinkFlagScope& operator=(const CLinkFlagScope&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

// A group number or a member's domain id in a text: the digits of an unsigned 32-bit decimal, leading
// blanks allowed, no sign.
inline bool readLinkedNumber(const std::string& text, int32_t& number) {
    if (text.find_first_of("+-") != std::string::npos)
        return false;
    const CNumberConversion conversion(text, 10);
    if (!conversion.isValid() || conversion.value() > 0xFFFFFFFFull)
        return false;
    number = static_cast<int32_t>(static_cast<uint32_t>(conversion.value()));
    return true;
}

} // namespace hlx
