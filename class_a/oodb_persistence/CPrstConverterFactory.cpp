/*
 * Chooses the converter for a column from its type token and the direction wanted. Both public
 * functions go through one switch on the CDBFieldType value, which maps the type to a kind class,
 * and a template wraps that kind in the from or the to converter. Binary types bypass the kinds
 * and get the large-object converters. Every successful call makes a new converter that the caller
 * owns.
 */
#include "oodb_persistence/CPrstConverterFactory.h"

#include "oodb/CDBFieldType.h"
#include "oodb_persistence/CPrstBlobConverters.h"
#include "oodb_persistence/CPrstTextConverters.h"

namespace {

template <class KIND>
std::unique_ptr<CIPrstConverter> newConverter(bool fromText) {
    if (fromText)
        return std::make_unique<CPrstTextFromConverter<KIND>>();
    return std::make_unique<CPrstTextToConverter<KIND>>();
}

// The flag picks the direction for binary types too, although their from converter reads a large
// object and not a text. This overload takes the token at run time, while the template above needs
// the kind at compile time.
std::unique_ptr<CIPrstConverter> newConverter(const std::string& token, bool fromText) {
    switch (CDBFieldType(token).value()) {
    case CDBFieldType::TYPE_BINARY_BLOB:
    case CDBFieldType::TYPE_BINARY:
        if (fromText)
            return std::make_unique<CPrstBlobFromConverter>();
        return std::make_unique<CPrstBlobToConverter>();
    case CDBFieldType::TYPE_STRING:
    case CDBFieldType::TYPE_VARYING:
    // A text blob is handled as a string, not by the large-object converters that serve the binary
    // blob.
    case CDBFieldType::TYPE_TEXT_BLOB:
        return newConverter<CPrstStringKind>(fromText);
    case CDBFieldType::TYPE_DOUBLE:
        return newConverter<CPrstDoubleKind>(fromText);
    case CDBFieldType::TYPE_FLOAT:
        return newConverter<CPrstFloatKind>(fromText);
    case CDBFieldType::TYPE_LONG:
    case CDBFieldType::TYPE_INT64:
        return newConverter<CPrstLongKind>(fromText);
    case CDBFieldType::TYPE_INT32:
        return newConverter<CPrstIntKind>(fromText);
    // The 32-bit unsigned type shares the unsigned long kind with the wider ones, whereas its
    // signed counterpart TYPE_INT32 has a kind of its own.
    case CDBFieldType::TYPE_UINT32:
    case CDBFieldType::TYPE_UINT64:
    case CDBFieldType::TYPE_ULONG:
        return newConverter<CPrstULongKind>(fromText);
    case CDBFieldType::TYPE_SHORT:
        return newConverter<CPrstShortKind>(fromText);
    case CDBFieldType::TYPE_USHORT:
        return newConverter<CPrstUShortKind>(fromText);
    case CDBFieldType::TYPE_BOOL:
        return newConverter<CPrstBoolKind>(fromText);
    case CDBFieldType::TYPE_DATE:
    case CDBFieldType::TYPE_TIME:
    case CDBFieldType::TYPE_TIME_STAMP:
        return newConverter<CPrstTimeKind>(fromText);
    case CDBFieldType::TYPE_IP_ADDRESS:
        return newConverter<CPrstIPAddressKind>(fromText);
    case CDBFieldType::TYPE_HEX_STORE:
        return newConverter<CPrstHexStoreKind>(fromText);
    case CDBFieldType::TYPE_BOOT_PROTO:
        return newConverter<CPrstBootProtoKind>(fromText);
    case CDBFieldType::TYPE_COBJECT:
        return newConverter<CPrstObjectKind>(fromText);
    case CDBFieldType::TYPE_EXPR:
        return newConverter<CPrstExpressionKind>(fromText);
    case CDBFieldType::TYPE_DOMAIN_ID:
        return newConverter<CPrstDomainIDKind>(fromText);
    case CDBFieldType::TYPE_DOMAIN_GROUP_ID:
        return newConverter<CPrstDomainGroupIDKind>(fromText);
    case CDBFieldType::TYPE_ACCESS_ID:
        return newConverter<CPrstAccessIDKind>(fromText);
    case CDBFieldType::TYPE_ACCESS_RIGHTS:
        return newConverter<CPrstAccessRightsKind>(fromText);
    // A type without a case above gives null and no exception, so the caller has to test the
    // result before using it.
    default:
        return nullptr;
    }
}

} // namespace

std::unique_ptr<CIPrstConverter> CPrstConverterFactory::newFromConverter(const std::string& token) {
    return newConverter(token, true);
}

std::unique_ptr<CIPrstConverter> CPrstConverterFactory::newToConverter(const std::string& token) {
    return newConverter(token, false);
}
