#pragma once

#include "standard/CVariant.h"

#include <array>
#include <string>

namespace hlx {

// The rules by which a variant changes its type in place, one for each pair of types, and the
// reading of a text as a typed value. The table is built on first use and never changes.
class CVariantConversion {
public:
    using rule_t = void (*)(CVariant& variant, const CVariantType& type, const CVariantSubType& subtype,
                            const char* separator);

    // Runs the rule for (current type, requested type); a pair without a meaning throws.
    static void convert(CVariant& variant, const CVariantType& type, const CVariantSubType& subtype,
                        const char* separator = nullptr);
    // The text as a value of the hinted type, or guessed when the hint is "unknown".
    static void assign(const CVariantType& type, std::string text, CVariant& variant);

private:
    friend class CVariant;
    using table_t = std::array<std::array<rule_t, CVariantType::kCount>, CVariantType::kCount>;

    static const table_t& _table();
    static table_t _buildTable();

    static void _forbiddenConversion(CVariant& variant, const CVariantType& type, const CVariantSubType& subtype,
                                     const char* separator);
    static void _hexstoreToTime(CVariant& variant, const CVariantType& type, const CVariantSubType& subtype,
                                const char* separator);
    static void _hexstoreToInteger(CVariant& variant, const CVariantType& type, const CVariantSubType& subtype,
                                   const char* separator);
    static void _hexstoreToUInteger(CVariant& variant, const CVariantType& type, const CVariantSubType& subtype,
                                    const char* separator);
    static void _stringToTime(CVariant& variant, const CVariantType& type, const CVariantSubType& subtype,
                              const char* separator);
    static void _stringToEndpoint(CVariant& variant, const CVariantType& type, const CVariantSubType& subtype,
                                  const char* separator);

    static void _guess(std::string text, CVariant& variant);
    static bool _tryQuotedString(std::string text, CVariant& variant);
    static bool _tryBoolean(std::string text, CVariant& variant);
    static bool _tryIPAddress(std::string text, CVariant& variant);
    static bool _tryEndpoint(std::string text, CVariant& variant);
    static bool _tryNumber(std::string text, CVariant& variant);
    static bool _tryTime(std::string text, CVariant& variant);
    static bool _tryHexstore(std::string text, CVariant& variant);
    static bool _tryFunctionName(std::string text, CVariant& variant);
};

} // namespace hlx
