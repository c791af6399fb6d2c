#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A field type under the short lower-case name that people and stored definitions write ("long",
// "string", "ip"), as opposed to the type token.
class CDBFormalFieldType {
public:
    struct CName {
        std::string name;
        int32_t type;
    };

    explicit CDBFormalFieldType(int32_t type) : m_type(type) {}
    // An unknown name throws CDBException<14>.
    explicit CDBFormalFieldType(const std::string& name);

    int32_t value() const { return m_type; }

    // LONG writes both its names, "long,integer"; a type without a name throws CDBException<14>.
    std::string string() const;

    // Every name with its field type, in the order a text is matched; built on first use.
    static const std::vector<CName>& names();

private:
    // Exact comparison; on failure the held type is unchanged.
    void _set(const std::string& name);

    int32_t m_type;
};
