#pragma once

#include <string>

namespace hlx {

// The text with each line feed written as the two characters "\n", and nothing else changed: what a
// console reply shows of a text that must stay on one line, so that no message or value can end a
// reply record early and pass the rest off as further pairs or as the next reply.
std::string escapeLineFeeds(const std::string& text);

} // namespace hlx
