/*
 * Turns a console user's where text into SQL by parsing it and printing the parse, so that no
 * stretch of the input is copied through unread. compile hands the text to a parser that holds one
 * token at a time: _advance reads the next one into m_token, and the methods for conditions,
 * terms, factors, predicates and operands test it, append their SQL to one shared string and
 * advance. Column names are resolved through the CRecordColumns passed in. A token that no rule
 * accepts ends the parse with a refusal raised through CQueryRefusal. andConditions stands apart
 * and joins two finished conditions.
 */
#include "rconsole_database/CConsoleCondition.h"

#include "oodb/CDBCaseConverter.h"
#include "oodb/CDBConditionText.h"
#include "rconsole_database/CQueryRefusal.h"
#include "rconsole_database/CRecordColumns.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <set>
#include <system_error>
#include <vector>

namespace {

// SQLite's keywords and its two truth values: a bare word that is one of them is SQL of its own, not a
// column that the table lacks.
const char* const kSQLWords =
    "ABORT ACTION ADD AFTER ALL ALTER ALWAYS ANALYZE AND AS ASC ATTACH AUTOINCREMENT BEFORE BEGIN BETWEEN BY CASCADE "
    "CASE CAST CHECK COLLATE COLUMN COMMIT CONFLICT CONSTRAINT CREATE CROSS CURRENT CURRENT_DATE CURRENT_TIME "
    "CURRENT_TIMESTAMP DATABASE DEFAULT DEFERRABLE DEFERRED DELETE DESC DETACH DISTINCT DO DROP EACH ELSE END ESCAPE "
    "EXCEPT EXCLUDE EXCLUSIVE EXISTS EXPLAIN FAIL FALSE FILTER FIRST FOLLOWING FOR FOREIGN FROM FULL GENERATED GLOB "
    "GROUP GROUPS HAVING IF IGNORE IMMEDIATE IN INDEX INDEXED INITIALLY INNER INSERT INSTEAD INTERSECT INTO IS "
    "ISNULL JOIN KEY LAST LEFT LIKE LIMIT MATCH MATERIALIZED NATURAL NO NOT NOTHING NOTNULL NULL NULLS OF OFFSET ON "
    "OR ORDER OTHERS OUTER OVER PARTITION PLAN PRAGMA PRECEDING PRIMARY QUERY RAISE RANGE RECURSIVE REFERENCES "
    "REGEXP REINDEX RELEASE RENAME REPLACE RESTRICT RETURNING RIGHT ROLLBACK ROW ROWS SAVEPOINT SELECT SET TABLE "
    "TEMP TEMPORARY THEN TIES TO TRANSACTION TRIGGER TRUE UNBOUNDED UNION UNIQUE UPDATE USING VACUUM VALUES VIEW "
    "VIRTUAL WHEN WHERE WINDOW WITH WITHOUT";

// Expects the word in upper case already, since the lookup is exact. The set is built from the
// list on the first call and kept for later ones.
bool isSQLWord(const std::string& upper) {
    static const std::set<std::string> words = [] {
        std::vector<std::string> list;
        hlx::split(kSQLWords, list, ' ');
        return std::set<std::string>(list.begin(), list.end());
    }();
    return words.count(upper) != 0;
}

bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A NUL is not a blank, so a text that holds one outside a string is refused rather than skipped
// over.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One item of the text. A name keeps its spelling ("T.name" as qualifier and name); a string its
// value with the quotes undone; a number its printed value; an operator its characters.
struct CConditionToken {
    // Both "end" and "bad" leave the text empty, but compile accepts "end" as the finish of the
    // text, while no rule accepts "bad".
    enum kind_t { end, name, string, number, op, open, close, comma, bad };

