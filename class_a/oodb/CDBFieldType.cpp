#include "oodb/CDBFieldType.h"

#include "oodb/CDBException.h"

namespace {
constexpr int32_t kCodes = CDBFieldType::TYPE_DOMAIN_GROUP_ID + 1;

// Indexed by code; the gap at 13 stays empty.
const std::string* tokens() {
    static const std::string table[kCodes] = {
        "[__DB_TYPE_UNKNOWN__]",       "[__DB_TYPE_ANY__]",
        "[__DB_TYPE_ANY_NUMERIC__]",   "[__DB_TYPE_BINARY_BLOB__]",
        "[__DB_TYPE_TIME_STAMP__]",    "[__DB_TYPE_TIME__]",
        "[__DB_TYPE_DATE__]",          "[__DB_TYPE_SHORT__]",
        "[__DB_TYPE_LONG__]",          "[__DB_TYPE_VARYING__]",
        "[__DB_TYPE_BINARY__]",        "[__DB_TYPE_DOUBLE__]",
        "[__DB_TYPE_FLOAT__]",         "",
        "[__DB_TYPE_STRING__]",        "[__DB_TYPE_NUMERIC__]",
        "[__DB_TYPE_BOOL__]",          "[__DB_TYPE_COBJECT__]",
        "[__DB_TYPE_ULONG__]",         "[__DB_TYPE_USHORT__]",
        "[__DB_TYPE_HEX_STORE__]",     "[__DB_TYPE_DOMAIN_ID__]",
        "[__DB_TYPE_ACCESS_RIGHTS__]", "[__DB_TYPE_ACCESS_ID__]",
        "[__DB_TYPE_IP_ADDRESS__]",    "[__DB_TYPE_BOOT_PROTO__]",
        "[__DB_TYPE_EXPR__]",          "[__DB_TYPE_FIXED_OFFSET__]",
        "[__DB_TYPE_TEXT_BLOB__]",     "[__DB_TYPE_UINT32__]",
        "[__DB_TYPE_INT32__]",         "[__DB_TYPE_UINT64__]",
        "[__DB_TYPE_INT64__]",         "[__DB_TYPE_DOMAIN_GROUP_ID__]",
    };
    return table;
}

// The token of the code, or null when the code has none.
const std::string* tokenOf(int32_t code) {
    if (code < 0 || code >= kCodes || tokens()[code].empty())
        return nullptr;
    return &tokens()[code];
}

hlx::CMessage noTokenMessage(int32_t code) {
    return HLX_MSG("Cannot serialize field type '%1'.").pushLong(code);
}
} // namespace

const std::string& CDBFieldType::string() const {
    if (const std::string* token = tokenOf(m_code))
        return *token;
    hlx::raise<CDBException<14>>(HLX_SITE("CDBFieldType::string"), noTokenMessage(m_code),
                                 HLX_MSG("No such field type."));
}

const std::string& CDBFieldType::string(int32_t code) {
    if (const std::string* token = tokenOf(code))
        return *token;
    hlx::raise<CDBException<14>>(HLX_STATIC_SITE("CDBFieldType::string"), noTokenMessage(code),
                                 HLX_MSG("No such field type."));
}

void CDBFieldType::_set(const std::string& token) {
    m_code = TYPE_UNKNOWN;
    if (!isTypeToken(token))
        return;
    for (int32_t code = 0; code < kCodes; ++code)
        if (tokens()[code] == token) {
            m_code = code;
            return;
        }
}

bool isTypeToken(const std::string& text) {
    // The closing "__]" may overlap the prefix: "[__DB_TYPE_" + "_]" passes.
    return text.starts_with(TYPE_TOKEN_PREFIX()) && text.ends_with(TYPE_TOKEN_CLOSE());
}

const std::string& TYPE_TOKEN_PREFIX() {
    static const std::string text("[__DB_TYPE_");
    return text;
}
const std::string& TYPE_TOKEN_OPEN() {
    static const std::string text("[__");
    return text;
}
const std::string& TYPE_TOKEN_CLOSE() {
    static const std::string text("__]");
    return text;
}

