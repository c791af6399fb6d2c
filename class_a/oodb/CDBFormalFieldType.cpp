/*
 * Translates between field type numbers and their short names through one table, which both
 * directions scan from the top. Reading a name takes the first exact match; writing a type joins
 * the names of all matching rows.
 */
#include "oodb/CDBFormalFieldType.h"

#include "oodb/CDBException.h"
#include "oodb/CDBFieldType.h"

CDBFormalFieldType::CDBFormalFieldType(const std::string& name) : m_type(CDBFieldType::TYPE_UNKNOWN) {
    _set(name);
}

const std::vector<CDBFormalFieldType::CName>& CDBFormalFieldType::names() {
    // Row order shows in the output: long stands before integer, so TYPE_LONG is written as
    // long,integer. Either name alone reads back as TYPE_LONG. The table is built once, and C++
    // makes concurrent first calls wait for it.
    static const std::vector<CName> table = {
        {"any", CDBFieldType::TYPE_ANY},
        {"time_stamp", CDBFieldType::TYPE_TIME_STAMP},
        {"time", CDBFieldType::TYPE_TIME},
        {"date", CDBFieldType::TYPE_DATE},
        {"short", CDBFieldType::TYPE_SHORT},
        {"long", CDBFieldType::TYPE_LONG},
        {"integer", CDBFieldType::TYPE_LONG},
        {"double", CDBFieldType::TYPE_DOUBLE},
        {"float", CDBFieldType::TYPE_FLOAT},
        {"text_blob", CDBFieldType::TYPE_TEXT_BLOB},
        {"string", CDBFieldType::TYPE_STRING},
        {"numeric", CDBFieldType::TYPE_NUMERIC},
        {"bool", CDBFieldType::TYPE_BOOL},
        {"object", CDBFieldType::TYPE_COBJECT},
        {"unsigned_long", CDBFieldType::TYPE_ULONG},
        {"unsigned_short", CDBFieldType::TYPE_USHORT},
        {"hex_store", CDBFieldType::TYPE_HEX_STORE},
        {"domain_id", CDBFieldType::TYPE_DOMAIN_ID},
        {"domain_group_id", CDBFieldType::TYPE_DOMAIN_GROUP_ID},
        {"access_rights", CDBFieldType::TYPE_ACCESS_RIGHTS},
        {"access_id", CDBFieldType::TYPE_ACCESS_ID},
        {"ip", CDBFieldType::TYPE_IP_ADDRESS},
        {"boot_proto", CDBFieldType::TYPE_BOOT_PROTO},
        {"expression", CDBFieldType::TYPE_EXPR},
    };
    return table;
}

std::string CDBFormalFieldType::string() const {
    std::string result;
    for (const CName& entry : names())
        if (entry.type == m_type)
            result += (result.empty() ? "" : ",") + entry.name;
    // The integer constructor accepts any number, so one without a row in the table is noticed
    // here, not when the object is made.
    if (result.empty())
        hlx::raise<CDBException<14>>(HLX_SITE("CDBFormalFieldType::string"),
                                     HLX_MSG("Cannot serialize field type '%1'.").pushLong(m_type),
                                     HLX_MSG("No such field type."));
    return result;
}

void CDBFormalFieldType::_set(const std::string& name) {
    // Letter case and blanks count: Long finds no row and raises before m_type is touched.
    for (const CName& entry : names())
        if (entry.name == name) {
            m_type = entry.type;
            return;
        }
    hlx::raise<CDBException<14>>(HLX_SITE("CDBFormalFieldType::_set"),
                                 HLX_MSG("Cannot deserialize field type '%1'.").push(name),
                                 HLX_MSG("No such field type."));
}