    kind_t kind = end;
    // Where the token starts in the where text; a refusal quotes the text from here on.
    size_t offset = 0;
    std::string qualifier;
    std::string text;
};

// The parse of one where text, printing as it goes. A refusal throws; nothing is returned in part.
class CConditionParser {
public:
    // Reads the first token at once, because each parsing method expects its first token to be in
    // m_token already. An unreadable first token therefore throws from the constructor.
    CConditionParser(const std::string& where, const CRecordColumns& columns, const char* location)
        : m_where(where), m_columns(columns), m_location(location) {
        _advance();
    }

    // Works once per parser: a second call would start at the end of the text and be refused.
    std::string compile() {
        std::string out;
        _condition(out);
        // _condition stops at the first token it cannot use, so leftovers must be caught here: in
        // "A = 1 B = 2" it returns at B, and without this test the rest would be dropped silently.
        if (m_token.kind != CConditionToken::end)
            _unsupported();
        return out;
    }

private:
    [[noreturn]] void _unsupported() const { _unsupportedAt(m_token.offset); }

    // The offset may equal the length of the text, as it does for the end token; substr then
    // yields an empty string instead of throwing.
    [[noreturn]] void _unsupportedAt(size_t offset) const {
        CQueryRefusal::raise(m_location,
                             HLX_MSG("Unsupported 'where' clause near '%1'.")
                                 .push(CQueryRefusal::shown(m_where.substr(offset, CQueryRefusal::kShownLength))));
    }

    [[noreturn]] void _unknownColumn(const std::string& written) const {
        CQueryRefusal::raise(
            m_location,
            HLX_MSG("Unknown column '%1' for records of type %2.").push(written).push(m_columns.objectName()));
    }

    // The keyword must be passed in upper case. A qualified name is never a keyword, so "T.NOT" is
    // read as a column where "NOT" alone is the operator.
    bool _isKeyword(const char* keyword) const {
        return m_token.kind == CConditionToken::name && m_token.qualifier.empty() &&
               CDBCaseConverter().toUpper(m_token.text) == keyword;
    }

    void _expectKeyword(const char* keyword) {
        if (!_isKeyword(keyword))
            _unsupported();
        _advance();
    }

    // OR is handled here and AND one level down, so AND binds tighter. "A = 1 OR B = 2 AND C = 3"
    // needs no added parentheses in the output, because SQL ranks the two the same way.
    void _condition(std::string& out) {
        _term(out);
        while (_isKeyword("OR")) {
            _advance();
            out += " OR ";
            _term(out);
        }
    }

    void _term(std::string& out) {
        _factor(out);
        while (_isKeyword("AND")) {
            _advance();
            out += " AND ";
            _factor(out);
        }
    }

    // A run of NOT is read in a loop, so that it costs no stack, and printed as the one NOT or none
    // that it amounts to: NOT NOT x is x for the 0, 1 or NULL of a predicate or a condition, and a
    // long run would overflow the parser of the database.
    void _factor(std::string& out) {
        bool negated = false;
        while (_isKeyword("NOT")) {
            _advance();
            negated = !negated;
        }
        if (negated)
            out += "NOT ";
        if (m_token.kind != CConditionToken::open) {
            _predicate(out);
            return;
        }
        // Tested before the count goes up, so 16 nested levels pass and the 17th opening
        // parenthesis is refused. This bounds the recursion from _condition through _term and
        // _factor back to _condition.
        if (m_depth == CConsoleCondition::kMaxDepth)
            _unsupported();
        ++m_depth;
        _advance();
        out += "(";
        _condition(out);
        if (m_token.kind != CConditionToken::close)
            _unsupported();
        _advance();
        out += ")";
        // Levels are given back on closing, so the limit applies to nesting and not to the number
        // of groups side by side.
        --m_depth;
    }

