#pragma once

#include "oodb_persistence/CIPrstConverter.h"
#include "oodb_persistence/CPrstException.h"
#include "standard/CObject.h"

#include <map>
#include <string>
#include <type_traits>

// One direction's converters of a table, by column name (compared byte-wise). The set does not own
// its converters: the proxy that registers them does. The conversions are templates over the value
// type, so their failures carry the module word of the code that uses them.
class CPrstAttrFunctor {
public:
    CPrstAttrFunctor();
    CPrstAttrFunctor(const CPrstAttrFunctor& other) = default;
    CPrstAttrFunctor& operator=(const CPrstAttrFunctor& other) = default;
    virtual ~CPrstAttrFunctor();

    // Replaces the column's earlier converter.
    void set(const std::string& column, CIPrstConverter* converter);
    // Takes the column's entry out; null when there is none.
    CIPrstConverter* remove(const std::string& column);

    // Writes the value into the column's stored form, usually its text (STORED deduced). A column
    // without a converter, or whose converter does not write this value type, throws
    // CPrstException<14>. Any text-convertible value also goes through a converter of hlx::CObject.
    template <class T, class STORED>
    bool convertTo(const std::string& column, const T& value, STORED& stored) const {
        static_assert(!std::is_array_v<T>, "pass a text as std::string");
        using converter_t = CPrstToConverter<T, STORED>;
        CIPrstConverter* converter = _lookup(column, "CPrstAttrFunctor::convertTo");
        if (auto* typed = dynamic_cast<converter_t*>(converter))
            return typed->convert(value, stored);
        if constexpr (std::is_base_of_v<hlx::CObject, T> && !std::is_same_v<T, hlx::CObject>)
            if (auto* object = dynamic_cast<CPrstToConverter<hlx::CObject, STORED>*>(converter))
                return object->convert(value, stored);
        _mismatch(column, "CPrstAttrFunctor::convertTo");
    }

    // Reads the column's stored form into the value; fails as convertTo does.
    template <class T, class STORED>
    bool convertFrom(const std::string& column, const STORED& stored, T& value) const {
        static_assert(!std::is_array_v<STORED>, "pass a text as std::string");
        using converter_t = CPrstFromConverter<STORED, T>;
        CIPrstConverter* converter = _lookup(column, "CPrstAttrFunctor::convertFrom");
        if (auto* typed = dynamic_cast<converter_t*>(converter))
            return typed->convert(stored, value);
        if constexpr (std::is_base_of_v<hlx::CObject, T> && !std::is_same_v<T, hlx::CObject>)
            if (auto* object = dynamic_cast<CPrstFromConverter<STORED, hlx::CObject>*>(converter))
                return object->convert(stored, value);
        _mismatch(column, "CPrstAttrFunctor::convertFrom");
    }

    // The converter through which convertFrom reads the column into a T, for a reader of many values
    // of one column; null when convertFrom would throw.
    template <class T, class STORED>
    CPrstFromConverter<STORED, T>* fromConverter(const std::string& column) const {
        const auto it = m_converters.find(column);
        return it == m_converters.end() ? nullptr : dynamic_cast<CPrstFromConverter<STORED, T>*>(it->second);
    }

private:
    CIPrstConverter* _lookup(const std::string& column, const char* where) const {
        const auto it = m_converters.find(column);
        if (it == m_converters.end())
            hlx::raise<CPrstException<14>>(HLX_SITE(where),
                                           HLX_MSG("Cannot find converter for attribute '%1'.").push(column),
                                           HLX_MSG("No such attribute."));
        return it->second;
    }

    // A converter of another value type would read or write memory of the wrong shape.
    [[noreturn]] void _mismatch(const std::string& column, const char* where) const {
        hlx::raise<CPrstException<14>>(HLX_SITE(where),
                                       HLX_MSG("Cannot find converter for attribute '%1'.").push(column),
                                       HLX_MSG("Incompatible types."));
    }

    std::map<std::string, CIPrstConverter*> m_converters;
};
