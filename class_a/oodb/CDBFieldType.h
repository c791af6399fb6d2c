#pragma once

#include <cstdint>
#include <string>

// The type of a column as a small code. Every text form (column declarations, parameter type
// lists, field descriptions) writes it as a token: "[__DB_TYPE_" + word + "__]".
class CDBFieldType {
public:
    // Code 13 is a gap: it has no token and parsing never gives it.
    enum type_t : int32_t {
        TYPE_UNKNOWN = 0,
        TYPE_ANY = 1,
        TYPE_ANY_NUMERIC = 2,
        TYPE_BINARY_BLOB = 3,
        TYPE_TIME_STAMP = 4,
        TYPE_TIME = 5,
        TYPE_DATE = 6,
        TYPE_SHORT = 7,
        TYPE_LONG = 8,
        TYPE_VARYING = 9,
        TYPE_BINARY = 10,
        TYPE_DOUBLE = 11,
        TYPE_FLOAT = 12,
        TYPE_STRING = 14,
        TYPE_NUMERIC = 15,
        TYPE_BOOL = 16,
        TYPE_COBJECT = 17,
        TYPE_ULONG = 18,
        TYPE_USHORT = 19,
        TYPE_HEX_STORE = 20,
        TYPE_DOMAIN_ID = 21,
        TYPE_ACCESS_RIGHTS = 22,
        TYPE_ACCESS_ID = 23,
        TYPE_IP_ADDRESS = 24,
        TYPE_BOOT_PROTO = 25,
        TYPE_EXPR = 26,
        TYPE_FIXED_OFFSET = 27,
        TYPE_TEXT_BLOB = 28,
        TYPE_UINT32 = 29,
        TYPE_INT32 = 30,
        TYPE_UINT64 = 31,
        TYPE_INT64 = 32,
        TYPE_DOMAIN_GROUP_ID = 33,
    };

    CDBFieldType() = default;
    // Kept as given, without a test.
    CDBFieldType(int32_t code) : m_code(code) {}
    // A text that is not exactly one of the tokens gives TYPE_UNKNOWN.
    explicit CDBFieldType(const std::string& token) { _set(token); }

    int32_t value() const { return m_code; }

    // The token of the code; a code without one throws CDBException<14>.
    const std::string& string() const;
    static const std::string& string(int32_t code);

    bool operator==(const CDBFieldType& other) const { return m_code == other.m_code; }
    bool operator!=(const CDBFieldType& other) const { return m_code != other.m_code; }
    bool operator==(int32_t code) const { return m_code == code; }
    bool operator!=(int32_t code) const { return m_code != code; }
    bool operator<(const CDBFieldType& other) const { return m_code < other.m_code; }
    bool operator>(const CDBFieldType& other) const { return m_code > other.m_code; }
    bool operator<=(const CDBFieldType& other) const { return m_code <= other.m_code; }
    bool operator>=(const CDBFieldType& other) const { return m_code >= other.m_code; }

private:
    void _set(const std::string& token);

    int32_t m_code = TYPE_UNKNOWN;
};

// Whether the text has the shape of a token: the prefix, any word, the closing "__]". The value
// converters read such a text as "no value".
bool isTypeToken(const std::string& text);

// The shape test's pieces: "[__DB_TYPE_", "[__" and "__]".
const std::string& TYPE_TOKEN_PREFIX();
const std::string& TYPE_TOKEN_OPEN();
const std::string& TYPE_TOKEN_CLOSE();

// The tokens, each built on first use and kept until the process ends.
const std::string& DB_TYPE_UNKNOWN();
const std::string& DB_TYPE_ANY();
const std::string& DB_TYPE_ANY_NUMERIC();
const std::string& DB_TYPE_BINARY_BLOB();
const std::string& DB_TYPE_TIME_STAMP();
const std::string& DB_TYPE_TIME();
const std::string& DB_TYPE_DATE();
const std::string& DB_TYPE_SHORT();
const std::string& DB_TYPE_LONG();
const std::string& DB_TYPE_VARYING();
const std::string& DB_TYPE_BINARY();
const std::string& DB_TYPE_DOUBLE();
const std::string& DB_TYPE_FLOAT();
const std::string& DB_TYPE_STRING();
const std::string& DB_TYPE_NUMERIC();
const std::string& DB_TYPE_BOOL();
const std::string& DB_TYPE_COBJECT();
const std::string& DB_TYPE_ULONG();
const std::string& DB_TYPE_USHORT();
const std::string& DB_TYPE_HEX_STORE();
const std::string& DB_TYPE_DOMAIN_ID();
const std::string& DB_TYPE_ACCESS_RIGHTS();
const std::string& DB_TYPE_ACCESS_ID();
const std::string& DB_TYPE_IP_ADDRESS();
const std::string& DB_TYPE_BOOT_PROTO();
const std::string& DB_TYPE_EXPR();
const std::string& DB_TYPE_FIXED_OFFSET();
const std::string& DB_TYPE_TEXT_BLOB();
const std::string& DB_TYPE_UINT32();
const std::string& DB_TYPE_INT32();
const std::string& DB_TYPE_UINT64();
const std::string& DB_TYPE_INT64();
const std::string& DB_TYPE_DOMAIN_GROUP_ID();
