#pragma once

#include <cstdint>
#include <string>

// The names and limits that the persistence framework and the persistent classes share. Each string
// is built on the first call of its accessor and kept until the process ends.

// Class names of the link records; the first is also the persistence type of every link record.
const std::string& LINK2MANY_TYPE_NAME();          // "CPrstLink2Many"
const std::string& LINK2ORDEREDMANY_TYPE_NAME();   // "CPrstLink2OrderedMany": keyed by sequence number
const std::string& LINKBYNAME_TYPE_NAME();         // "CPrstLinkByName": keyed by name
const std::string& BILINKMANY2MANY_TYPE_NAME();    // "CPrstBiLinkMany2Many"
const std::string& BILINK2ORDEREDMANY_TYPE_NAME(); // "CPrstBiLink2OrderedMany"

// Columns of the link tables.
const std::string& SRC_ATTR_REF();     // the source object's primary key
const std::string& DEST_ATTR_REF();    // the destination object's primary key
const std::string& SRC_ATTR_NAME();    // the column name of the source's link attribute
const std::string& DEST_ATTR_NAME();   // the column name of the peer attribute
const std::string& DEST_NAME_KEY();    // the name key
const std::string& DEST_SEQ_KEY();     // the sequence number
const std::string& DEST_EXT_SEQ_KEY(); // the extended sequence number
const std::string& BI_SRC_REF();       // the first end of a bidirectional link
const std::string& BI_DEST_REF();      // the second end of a bidirectional link

// Lookup names of the statements that select links and whole classes.
const std::string& LINK2MANY_SRC_REF_NAME(); // "link2many.src.ref_name": by source attribute and key
const std::string& BILINK_SRC_REF_NAME();    // "bilink.src.ref_name": bidirectional, from the first end
const std::string& BILINK_DEST_REF_NAME();   // "bilink.dest.ref_name": bidirectional, from the second end
const std::string& GENERIC_ALL();            // "generic.all": every object of a class

// Suffixes of the record fields the framework adds beside an attribute's column.
const std::string& LINK_CONDITION_SUFFIX(); // "_SC": a link attribute's selection condition
const std::string& CLASS_FIELD_SUFFIX();    // "_CL": the class of a referenced object

const std::string& UNDEFINED_NAME(); // "undefined": unset names, the prototype of an empty id
const std::string& INDENT();         // two blanks: one level of an object dump

// The row count of every select entry point of the proxies and the link selects.
constexpr int32_t DEFAULT_QUERY_VALUE() {
    return 50;
}
// Key steps of a key-paged query: the first, and the bound of its doubling.
constexpr int32_t FIRST_KEY_STEP() {
    return 40000;
}
constexpr int32_t MAX_KEY_STEP() {
    return 640000;
}
// The smallest row step of a row-paged query.
constexpr int32_t MIN_ROW_STEP() {
    return 1000;
}
// The most records the console's select and count commands handle in one request.
constexpr int32_t MAX_SELECT_COUNT() {
    return 50000;
}
