// libFuzzer target of a stored query's where-template builder: for any argument list, template and
// values, the build stays within its texts (AddressSanitizer), places every parameter it found, and
// every value is one literal of the built text: built again with a distinct mark for each value, the
// text reads as the same tokens but for the literals, each mark stands whole in one literal, and
// where the value stood that literal holds the value.
//
// Input: lines. The first is the argument list ("name:type,..." as a query's text gives it; an
// unknown type counts as a text), the second the template, each further one the value of the next
// argument (missing ones empty).

#include "prst_generic/CWhereTemplate.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

using parameters_t = std::vector<CWhereTemplate::CParameter>;

// SQL's tokens, as far as a value could change them: literals (texts, numbers), blobs, quoted names,
// comments, names, parameter marks and the rest one character or operator at a time.
struct CToken {
    enum kind_t { text, number, blob, name, comment, word, mark, other };
    kind_t kind;
    size_t start;
    size_t length;
};

bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The end of a quoted part that starts at the position: past its closing quote (a doubled one stays
// inside), or the end of the text.
size_t quotedEnd(const std::string& sql, size_t at, char close) {
    for (size_t i = at + 1; i < sql.size(); ++i) {
        if (sql[i] != close)
            continue;
        if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return sql.size();
}

std::vector<CToken> tokens(const std::string& sql) {
    std::vector<CToken> out;
    for (size_t at = 0; at < sql.size();) {
        const char c = sql[at];
        const char next = at + 1 < sql.size() ? sql[at + 1] : '\0';
        size_t end = at + 1;
        CToken::kind_t kind = CToken::other;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++at;
            continue;
        }
        if (c == '\'') {
            kind = CToken::text;
            end = quotedEnd(sql, at, '\'');
        } else if ((c == 'x' || c == 'X') && next == '\'') {
            kind = CToken::blob;
            end = quotedEnd(sql, at + 1, '\'');
        } else if (c == '"' || c == '`' || c == '[') {
            kind = CToken::name;
            end = quotedEnd(sql, at, c == '[' ? ']' : c);
        } else if (c == '-' && next == '-') {
            kind = CToken::comment;
            end = sql.find('\n', at);
            end = end == std::string::npos ? sql.size() : end;
        } else if (c == '/' && next == '*') {
            kind = CToken::comment;
            end = sql.find("*/", at + 2);
            end = end == std::string::npos ? sql.size() : end + 2;
        } else if (isDigit(c) || (c == '.' && isDigit(next))) {
            kind = CToken::number;
            while (end < sql.size() && (isNameChar(sql[end]) || sql[end] == '.' ||
                                        ((sql[end] == '+' || sql[end] == '-') &&
                                         (sql[end - 1] == 'e' || sql[end - 1] == 'E'))))
                ++end;
        } else if (isNameStart(c)) {
            kind = CToken::word;
            while (end < sql.size() && isNameChar(sql[end]))
                ++end;
        } else if (c == '?' || c == ':' || c == '@' || c == '#' || c == '$') {
            kind = CToken::mark;
            while (end < sql.size() && isNameChar(sql[end]))
                ++end;
        }
        out.push_back(CToken{kind, at, end - at});
        at = end;
    }
    return out;
}

// The text of a literal token with its quotes undone (an open one runs to the end).
std::string literalText(const std::string& sql, const CToken& token) {
    std::string text;
    for (size_t i = token.start + 1; i < token.start + token.length; ++i) {
        if (sql[i] == '\'') {
            if (i + 1 < token.start + token.length && sql[i + 1] == '\'')
                text += sql[i++];
            continue;
        }
        text += sql[i];
    }
    return text;
}

std::string trimmedNumber(const std::string& value) {
    const size_t at = value.find_first_not_of(" \t");
    return at == std::string::npos ? std::string() : value.substr(at);
}

// A value's text as a literal holds it: a text as given, a number as printed.
std::string printed(const CWhereTemplate::CParameter& parameter) {
    if (parameter.kind == CWhereTemplate::CKind::text)
        return parameter.value;
    const std::string number = trimmedNumber(parameter.value);
    if (parameter.kind == CWhereTemplate::CKind::integer)
        return std::to_string(std::strtoll(number.c_str(), nullptr, 10));
    return hlx::format_text("%.17g", std::strtod(number.c_str(), nullptr));
}

// A mark no template line holds by chance, of the value's kind and sign.
std::string markOf(size_t index, const CWhereTemplate::CParameter& parameter) {
    if (parameter.kind == CWhereTemplate::CKind::text)
        return "\x7fmark" + std::to_string(index) + "\x7f";
    const bool negative = printed(parameter)[0] == '-';
    return (negative ? "-" : "") + std::to_string(900000000 + index);
}

bool built(const std::string& text, const parameters_t& parameters, std::string& where) {
    CWhereTemplate chosen(text);
    bool all = true;
    for (const CWhereTemplate::CParameter& parameter : parameters)
        all = chosen.take(parameter) && all;
    chosen.skeleton();
    if (!all)
        return false;
    CWhereTemplate::CFault fault;
    try {
        where = chosen.build(fault);
    } catch (hlx::CException&) {
        // A "\x" without its two digits.
        return false;
    }
    // The build meets every parameter that the scan found.
    check(fault.kind != CWhereTemplate::CFault::unplaced);
    return fault.kind == CWhereTemplate::CFault::none;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    hlx::split(std::string(reinterpret_cast<const char*>(data), size), lines, '\n');
    if (lines.size() < 2)
        return 0;
    parameters_t parameters;
    std::string rest = lines[0];
    while (!rest.empty()) {
        std::string name;
        std::string type;
        hlx::next_token(rest, ':', name);
        hlx::next_token(rest, ',', type);
        hlx::ltrimSet(name, " \t");
        hlx::rtrimSet(name, " \t");
        hlx::ltrimSet(type, " \t");
        hlx::rtrimSet(type, " \t");
        bool twice = false;
        for (const CWhereTemplate::CParameter& parameter : parameters)
            twice = twice || parameter.name == name;
        if (twice)
            continue;
        CWhereTemplate::CKind kind = CWhereTemplate::CKind::text;
        try {
            kind = CWhereTemplate::kindOf(type);
        } catch (hlx::CException&) {
        }
        const size_t line = 2 + parameters.size();
        parameters.emplace_back(name, kind, line < lines.size() ? lines[line] : std::string());
    }
    const std::string& text = lines[1];
    std::string where;
    if (!built(text, parameters, where))
        return 0;

    parameters_t marked = parameters;
    for (size_t n = 0; n < marked.size(); ++n)
        marked[n].value = markOf(n, parameters[n]);
    std::string neutral;
    check(built(text, marked, neutral));

    const std::vector<CToken> got = tokens(where);
    const std::vector<CToken> shape = tokens(neutral);
    check(got.size() == shape.size());
    for (size_t t = 0; t < got.size(); ++t) {
        check(got[t].kind == shape[t].kind);
        const bool literal =
            got[t].kind == CToken::text || got[t].kind == CToken::number || got[t].kind == CToken::blob;
        check(literal || where.compare(got[t].start, got[t].length, neutral, shape[t].start, shape[t].length) == 0);
    }
    for (size_t n = 0; n < marked.size(); ++n) {
        std::string mark = marked[n].value;
        if (mark[0] == '-')
            mark.erase(0, 1);
        const size_t at = neutral.find(mark);
        // A template that holds the mark itself says nothing of where the value went.
        if (at == std::string::npos || neutral.find(mark, at + 1) != std::string::npos)
            continue;
        size_t t = 0;
        while (t < shape.size() && shape[t].start + shape[t].length <= at)
            ++t;
        check(t < shape.size() && shape[t].start <= at && at + mark.size() <= shape[t].start + shape[t].length);
        const CToken& token = shape[t];
        if (token.kind == CToken::number) {
            // A number of its own, not run on into its neighbours.
            check(token.length == mark.size());
            std::string value = printed(parameters[n]);
            if (value[0] == '-')
                value.erase(0, 1);
            check(where.compare(got[t].start, got[t].length, value) == 0);
            continue;
        }
        // In the template's own literal (x'[id]' makes it a blob).
        check(token.kind == CToken::text || token.kind == CToken::blob);
        // Where one text value is the literal's whole content, the value is what it holds.
        if (token.kind == CToken::text && marked[n].kind == CWhereTemplate::CKind::text &&
            literalText(neutral, token) == marked[n].value)
            check(literalText(where, got[t]) == parameters[n].value);
    }
    return 0;
}
