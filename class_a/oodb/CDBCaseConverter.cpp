#include "oodb/CDBCaseConverter.h"

namespace {
void enterConverted(const hlx::CStringMap& source, hlx::CStringMap& target, const CDBCaseConverter& converter,
                    CDBCaseConverter::char_function_t function) {
    for (const auto& [key, value] : source)
        target[converter.transform(key, function)] = value;
}
} // namespace

std::string CDBCaseConverter::transform(const std::string& text, char_function_t function) const {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == '\0')
            break;
        const char converted = function(c);
        if (converted == '\0')
            break;
        result.push_back(converted);
    }
    return result;
}

std::string CDBCaseConverter::toUpper(const std::string& text) const {
    return transform(text, _upper);
}

std::string CDBCaseConverter::toLower(const std::string& text) const {
    return transform(text, _lower);
}

CDBTypeStringMap CDBCaseConverter::upperKeys(const hlx::CStringMap& source) const {
    CDBTypeStringMap result;
    enterConverted(source, result, *this, _upper);
    return result;
}

CDBTypeStringMap CDBCaseConverter::lowerKeys(const hlx::CStringMap& source) const {
    CDBTypeStringMap result;
    enterConverted(source, result, *this, _lower);
    return result;
}

void CDBCaseConverter::lowerKeysInPlace(hlx::CStringMap& map) const {
    hlx::CStringMap lowered;
    enterConverted(map, lowered, *this, _lower);
    map = lowered;
}

char CDBCaseConverter::_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char CDBCaseConverter::_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
