#include "prst_generic/CWhereTemplate.h"

#include "oodb/CDBFieldType.h"
#include "oodb/CDBFormalFieldType.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Where a point of a where text lies for SQLite: in plain SQL, inside a single-quoted literal, inside
// a quoted name ("...", `...` or [...]) or inside a comment.
enum class CSQLPlace { plain, literal, name, comment };

// The place of each offset (ascending) of the text.
std::vector<CSQLPlace> placesOf(const std::string& sql, const std::vector<size_t>& offsets) {
    std::vector<CSQLPlace> places;
    CSQLPlace place = CSQLPlace::plain;
    char close = 0; // the end of the name or comment being read: '"', '`', ']', '\n' or '*' for "*/"
    size_t next = 0;
    for (size_t i = 0; next < offsets.size(); ++i) {
        while (next < offsets.size() && offsets[next] == i) {
            places.push_back(place);
            ++next;
        }
        if (i >= sql.size())
            break;
        const char c = sql[i];
        const char after = i + 1 < sql.size() ? sql[i + 1] : '\0';
        switch (place) {
        case CSQLPlace::plain:
            if (c == '\'') {
                place = CSQLPlace::literal;
            } else if (c == '"' || c == '`') {
                place = CSQLPlace::name;
                close = c;
            } else if (c == '[') {
                place = CSQLPlace::name;
                close = ']';
            } else if (c == '-' && after == '-') {
                place = CSQLPlace::comment;
                close = '\n';
                ++i;
            } else if (c == '/' && after == '*') {
                place = CSQLPlace::comment;
                close = '*';
                ++i;
            }
            break;
        case CSQLPlace::literal:
            if (c == '\'') {
                if (after == '\'')
                    ++i;
                else
                    place = CSQLPlace::plain;
            }
            break;
        case CSQLPlace::name:
            if (c == close) {
                // A doubled quote stays inside a quoted name; "]" has no escape.
                if (close != ']' && after == close)
                    ++i;
                else
                    place = CSQLPlace::plain;
            }
            break;
        case CSQLPlace::comment:
            if (close == '\n' && c == '\n') {
                place = CSQLPlace::plain;
            } else if (close == '*' && c == '*' && after == '/') {
                place = CSQLPlace::plain;
                ++i;
            }
            break;
        }
    }
    return places;
}

// The length of the escape at the position: 4 for "\x" and two digits, 2 for any other, 1 for a
// backslash that ends the text; 0 where no escape starts.
size_t escapeLength(const std::string& text, size_t at) {
    if (text[at] != '\\')
        return 0;
    if (at + 1 >= text.size())
        return 1;
    return text[at + 1] == 'x' ? std::min<size_t>(4, text.size() - at) : 2;
}

// Skips the blanks and tabs in front; a line end or NUL was refused before.
size_t numberStart(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    return at;
}

// The value as one decimal integer; false for anything else.
bool printInteger(const std::string& text, std::string& printed) {
    const size_t at = numberStart(text);
    if (at == text.size())
        return false;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (!(c >= '0' && c <= '9') && !(i == at && (c == '+' || c == '-')))
            return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str() + at, &end, 10);
    if (errno == ERANGE || end != text.c_str() + text.size())
        return false;
    printed = std::to_string(value);
    return true;
}

// The value as one finite double, printed so that it reads back the same; false for anything else.
bool printReal(const std::string& text, std::string& printed) {
    const size_t at = numberStart(text);
    if (at == text.size() || text.find(',') != std::string::npos)
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str() + at, &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return false;
    printed = hlx::format_text("%.17g", value);
    return true;
}

std::string doubledQuotes(const std::string& text) {
    std::string result;
    result.reserve(text.size() + 2);
    for (const char c : text) {
        result += c;
        if (c == '\'')
            result += '\'';
    }
    return result;
}

// A character of plain SQL that a literal or a number beside it would run on into: a quote (two
// literals read as one), a point, a letter, digit or other character of a name (x'41' is a blob,
// 1.5 or 15 one number) or of a parameter mark (?5, :5, $5).
bool runsOn(char c) {
    static const std::string marks = "'._$?:@#";
    const auto byte = static_cast<unsigned char>(c);
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || byte >= 0x80 ||
           marks.find(c) != std::string::npos;
}

// The first or last character of a value as written: a quote or a digit runs on into a neighbour
// of runsOn; the parentheses of a negative number do not.
bool valueEdge(char c) {
    return c == '\'' || (c >= '0' && c <= '9');
}

} // namespace

CWhereTemplate::CWhereTemplate(std::string text) : m_text(std::move(text)), m_stops(m_text.size() + 1, false) {
    for (size_t i = 0; i < m_text.size(); i += std::max<size_t>(1, escapeLength(m_text, i)))
        m_stops[i] = true;
    m_stops[m_text.size()] = true;
}

