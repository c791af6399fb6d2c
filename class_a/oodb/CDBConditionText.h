#pragma once

#include <string>

// What SQL reads as code in a condition text that a caller hands to a select, for the checks that
// the persistence layer and the database plug-in both make before a condition reaches a statement.
class CDBConditionText {
public:
    // The text with every quoted text and quoted identifier ('...', "...", `...`, [...]) blanked out,
    // quotes included, so that what SQL reads as code stands alone at its places. A doubled quote
    // inside stays inside; an open quote runs to the end.
    static std::string code(const std::string& text);
    // Whether the parentheses of the code pair up: none closes more than was opened before it, and
    // every one opened is closed.
    static bool balanced(const std::string& text);
};
