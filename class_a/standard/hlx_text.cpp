#include "standard/hlx_text.h"

#include "standard/CException.h"
#include "standard/CRecentAnswers.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace hlx {

uint32_t rtrim(std::string& text, char c, uint32_t most) {
    size_t end = text.size();
    uint32_t removed = 0;
    while (end > 0 && text[end - 1] == c && (most == 0 || removed < most)) {
        --end;
        ++removed;
    }
    text.erase(end);
    return removed;
}

uint32_t ltrim(std::string& text, char c, uint32_t most) {
    size_t start = 0;
    uint32_t removed = 0;
    while (start < text.size() && text[start] == c && (most == 0 || removed < most)) {
        ++start;
        ++removed;
    }
    text.erase(0, start);
    return removed;
}

bool cleanFileName(std::string& name) {
    static const std::string kEnds = "/\\.";
    ltrimSet(name, kEnds);
    if (name.empty())
        return false;
    rtrimSet(name, kEnds);
    return !name.empty() && name.find("..") == std::string::npos;
}

void rtrimSet(std::string& text, const std::string& set) {
    size_t end = text.size();
    while (end > 0 && set.find(text[end - 1]) != std::string::npos)
        --end;
    text.erase(end);
}

void ltrimSet(std::string& text, const std::string& set) {
    size_t start = 0;
    while (start < text.size() && set.find(text[start]) != std::string::npos)
        ++start;
    text.erase(0, start);
}

bool equalsNoCase(std::string a, std::string b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

char controlByte(char c, bool& known) {
    known = true;
    switch (c) {
    case '\\':
        return '\\';
    case '"':
        return '"';
    case '\'':
        return '\'';
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    default:
        known = false;
        return c;
    }
}

std::string process_control_chars(const std::string& text) {
    const char* s = text.c_str();
    std::string result;
    for (;;) {
        const char* backslash = std::strchr(s, '\\');
        if (backslash == nullptr) {
            result.append(s);
            return result;
        }
        result.append(s, backslash);
        const char c = backslash[1];
        if (c == '\0') {
            result += '\\';
            return result;
        }
        if (c == 'x') {
            if (backslash[2] == '\0' || backslash[3] == '\0')
                HLX_THROW_STATIC("::process_control_chars",
                                 HLX_MSG("Cannot process control characters in text '%1'.").push(text),
                                 HLX_MSG("Insufficient digits for a hex escape sequence."));
            const char digits[3] = {backslash[2], backslash[3], '\0'};
            result += static_cast<char>(std::strtoul(digits, nullptr, 16) & 0xFF);
            s = backslash + 4;
            continue;
        }
        bool known = false;
        result += controlByte(c, known);
        s = backslash + 2;
    }
}

std::string escape_control_chars(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char ch : text) {
        const unsigned char b = static_cast<unsigned char>(ch);
        switch (b) {
        case 7:
            result += "\\a";
            break;
        case 8:
            result += "\\b";
            break;
        case 9:
            result += "\\t";
            break;
        case 10:
            result += "\\n";
            break;
        case 11:
            result += "\\v";
            break;
        case 12:
            result += "\\f";
            break;
        case 13:
            result += "\\r";
            break;
        case '"':
            result += "\\\"";
            break;
        default:
            if (b < 32 || b >= 128) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", b);
                result += hex;
            } else {
                result += ch;
            }
        }
    }
    return result;
}

bool next_token(std::string& text, char delimiter, std::string& field, char quote) {
    if (text.empty())
        return false;
    bool inQuote = false;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        if (quote != 0 && text[i] == quote)
            inQuote = !inQuote;
        if (text[i] == delimiter && !inQuote)
            break;
    }
    field = text.substr(0, i);
    text.erase(0, i < text.size() ? i + 1 : i);
    return true;
}

bool last_token(std::string& text, char delimiter, std::string& field, char quote) {
    if (text.empty())
        return false;
    bool inQuote = false;
    for (size_t i = text.size() - 1; i >= 1; --i) {
        if (quote != 0 && text[i] == quote)
            inQuote = !inQuote;
        if (text[i] == delimiter && !inQuote) {
            field = text.substr(i + 1);
            text.erase(i);
            return true;
        }
    }
    if (text[0] == delimiter && !inQuote)
        field = text.substr(1);
    else
        field = text;
    text.clear();
    return true;
}

bool next_token_escaped(std::string& text, const char* delimiter, std::string& field, char escape) {
    if (text.empty())
        return false;
    const size_t length = std::strlen(delimiter);
    // An empty delimiter would cut nothing off and leave a caller's loop spinning.
    size_t p = length == 0 ? std::string::npos : text.find(delimiter, 0, length);
    while (p != std::string::npos && escape != 0 && p > 0 && text[p - 1] == escape)
        p = text.find(delimiter, p + 1, length);
    if (p == std::string::npos) {
        field = text;
        text.clear();
        return true;
    }
    field = text.substr(0, p);
    text.erase(0, p + length);
    return true;
}

