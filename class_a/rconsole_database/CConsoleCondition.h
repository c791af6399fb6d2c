#pragma once

#include <cstddef>
#include <string>

class CRecordColumns;

// The "where" argument of a console user who is no administrator. The text must follow the console's
// condition grammar:
//   condition := term {OR term}          term := factor {AND factor}
//   factor    := NOT factor | "(" condition ")" | predicate
//   predicate := operand op operand | operand [NOT] LIKE operand
//              | operand [NOT] IN "(" operand {"," operand} ")" | operand IS [NOT] NULL
//              | operand [NOT] BETWEEN operand AND operand
//   op        := = == != <> < <= > >=
//   operand   := column | string | number
// with keywords and names in any letter case; a column is [T.]name of the record type's table, or
// DI.DOMAIN_ID for a secured type; a string is single-quoted with each quote inside doubled and no NUL;
// a number is an integer or decimal number with an optional minus sign right before its digits. What
// is passed on is printed again from the parse, so that the only user parts of it are literals that
// are quoted here.
class CConsoleCondition {
public:
    static constexpr size_t kMaxPredicates = 64;
    // Levels of parentheses around conditions; the parentheses of an IN list are not counted.
    static constexpr size_t kMaxDepth = 16;

    // The condition printed from its parse: columns as T.NAME (DI.DOMAIN_ID), keywords in upper case,
    // strings quoted again with their quotes doubled, numbers printed from their values, one blank
    // between the items. A text of blanks only is no condition: the empty text. Anything else is
    // refused with "Cannot process query." raised at the location, and either "Unsupported 'where'
    // clause near '%1'." (the text from the refused token on, as CQueryRefusal shows it) or
    // "Unknown column '%1' for records of type %2." (the column as written, the console object name).
    static std::string compile(const std::string& where, const CRecordColumns& columns, const char* location);

    // The two conditions joined as "(" first ") AND (" second ")", or the one that is not empty;
    // nothing is trimmed or added. Two parts are joined only when the parentheses of each pair up on
    // their own: else "Failed to create SQL where clause." with "Unbalanced parentheses.".
    static std::string andConditions(const std::string& first, const std::string& second);
};
