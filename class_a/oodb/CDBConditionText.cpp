#include "oodb/CDBConditionText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

std::string CDBConditionText::code(const std::string& text) {
    std::string code = text;
    for (size_t at = 0; at < code.size(); ++at) {
        const char open = code[at];
        const char close = open == '[' ? ']' : open;
        if (open != '\'' && open != '"' && open != '`' && open != '[')
            continue;
        size_t end = at + 1;
        for (; end < code.size(); ++end) {
            if (code[end] != close)
                continue;
            if (close != ']' && end + 1 < code.size() && code[end + 1] == close) {
                ++end;
                continue;
            }
            break;
        }
        const size_t last = std::min(end, code.size() - 1);
        std::fill(code.begin() + static_cast<std::ptrdiff_t>(at), code.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                  ' ');
        at = last;
    }
    return code;
}

bool CDBConditionText::balanced(const std::string& text) {
    int64_t depth = 0;
    for (const char c : code(text)) {
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth < 0)
            return false;
    }
    return depth == 0;
}