    // One comparison or test. Its first operand is printed before the kind of predicate is known;
    // the token after it then decides the branch.
    void _predicate(std::string& out) {
        // Counted over the whole text and never lowered: 64 predicates pass, the 65th is refused.
        if (m_predicates == CConsoleCondition::kMaxPredicates)
            _unsupported();
        ++m_predicates;
        _operand(out);
        if (m_token.kind == CConditionToken::op) {
            out += " " + m_token.text + " ";
            _advance();
            _operand(out);
            // Just one operator is taken. In "A = B = C" the second "=" is left over and refused
            // by the caller.
            return;
        }
        if (_isKeyword("IS")) {
            _advance();
            out += " IS ";
            if (_isKeyword("NOT")) {
                _advance();
                out += "NOT ";
            }
            // IS takes nothing but NULL or NOT NULL, so "A IS 1" is refused at the 1.
            _expectKeyword("NULL");
            out += "NULL";
            return;
        }
        if (_isKeyword("NOT")) {
            _advance();
            out += " NOT";
            if (!_isKeyword("LIKE") && !_isKeyword("IN") && !_isKeyword("BETWEEN"))
                _unsupported();
        }
        if (_isKeyword("LIKE")) {
            _advance();
            out += " LIKE ";
            _operand(out);
        } else if (_isKeyword("IN")) {
            _advance();
            out += " IN (";
            if (m_token.kind != CConditionToken::open)
                _unsupported();
            _advance();
            // The first operand is read outside the loop, so an empty list "IN ()" is refused at
            // its closing parenthesis.
            _operand(out);
            while (m_token.kind == CConditionToken::comma) {
                _advance();
                out += ", ";
                _operand(out);
            }
            if (m_token.kind != CConditionToken::close)
                _unsupported();
            _advance();
            out += ")";
        } else if (_isKeyword("BETWEEN")) {
            _advance();
            out += " BETWEEN ";
            _operand(out);
            // This AND belongs to BETWEEN and must be consumed here, before _term sees it. In "A
            // BETWEEN 1 AND 5 AND B = 2" the first AND separates the bounds and the second joins
            // the two predicates.
            _expectKeyword("AND");
            out += " AND ";
            _operand(out);
        } else {
            _unsupported();
        }
    }

    // Prints exactly one token and moves past it. The column lookup has to come before the final
    // _advance, since _column reads m_token and looks at what follows it.
    void _operand(std::string& out) {
        switch (m_token.kind) {
        case CConditionToken::string:
            out += "'";
            // The token holds the value with its quotes undone, so they are doubled again: 'it''s'
            // is held as it's and printed as 'it''s'. Left single, a quote would end the literal
            // early.
            for (char c : m_token.text)
                out += c == '\'' ? std::string("''") : std::string(1, c);
            out += "'";
            break;
        case CConditionToken::number:
            out += m_token.text;
            break;
        case CConditionToken::name:
            out += _column();
            break;
        default:
            _unsupported();
        }
        _advance();
    }

    // The column that the name token stands for, as it is printed.
    std::string _column() const {
        const CDBCaseConverter upper;
        const std::string name = upper.toUpper(m_token.text);
        const std::string qualifier = upper.toUpper(m_token.qualifier);
        const std::string written = m_token.qualifier.empty() ? m_token.text : m_token.qualifier + "." + m_token.text;
        // A bare name and one qualified with T resolve alike, and what is printed is the name that
        // the columns object returned, not the user's spelling.
        if (qualifier.empty() || qualifier == "T") {
            const std::string column = m_columns.column(name);
            if (!column.empty())
                return "T." + column;
            // A function, or a word of SQL such as SELECT, is no column that the table lacks.
            if (qualifier.empty() && (isSQLWord(name) || _nextIsOpen()))
                _unsupported();
            _unknownColumn(written);
        }
        // DI.DOMAIN_ID is the one column outside the record's own table, and it is known only when
        // the columns are secured. A qualifier other than T and DI is refused as unsupported.
        if (qualifier == "DI") {
            if (m_columns.secured() && name == "DOMAIN_ID")
                return "DI.DOMAIN_ID";
            _unknownColumn(written);
        }
        _unsupported();
    }

