#pragma once

#include "oodb_persistence/CIPrstConverter.h"

#include <cstdint>
#include <string>

class CAccessID;
class CAccessRights;
class CDomainGroupID;
class CDomainID;
class CPrstBootProto;
namespace hlx {
class CExpression;
class CHexStore;
class CIPAddress;
class CObject;
class CTimeT;
} // namespace hlx

// The kinds of column text: how a column's text reads into a value and how the value is written
// back. Numbers are read leniently, as stored values always have been: leading white space, a sign,
// then digits up to the first other character, 0 without digits. "Decimal" reads base 10 only; "base
// 0" also reads 0x... as hexadecimal and 0... as octal. A 32-bit reading beyond its range stops at
// the range's end; a minus sign before an unsigned reading wraps. Only the value classes' own
// readers throw (an unset address written, an expression that does not compile).

// Decimal, written "%i". Columns declared INT32.
struct CPrstIntKind {
    using value_type = int32_t;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// Base 0, written "%li". Columns declared LONG, and INT64, whose values stay in the 32-bit range here.
struct CPrstLongKind {
    using value_type = int32_t;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// Base 0 unsigned, written "%u": "-1" reads 4294967295. Columns declared UINT32, ULONG and UINT64.
struct CPrstULongKind {
    using value_type = uint32_t;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// Base 0, the low 16 bits kept: "70000" reads 4464.
struct CPrstShortKind {
    using value_type = int16_t;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// Base 0 unsigned, the low 16 bits kept: "-1" reads 65535.
struct CPrstUShortKind {
    using value_type = uint16_t;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// Read as atof reads, written with six decimals.
struct CPrstDoubleKind {
    using value_type = double;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

struct CPrstFloatKind {
    using value_type = float;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// True when the text's decimal number is not 0, so words read false; written "1" or "0".
struct CPrstBoolKind {
    using value_type = bool;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// Copied both ways. Columns declared STRING, VARYING and TEXT_BLOB.
struct CPrstStringKind {
    using value_type = std::string;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// Seconds since 1970, read base 0 and written in decimal, both 64-bit; the text "[__DB_TYPE_LONG__]"
// reads as the time of "Thu Dec 31 01:00:00 1970". Columns declared DATE, TIME and TIME_STAMP.
struct CPrstTimeKind {
    using value_type = hlx::CTimeT;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// The address's own text form; the text "[__DB_TYPE_STRING__]" reads as 0.0.0.0.
struct CPrstIPAddressKind {
    using value_type = hlx::CIPAddress;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// The store's own text form: upper-case hex pairs joined by its separator.
struct CPrstHexStoreKind {
    using value_type = hlx::CHexStore;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// The identifiers: the number read base 0, written in decimal.
struct CPrstDomainIDKind {
    using value_type = CDomainID;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

struct CPrstDomainGroupIDKind {
    using value_type = CDomainGroupID;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

struct CPrstAccessIDKind {
    using value_type = CAccessID;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// The rights mask, read base 0 unsigned and written "%u".
struct CPrstAccessRightsKind {
    using value_type = CAccessRights;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// Copied; the text "[__DB_TYPE_STRING__]" reads as "dhcpv4".
struct CPrstBootProtoKind {
    using value_type = CPrstBootProto;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// Any text-convertible value, through its own text form; a type token reads as the empty text.
struct CPrstObjectKind {
    using value_type = hlx::CObject;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// The expression's source text; reading compiles it.
struct CPrstExpressionKind {
    using value_type = hlx::CExpression;
    static void read(const std::string& text, value_type& value);
    static void write(const value_type& value, std::string& text);
};

// The converters of one kind: column text to value, and value to column text.
template <class KIND>
class CPrstTextFromConverter : public CPrstFromConverter<std::string, typename KIND::value_type> {
public:
    bool convert(const std::string& from, typename KIND::value_type& to) override {
        KIND::read(from, to);
        return true;
    }
};

template <class KIND>
class CPrstTextToConverter : public CPrstToConverter<typename KIND::value_type, std::string> {
public:
    bool convert(const typename KIND::value_type& from, std::string& to) override {
        KIND::write(from, to);
        return true;
    }
};
