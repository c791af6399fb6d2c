#include "security/id_value.h"

#include <cctype>

namespace hlx {

int32_t readLenientId(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > UINT32_MAX) {
            overflow = true;
            value = UINT32_MAX;
        }
    }
    uint32_t bits = overflow ? UINT32_MAX : static_cast<uint32_t>(value);
    if (negative && !overflow)
        bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

} // namespace hlx