    // Looks past the current name without consuming anything; m_next already stands behind it. For
    // "LENGTH (NAME)" it skips the blank and finds the parenthesis.
    bool _nextIsOpen() const {
        size_t at = m_next;
        while (at < m_where.size() && isBlank(m_where[at]))
            ++at;
        return at < m_where.size() && m_where[at] == '(';
    }

    // Reads the token that starts at m_next (after blanks) into m_token.
    void _advance() {
        while (m_next < m_where.size() && isBlank(m_where[m_next]))
            ++m_next;
        // Starts from a fresh token, so that no qualifier or text of the previous one remains.
        m_token = CConditionToken();
        m_token.offset = m_next;
        if (m_next == m_where.size()) {
            m_token.kind = CConditionToken::end;
            return;
        }
        const char c = m_where[m_next];
        if (isNameStart(c)) {
            _readName();
        } else if (c == '\'') {
            // A minus counts only directly before a digit. "NAME-1" therefore becomes a name
            // followed by the number -1, which no rule accepts, and arithmetic is refused.
            _readString();
        } else if (isDigit(c) || (c == '-' && m_next + 1 < m_where.size() && isDigit(m_where[m_next + 1]))) {
            _readNumber();
        } else if (c == '(' || c == ')' || c == ',') {
            m_token.kind = c == '('   ? CConditionToken::open
                           : c == ')' ? CConditionToken::close
                                      : CConditionToken::comma;
            ++m_next;
        } else {
            _readOperator();
        }
    }

    size_t _nameEnd(size_t from) const {
        while (from < m_where.size() && isNameChar(m_where[from]))
            ++from;
        return from;
    }

    void _readName() {
        m_token.kind = CConditionToken::name;
        size_t end = _nameEnd(m_next);
        m_token.text = m_where.substr(m_next, end - m_next);
        // The dot is taken only when a name can start after it. Otherwise it stays unread and the
        // test further down refuses the token.
        if (end + 1 < m_where.size() && m_where[end] == '.' && isNameStart(m_where[end + 1])) {
            m_token.qualifier = m_token.text;
            const size_t start = end + 1;
            end = _nameEnd(start);
            m_token.text = m_where.substr(start, end - start);
        }
        // "T.NAME.X", "NAME.1" or "NAME." names nothing of the grammar, and x'41' or N'a' is a literal
        // of SQL's.
        if (end < m_where.size() && (m_where[end] == '.' || m_where[end] == '\'' || m_where[end] == '"'))
            _unsupportedAt(m_token.offset);
        m_next = end;
    }

    void _readString() {
        size_t at = m_next + 1;
        for (;;) {
            // The text ended before the closing quote. The refusal points at the opening quote,
            // where the token starts.
            if (at == m_where.size())
                _unsupportedAt(m_token.offset);
            const char c = m_where[at];
            if (c == '\0')
                _unsupportedAt(m_token.offset);
            if (c == '\'') {
                // Two quotes in a row stand for one quote in the value and do not end the string.
                if (at + 1 < m_where.size() && m_where[at + 1] == '\'') {
                    m_token.text += '\'';
                    at += 2;
                    continue;
                }
                break;
            }
            m_token.text += c;
            ++at;
        }
        m_token.kind = CConditionToken::string;
        m_next = at + 1;
    }

