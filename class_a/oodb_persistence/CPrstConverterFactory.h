#pragma once

#include "oodb_persistence/CIPrstConverter.h"

#include <memory>
#include <string>

// The converters that a column gets by its field-type token, one new object per call, owned by the
// caller. Tokens without converters (UNKNOWN, ANY, ANY_NUMERIC, NUMERIC, FIXED_OFFSET, and any text
// that is not a token) give null.
//
// token                                    kind (CPrstTextConverters.h), or large object
// BINARY_BLOB, BINARY                      CPrstBlobFromConverter / CPrstBlobToConverter
// STRING, VARYING, TEXT_BLOB               CPrstStringKind
// DOUBLE / FLOAT                           CPrstDoubleKind / CPrstFloatKind
// LONG, INT64                              CPrstLongKind
// INT32                                    CPrstIntKind
// UINT32, UINT64, ULONG                    CPrstULongKind
// SHORT / USHORT                           CPrstShortKind / CPrstUShortKind
// BOOL                                     CPrstBoolKind
// DATE, TIME, TIME_STAMP                   CPrstTimeKind
// IP_ADDRESS, HEX_STORE, BOOT_PROTO        CPrstIPAddressKind, CPrstHexStoreKind, CPrstBootProtoKind
// COBJECT, EXPR                            CPrstObjectKind, CPrstExpressionKind
// DOMAIN_ID, DOMAIN_GROUP_ID, ACCESS_ID    CPrstDomainIDKind, CPrstDomainGroupIDKind, CPrstAccessIDKind
// ACCESS_RIGHTS                            CPrstAccessRightsKind
class CPrstConverterFactory {
public:
    // Column text (or large object) to value.
    static std::unique_ptr<CIPrstConverter> newFromConverter(const std::string& token);
    // Value to column text (or large object).
    static std::unique_ptr<CIPrstConverter> newToConverter(const std::string& token);
};