void split(std::string text, std::vector<std::string>& fields, char delimiter, char quote) {
    std::string field;
    while (next_token(text, delimiter, field, quote))
        fields.push_back(field);
}

std::string quote(const std::string& text) {
    std::string inner = text;
    ltrim(inner, '"');
    rtrim(inner, '"');
    return '"' + inner + '"';
}

std::string unquote(const std::string& text) {
    std::string result = text;
    rtrimSet(result, " \n\t");
    ltrimSet(result, " \n\t");
    ltrim(result, '"');
    rtrim(result, '"');
    return result;
}

std::string replace_char(const std::string& text, char c, const std::string& replacement) {
    std::string result;
    result.reserve(text.size());
    for (char ch : text) {
        if (ch == c)
            result += replacement;
        else
            result += ch;
    }
    return result;
}

std::u16string to_wide(const std::string& text) {
    std::u16string result(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
    return result;
}

std::string format_text(const char* directive, ...) {
    char buffer[512];
    va_list values;
    va_start(values, directive);
    const int n = std::vsnprintf(buffer, sizeof buffer, directive, values);
    va_end(values);
    return n < 0 ? std::string() : std::string(buffer);
}

std::string duration_text(uint32_t microseconds) {
    const uint32_t minutes = microseconds / 60000000u;
    const uint32_t inMinute = microseconds % 60000000u;
    const uint32_t seconds = inMinute / 1000000u;
    const uint32_t inSecond = inMinute % 1000000u;
    char text[80];
    std::snprintf(text, sizeof text, "%u minutes, %u seconds, %u ms, %u us", minutes, seconds, inSecond / 1000u,
                  inSecond % 1000u);
    return text;
}

namespace {
// Matches one pattern item (anything but '*') against the text character d and moves p past the
// item. How far an item reaches depends on the pattern only, never on d.
bool matchItem(const char*& p, char d) {
    const char c = *p++;
    if (c == '?')
        return true;
    if (c == '\\') {
        if (*p == '\0')
            return false;
        return *p++ == d;
    }
    if (c != '[')
        return c == d;

    bool negated = false;
    if (*p == '^') {
        negated = true;
        ++p;
    }
    const signed char sd = static_cast<signed char>(d);
    bool hit = false;
    bool havePrev = false;
    signed char prev = 0;
    while (*p != '\0' && *p != ']') {
        if (*p == '-') {
            ++p;
            if (*p == '\0')
                break;
            const signed char end = static_cast<signed char>(*p++);
            if (havePrev && prev <= sd && sd <= end)
                hit = true;
            prev = end;
            havePrev = true;
        } else {
            const signed char item = static_cast<signed char>(*p++);
            if (item == sd)
                hit = true;
            prev = item;
            havePrev = true;
        }
    }
    if (*p == ']')
        ++p;
    return hit != negated;
}
} // namespace

bool wildcard_match(const std::string& pattern, const std::string& text) {
    // Every item other than '*' takes exactly one character, so retrying only from the latest '*'
    // finds a match whenever any placement of the stars gives one.
    const char* p = pattern.c_str();
    const char* t = text.c_str();
    const char* starPattern = nullptr;
    const char* starText = nullptr;
    for (;;) {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            if (*p == '\0')
                return true;
            if (*t == '\0')
                return false;
            starPattern = p;
            starText = t;
            continue;
        }
        if (*p == '\0') {
            if (*t == '\0')
                return true;
        } else if (*t != '\0') {
            const char* next = p;
            if (matchItem(next, *t)) {
                p = next;
                ++t;
                continue;
            }
        }
        if (starPattern == nullptr)
            return false;
        ++starText;
        if (*starText == '\0')
            return false;
        p = starPattern;
        t = starText;
    }
}

const std::string& interned_text(std::string_view text) {
    // Most calls pass the same few names again, often from the same place: each thread remembers its
    // last answers by where the text lay, and a text that still matches needs no lock. A place that
    // now holds another text (a temporary's) fails the comparison and is looked up again.
    struct CRemembered {
        const char* at = nullptr;
        const std::string* kept = nullptr;
    };
    static thread_local CRecentAnswers<CRemembered> remembered;
    const uint64_t where = reinterpret_cast<uintptr_t>(text.data());
    if (const CRemembered* known = remembered.find(where, [&](const CRemembered& answer) {
            return answer.at == text.data() && answer.kept != nullptr && *answer.kept == text;
        }))
        return *known->kept;
    // Never freed, so that the references stay valid while threads end and the process exits.
    static auto* texts = new std::set<std::string, std::less<>>;
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    auto found = texts->find(text);
    if (found == texts->end())
        found = texts->emplace(text).first;
    remembered.keep(where, {text.data(), &*found});
    return *found;
}

} // namespace hlx