CWhereTemplate::CKind CWhereTemplate::kindOf(const std::string& type) {
    switch (CDBFormalFieldType(type).value()) {
    case CDBFieldType::TYPE_SHORT:
    case CDBFieldType::TYPE_LONG:
    case CDBFieldType::TYPE_NUMERIC:
    case CDBFieldType::TYPE_ULONG:
    case CDBFieldType::TYPE_USHORT:
    case CDBFieldType::TYPE_DOMAIN_ID:
    case CDBFieldType::TYPE_DOMAIN_GROUP_ID:
    case CDBFieldType::TYPE_ACCESS_ID:
    case CDBFieldType::TYPE_ACCESS_RIGHTS:
    case CDBFieldType::TYPE_BOOL:
    case CDBFieldType::TYPE_TIME_STAMP:
    case CDBFieldType::TYPE_TIME:
    case CDBFieldType::TYPE_DATE:
        return CKind::integer;
    case CDBFieldType::TYPE_DOUBLE:
    case CDBFieldType::TYPE_FLOAT:
        return CKind::real;
    default:
        return CKind::text;
    }
}

bool CWhereTemplate::_isStop(size_t at) const {
    return at < m_stops.size() && m_stops[at];
}

bool CWhereTemplate::take(const CParameter& parameter) {
    const std::string written = "[" + parameter.name + "]";
    for (size_t start = 0; start + written.size() <= m_text.size(); ++start) {
        // A bracket at a stop is no escape's; the end at a stop takes no escape in half.
        if (m_text[start] != '[' || !_isStop(start) || !_isStop(start + written.size()) ||
            !hlx::equalsNoCase(m_text.substr(start, written.size()), written))
            continue;
        const bool overlaps = std::any_of(m_taken.begin(), m_taken.end(), [&](const CSpan& span) {
            return start < span.start + span.length && span.start < start + written.size();
        });
        if (overlaps)
            continue;
        const auto at =
            std::find_if(m_taken.begin(), m_taken.end(), [&](const CSpan& span) { return span.start > start; });
        m_taken.insert(at, CSpan{start, written.size(), parameter});
        return true;
    }
    return false;
}

std::string CWhereTemplate::_sql(bool strict, std::vector<size_t>& offsets) const {
    std::string sql;
    auto span = m_taken.begin();
    // From a stop the escapes step on as the scan did: the end of a parameter is one.
    for (size_t i = 0; i < m_text.size();) {
        if (span != m_taken.end() && span->start == i) {
            offsets.push_back(sql.size());
            i += span->length;
            ++span;
            continue;
        }
        const size_t escape = escapeLength(m_text, i);
        if (escape == 0) {
            sql += m_text[i++];
        } else if (escape == 1) {
            sql += '\\';
            ++i;
        } else if (m_text[i + 1] == 'x') {
            if (escape < 4) {
                if (strict)
                    hlx::process_control_chars(m_text.substr(i));
                sql += m_text.substr(i);
                break;
            }
            const char digits[3] = {m_text[i + 2], m_text[i + 3], '\0'};
            sql += static_cast<char>(std::strtoul(digits, nullptr, 16) & 0xFF);
            i += 4;
        } else {
            bool known = false;
            sql += hlx::controlByte(m_text[i + 1], known);
            i += 2;
        }
    }
    return sql;
}

std::string CWhereTemplate::skeleton() const {
    std::vector<size_t> offsets;
    std::string sql = _sql(false, offsets);
    for (auto offset = offsets.rbegin(); offset != offsets.rend(); ++offset)
        sql.insert(*offset, 1, ' ');
    return sql;
}

std::string CWhereTemplate::build(CFault& fault) const {
    fault = CFault();
    std::vector<size_t> offsets;
    const std::string sql = _sql(true, offsets);
    if (offsets.size() != m_taken.size()) {
        fault = CFault{CFault::unplaced, m_taken[offsets.size()].parameter.name};
        return std::string();
    }
    // An ordinary character at each parameter lets the places be read as the values will stand.
    std::string probe;
    std::vector<size_t> probeOffsets;
    size_t from = 0;
    for (const size_t offset : offsets) {
        probe += sql.substr(from, offset - from);
        probeOffsets.push_back(probe.size());
        probe += 'x';
        from = offset;
    }
    probe += sql.substr(from);
    const std::vector<CSQLPlace> places = placesOf(probe, probeOffsets);

    std::string where;
    from = 0;
    for (size_t n = 0; n < m_taken.size(); ++n) {
        const CParameter& parameter = m_taken[n].parameter;
        if (places[n] == CSQLPlace::name || places[n] == CSQLPlace::comment) {
            fault = CFault{CFault::hidden, parameter.name};
            return std::string();
        }
        const std::string& value = parameter.value;
        if (value.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) {
            fault = CFault{CFault::value, parameter.name};
            return std::string();
        }
        const bool inLiteral = places[n] == CSQLPlace::literal;
        std::string text;
        if (parameter.kind == CKind::text) {
            text = inLiteral ? doubledQuotes(value) : "'" + doubledQuotes(value) + "'";
        } else {
            if (!(parameter.kind == CKind::integer ? printInteger(value, text) : printReal(value, text))) {
                fault = CFault{CFault::value, parameter.name};
                return std::string();
            }
            if (!inLiteral && text[0] == '-')
                text = "(" + text + ")";
        }
        where += sql.substr(from, offsets[n] - from);
        from = offsets[n];
        if (inLiteral) {
            where += text;
            continue;
        }
        if (!where.empty() && runsOn(where.back()) && valueEdge(text.front()))
            where += ' ';
        where += text;
        // A parameter right after this one keeps its distance itself.
        const bool parameterNext = n + 1 < m_taken.size() && offsets[n + 1] == from;
        if (!parameterNext && from < sql.size() && runsOn(sql[from]) && valueEdge(text.back()))
            where += ' ';
    }
    return where + sql.substr(from);
}