    // An integer that fits 64 bits, or a decimal number with digits on both sides of its point; what
    // follows must not continue it ("1e5", "0x1F", "1.2.3" and "12abc" are refused whole).
    void _readNumber() {
        // The first character, a digit or the minus, was checked by _advance, so the scan starts
        // at the second.
        size_t end = m_next + 1;
        while (end < m_where.size() && isDigit(m_where[end]))
            ++end;
        bool decimal = false;
        if (end + 1 < m_where.size() && m_where[end] == '.' && isDigit(m_where[end + 1])) {
            decimal = true;
            end += 2;
            while (end < m_where.size() && isDigit(m_where[end]))
                ++end;
        }
        if (end < m_where.size() && (isNameChar(m_where[end]) || m_where[end] == '.'))
            _unsupportedAt(m_token.offset);
        const char* first = m_where.data() + m_next;
        const char* last = m_where.data() + end;
        m_token.kind = CConditionToken::number;
        if (decimal) {
            double value = 0;
            const auto parsed = std::from_chars(first, last, value);
            // A value out of range sets an error code and is refused, so no altered number reaches
            // the query.
            if (parsed.ec != std::errc() || parsed.ptr != last)
                _unsupportedAt(m_token.offset);
            // Fixed notation, as the grammar writes numbers; the point keeps it a real number.
            char printed[512];
            // The buffer has to hold fixed notation, where a large double runs to over 300 digits.
            const auto result = std::to_chars(printed, printed + sizeof(printed), value, std::chars_format::fixed);
            if (result.ec != std::errc())
                _unsupportedAt(m_token.offset);
            m_token.text.assign(printed, result.ptr);
            // to_chars prints 2.0 as "2", which SQL would take for an integer; the suffix restores
            // "2.0".
            if (m_token.text.find('.') == std::string::npos)
                m_token.text += ".0";
        } else {
            int64_t value = 0;
            const auto parsed = std::from_chars(first, last, value);
            if (parsed.ec != std::errc() || parsed.ptr != last)
                _unsupportedAt(m_token.offset);
            // Printing the value drops leading zeros: "007" becomes "7".
            m_token.text = std::to_string(value);
        }
        m_next = end;
    }

    void _readOperator() {
        // The two-character operators come first. With "<" ahead of "<=", the text "<=" would be
        // read as "<" and leave a stray "=".
        static const char* const kOperators[] = {"==", "!=", "<>", "<=", ">=", "=", "<", ">"};
        for (const char* op : kOperators) {
            const size_t length = std::strlen(op);
            if (m_where.compare(m_next, length, op) == 0) {
                m_token.kind = CConditionToken::op;
                m_token.text = op;
                m_next += length;
                return;
            }
        }
        // m_next stays where it is, which does no harm because the parse is refused as soon as a
        // rule meets this token.
        m_token.kind = CConditionToken::bad;
    }

    // The parser refers to the caller's text and columns and must not outlive them; compile uses
    // it as a temporary within one statement.
    const std::string& m_where;
    const CRecordColumns& m_columns;
    const char* m_location;
    CConditionToken m_token;
    // First character not yet read, just behind m_token.
    size_t m_next = 0;
    size_t m_depth = 0;
    size_t m_predicates = 0;
};

} // namespace

std::string CConsoleCondition::compile(const std::string& where, const CRecordColumns& columns, const char* location) {
    // Needed ahead of the parser, which would refuse a text without any predicate. An empty text
    // passes this test too.
    if (std::all_of(where.begin(), where.end(), isBlank))
        return std::string();
    return CConditionParser(where, columns, location).compile();
}

std::string CConsoleCondition::andConditions(const std::string& first, const std::string& second) {
    if (second.empty())
        return first;
    if (first.empty())
        return second;
    // A part that closes more than it opens would close its own parenthesis and reach past the
    // other's, and the joined text would still pass the back end's balance check.
    if (!CDBConditionText::balanced(first) || !CDBConditionText::balanced(second))
        HLX_THROW_STATIC("CConsoleCondition::andConditions", HLX_MSG("Failed to create SQL where clause."),
                         HLX_MSG("Unbalanced parentheses."));
    // Each part gets its own parentheses because AND binds tighter than OR: "A = 1 OR B = 2"
    // joined with "C = 3" must become "(A = 1 OR B = 2) AND (C = 3)" to keep its meaning.
    return "(" + first + ") AND (" + second + ")";
}
