#pragma once

#include "oodb/CDBTypeStringMap.h"

#include <string>

// Brings names and the keys of name maps into one letter case for the SQL back end. Only A to Z
// and a to z change, whatever the locale; every other byte is kept. Stateless: make one where
// it is needed.
class CDBCaseConverter {
public:
    using char_function_t = char (*)(char);

    // The function applied to every character up to the first NUL, which ends the result.
    std::string transform(const std::string& text, char_function_t function) const;
    std::string toUpper(const std::string& text) const;
    std::string toLower(const std::string& text) const;

    // Copies with converted keys and the values unchanged; of keys that convert alike, the later
    // one's value stays.
    CDBTypeStringMap upperKeys(const hlx::CStringMap& source) const;
    CDBTypeStringMap lowerKeys(const hlx::CStringMap& source) const;
    void lowerKeysInPlace(hlx::CStringMap& map) const;

private:
    static char _upper(char c);
    static char _lower(char c);
};
