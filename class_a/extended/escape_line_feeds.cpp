/*
 * Returns text without a line feed unchanged; otherwise builds a copy in which "a\nb" grows from
 * three characters to four.
 */
#include "extended/escape_line_feeds.h"

namespace hlx {

std::string escapeLineFeeds(const std::string& text) {
    if (text.find('\n') == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

} // namespace hlx
