#pragma once

#include "oodb/CDBTypeStringMap.h"

#include <cstdint>
#include <string>
#include <vector>

// The names, placeholders and statement templates that the layer, the persistence framework and
// the database back ends share. Each is built on the first call of its accessor and kept until
// the process ends; the type tokens are CDBFieldType's.

// Key and parameter names.
const std::string& PRIMARY_KEY_NAME();   // "PK": a record's key; 0 means it has none yet
const std::string& PK_LOW_NAME();        // "PK_LOW"
const std::string& PK_HIGH_NAME();       // "PK_HIGH"
const std::string& PK_RANGE_NAMES();     // "PK_LOW,PK_HIGH": the range statements' parameters
const std::string& NO_KEY_DEFINED();     // the key list of a statement without key parameters
const std::string& SET_GEN_VALUE_NAME(); // "SET_GEN_VALUE": the generator-setting parameter
const std::string& DOMAIN_ID_ALIAS();    // "DI": alias of the domain-identifier table
const std::string& PRIMARY_INDEX_TAG();  // "TAG_PRIM": the index tag of "PK"

// Placeholders that the table interface fills before a statement is prepared.
const std::string& TABLE_PLACEHOLDER();        // "<<TABLE>>"
const std::string& UPPER_TABLE_PLACEHOLDER();  // "<<UPPER_TABLE>>"
const std::string& FIELDS_PLACEHOLDER();       // "<<FIELDS>>": "col=?" joined by ","
const std::string& FIELD_NAMES_PLACEHOLDER();  // "<<FIELD_NAMES>>"
const std::string& FIELD_VALUES_PLACEHOLDER(); // "<<FIELD_VALUES>>": one "?" per column
const std::string& CONSTRAINTS_PLACEHOLDER();  // "<<CONSTRAINTS>>"
const std::string& PRIMARY_KEYS_PLACEHOLDER(); // "<<PRIMARY_KEYS>>"

// Parameter type lists of the statement templates.
const std::string& KEY_PARAMETER_TYPE();     // the type of a key parameter, the LONG token
const std::string& LONG_PARAMETER_TYPES();   // one LONG token
const std::string& RANGE_PARAMETER_TYPES();  // two LONG tokens joined by ","
const std::string& STRING_PARAMETER_TYPES(); // the STRING token, for statements without keys

// One statement of every table's default set. Cursor -1: the statement uses no cursor.
struct CDBStatementTemplate {
    std::string name;
    std::string text;
    std::string keys;
    std::string types;
    int32_t cursor;
};

// The 22 default statements.
const std::vector<CDBStatementTemplate>& DEFAULT_STATEMENT_TEMPLATES();

// Their names.
const std::string& SELECT_LARGEST_PRIMARY_KEY();
const std::string& SELECT_SINGLE_FOR_CURSOR();
const std::string& UPDATE_SHORT_USING_CURSOR();
const std::string& DELETE_SHORT_USING_CURSOR();
const std::string& SELECT_FOR_CURSOR();
const std::string& UPDATE_LONG_USING_CURSOR();
const std::string& DELETE_LONG_USING_CURSOR();
const std::string& FAST_SELECT_FWD_PK_RANGE();
const std::string& FAST_SELECT_BWD_PK_RANGE();
const std::string& FAST_SELECT_PK();
const std::string& FAST_SELECT_PK_LT();
const std::string& FAST_SELECT_PK_GT();
const std::string& SELECT_WITH_PRIMARY_KEY();
const std::string& SELECT_PK_RANGE();
const std::string& SELECT_PK_LOWER_BOUND();
const std::string& SELECT_PK_UPPER_BOUND();
const std::string& NEXT_PK_FROM_GENERATOR();
const std::string& INSERT_WITH_PRIMARY_KEY();
const std::string& INSERT_ALL_FIELDS();
const std::string& UPDATE_WITHOUT_CURSOR();
const std::string& DELETE_WITHOUT_CURSOR();
const std::string& SET_PK_GENERATOR_VALUE();

// The words that may stand in a select list, with the type token of their result.
const CDBTypeStringMap& SQL_FUNCTION_TYPES();

// The xBase back end's file suffixes, and the sort option its proxies pass.
const std::string& DBF_SUFFIX();        // ".dbf": a table's data file
const std::string& MDX_SUFFIX();        // ".mdx": an index file
const std::string& SELECTED_TAG_SORT(); // "selected_tag_sort"
const std::string& SORT_ASCENDING();    // "asc"

// Whether rows sorted with the order run ascending: the empty order and "asc" in any letter case do,
// any other order descends. The persistence framework's key pager and every database back end decide
// by it, so that the pager's key windows move the way the rows come.
bool isAscendingSortOrder(const std::string& sortOrder);

// Texts that only a database back end issues.
const std::string& SELECT_PK_GT_EQ(); // the name of the statement below
const std::string& SELECT_PK_GT_EQ_STATEMENT();
const std::string& ADD_PRIMARY_KEY_STATEMENT();
const std::string& SELECT_SCHEMA_VERSION();
// These two end where the version number follows.
const std::string& UPDATE_SCHEMA_VERSION();
const std::string& INSERT_SCHEMA_VERSION();
// Foreign keys as rows of SRC_FIELD, SRC_TABLE, DEST_FIELD and DEST_TABLE: from the declared
// reference constraints, and from columns of the domain HLX_FOREIGN_KEY.
const std::string& SELECT_FOREIGN_KEY_CONSTRAINTS();
const std::string& SELECT_FOREIGN_KEY_DOMAINS();

// Back-end names and Firebird texts.
const std::string& FIREBIRD_BACKEND_NAME(); // "Firebird_DB"
const std::string& CODEBASE_BACKEND_NAME(); // "Codebase DB"
const std::string& FIREBIRD_FILE_SUFFIX();  // ".fdb"
const std::string& FIREBIRD_CURSOR_NAME();  // "FB_CURSOR"

// Firebird column type words, for a back end that declares columns.
const std::string& FB_NUMERIC();
const std::string& FB_VARCHAR();
const std::string& FB_TEXT_BLOB();
const std::string& FB_FLOAT();
const std::string& FB_DOUBLE_PRECISION();
const std::string& FB_CHAR();
const std::string& FB_VARYING();
const std::string& FB_INTEGER();
const std::string& FB_SMALLINT();
const std::string& FB_TIME();
const std::string& FB_DATE();
const std::string& FB_TIMESTAMP();
const std::string& FB_BINARY_BLOB();
const std::string& FB_UNKNOWN_SQL_TYPE();