const std::string& DB_TYPE_UNKNOWN() {
    return tokens()[CDBFieldType::TYPE_UNKNOWN];
}
const std::string& DB_TYPE_ANY() {
    return tokens()[CDBFieldType::TYPE_ANY];
}
const std::string& DB_TYPE_ANY_NUMERIC() {
    return tokens()[CDBFieldType::TYPE_ANY_NUMERIC];
}
const std::string& DB_TYPE_BINARY_BLOB() {
    return tokens()[CDBFieldType::TYPE_BINARY_BLOB];
}
const std::string& DB_TYPE_TIME_STAMP() {
    return tokens()[CDBFieldType::TYPE_TIME_STAMP];
}
const std::string& DB_TYPE_TIME() {
    return tokens()[CDBFieldType::TYPE_TIME];
}
const std::string& DB_TYPE_DATE() {
    return tokens()[CDBFieldType::TYPE_DATE];
}
const std::string& DB_TYPE_SHORT() {
    return tokens()[CDBFieldType::TYPE_SHORT];
}
const std::string& DB_TYPE_LONG() {
    return tokens()[CDBFieldType::TYPE_LONG];
}
const std::string& DB_TYPE_VARYING() {
    return tokens()[CDBFieldType::TYPE_VARYING];
}
const std::string& DB_TYPE_BINARY() {
    return tokens()[CDBFieldType::TYPE_BINARY];
}
const std::string& DB_TYPE_DOUBLE() {
    return tokens()[CDBFieldType::TYPE_DOUBLE];
}
const std::string& DB_TYPE_FLOAT() {
    return tokens()[CDBFieldType::TYPE_FLOAT];
}
const std::string& DB_TYPE_STRING() {
    return tokens()[CDBFieldType::TYPE_STRING];
}
const std::string& DB_TYPE_NUMERIC() {
    return tokens()[CDBFieldType::TYPE_NUMERIC];
}
const std::string& DB_TYPE_BOOL() {
    return tokens()[CDBFieldType::TYPE_BOOL];
}
const std::string& DB_TYPE_COBJECT() {
    return tokens()[CDBFieldType::TYPE_COBJECT];
}
const std::string& DB_TYPE_ULONG() {
    return tokens()[CDBFieldType::TYPE_ULONG];
}
const std::string& DB_TYPE_USHORT() {
    return tokens()[CDBFieldType::TYPE_USHORT];
}
const std::string& DB_TYPE_HEX_STORE() {
    return tokens()[CDBFieldType::TYPE_HEX_STORE];
}
const std::string& DB_TYPE_DOMAIN_ID() {
    return tokens()[CDBFieldType::TYPE_DOMAIN_ID];
}
const std::string& DB_TYPE_ACCESS_RIGHTS() {
    return tokens()[CDBFieldType::TYPE_ACCESS_RIGHTS];
}
const std::string& DB_TYPE_ACCESS_ID() {
    return tokens()[CDBFieldType::TYPE_ACCESS_ID];
}
const std::string& DB_TYPE_IP_ADDRESS() {
    return tokens()[CDBFieldType::TYPE_IP_ADDRESS];
}
const std::string& DB_TYPE_BOOT_PROTO() {
    return tokens()[CDBFieldType::TYPE_BOOT_PROTO];
}
const std::string& DB_TYPE_EXPR() {
    return tokens()[CDBFieldType::TYPE_EXPR];
}
const std::string& DB_TYPE_FIXED_OFFSET() {
    return tokens()[CDBFieldType::TYPE_FIXED_OFFSET];
}
const std::string& DB_TYPE_TEXT_BLOB() {
    return tokens()[CDBFieldType::TYPE_TEXT_BLOB];
}
const std::string& DB_TYPE_UINT32() {
    return tokens()[CDBFieldType::TYPE_UINT32];
}
const std::string& DB_TYPE_INT32() {
    return tokens()[CDBFieldType::TYPE_INT32];
}
const std::string& DB_TYPE_UINT64() {
    return tokens()[CDBFieldType::TYPE_UINT64];
}
const std::string& DB_TYPE_INT64() {
    return tokens()[CDBFieldType::TYPE_INT64];
}
const std::string& DB_TYPE_DOMAIN_GROUP_ID() {
    return tokens()[CDBFieldType::TYPE_DOMAIN_GROUP_ID];
}
