#pragma once

#include <cstdint>
#include <map>
#include <string>

class CMasterController;

// Checks a value given as text against a formal field type ("long", "time_stamp", "ip", ...) and gives
// the text a statement needs for it. Most types check the text and return it unchanged; times become
// decimal seconds since 1970, booleans "1" or "0", rights their decimal mask, addresses their normal
// text form. Nothing is quoted: a template that puts the text into SQL quotes it itself.
class CPrstFormat {
public:
    // The controller's exception stack receives the failures that execute translates.
    explicit CPrstFormat(CMasterController* masterController);
    CPrstFormat(const CPrstFormat&) = delete;
    CPrstFormat& operator=(const CPrstFormat&) = delete;
    virtual ~CPrstFormat();

    // Formats the value for the type into out and returns out. Except for "any", "string", "object",
    // "hex_store", "access_rights" and "expression", a value is a list: each piece between commas is
    // formatted on its own. A type name that is no formal type throws that type's parse failure; one
    // without a formatter, and a value the formatter refuses, throw CPrstException<15>. The failures of
    // the number checks and of the hex-store, rights and address readers pass unchanged.
    std::string& execute(std::string& out, const std::string& value, const std::string& typeName);
    // Throws CPrstException<15> unless the type has a formatter.
    void validateType(const std::string& typeName);
    // The names of the types that have a formatter, in type-number order, joined by ", ".
    std::string availableTypes() const;

private:
    using formatter_t = std::string (CPrstFormat::*)(const std::string&);

    std::string _anyFunc(const std::string& text);
    std::string _timeFunc(const std::string& text);
    std::string _shortFunc(const std::string& text);
    std::string _longFunc(const std::string& text);
    std::string _doubleFunc(const std::string& text);
    std::string _floatFunc(const std::string& text);
    std::string _numericFunc(const std::string& text);
    std::string _boolFunc(const std::string& text);
    std::string _ulongFunc(const std::string& text);
    std::string _ushortFunc(const std::string& text);
    std::string _hexStoreFunc(const std::string& text);
    std::string _accessRightsFunc(const std::string& text);
    std::string _ipFunc(const std::string& text);

    std::string _format(formatter_t formatter, int32_t type, const std::string& value);

    CMasterController* m_masterController;
    std::map<int32_t, formatter_t> m_formatters;
};
