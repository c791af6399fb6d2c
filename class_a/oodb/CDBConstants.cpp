#include "oodb/CDBConstants.h"

#include "oodb/CDBFieldType.h"
#include "standard/hlx_text.h"

// An accessor for a constant text, built on its first call.
#define OODB_TEXT(accessor, value)                                                                                     \
    const std::string& accessor() {                                                                                    \
        static const std::string text(value);                                                                          \
        return text;                                                                                                   \
    }
// A statement name, spelled as its accessor.
#define OODB_NAME(accessor) OODB_TEXT(accessor, #accessor)

OODB_TEXT(PRIMARY_KEY_NAME, "PK")
OODB_TEXT(PK_LOW_NAME, "PK_LOW")
OODB_TEXT(PK_HIGH_NAME, "PK_HIGH")
OODB_TEXT(PK_RANGE_NAMES, PK_LOW_NAME() + "," + PK_HIGH_NAME())
OODB_TEXT(NO_KEY_DEFINED, "NO_KEY_DEFINED")
OODB_TEXT(SET_GEN_VALUE_NAME, "SET_GEN_VALUE")
OODB_TEXT(DOMAIN_ID_ALIAS, "DI")
OODB_TEXT(PRIMARY_INDEX_TAG, "TAG_PRIM")

OODB_TEXT(TABLE_PLACEHOLDER, "<<TABLE>>")
OODB_TEXT(UPPER_TABLE_PLACEHOLDER, "<<UPPER_TABLE>>")
OODB_TEXT(FIELDS_PLACEHOLDER, "<<FIELDS>>")
OODB_TEXT(FIELD_NAMES_PLACEHOLDER, "<<FIELD_NAMES>>")
OODB_TEXT(FIELD_VALUES_PLACEHOLDER, "<<FIELD_VALUES>>")
OODB_TEXT(CONSTRAINTS_PLACEHOLDER, "<<CONSTRAINTS>>")
OODB_TEXT(PRIMARY_KEYS_PLACEHOLDER, "<<PRIMARY_KEYS>>")

OODB_TEXT(KEY_PARAMETER_TYPE, DB_TYPE_LONG())
OODB_TEXT(LONG_PARAMETER_TYPES, DB_TYPE_LONG())
OODB_TEXT(RANGE_PARAMETER_TYPES, DB_TYPE_LONG() + "," + DB_TYPE_LONG())
OODB_TEXT(STRING_PARAMETER_TYPES, DB_TYPE_STRING())

OODB_NAME(SELECT_LARGEST_PRIMARY_KEY)
OODB_NAME(SELECT_SINGLE_FOR_CURSOR)
OODB_NAME(UPDATE_SHORT_USING_CURSOR)
OODB_NAME(DELETE_SHORT_USING_CURSOR)
OODB_NAME(SELECT_FOR_CURSOR)
OODB_NAME(UPDATE_LONG_USING_CURSOR)
OODB_NAME(DELETE_LONG_USING_CURSOR)
OODB_NAME(FAST_SELECT_FWD_PK_RANGE)
OODB_NAME(FAST_SELECT_BWD_PK_RANGE)
OODB_NAME(FAST_SELECT_PK)
OODB_NAME(FAST_SELECT_PK_LT)
OODB_NAME(FAST_SELECT_PK_GT)
OODB_NAME(SELECT_WITH_PRIMARY_KEY)
OODB_NAME(SELECT_PK_RANGE)
OODB_NAME(SELECT_PK_LOWER_BOUND)
OODB_NAME(SELECT_PK_UPPER_BOUND)
OODB_NAME(NEXT_PK_FROM_GENERATOR)
OODB_NAME(INSERT_WITH_PRIMARY_KEY)
OODB_NAME(INSERT_ALL_FIELDS)
OODB_NAME(UPDATE_WITHOUT_CURSOR)
OODB_NAME(DELETE_WITHOUT_CURSOR)
OODB_NAME(SET_PK_GENERATOR_VALUE)

const std::vector<CDBStatementTemplate>& DEFAULT_STATEMENT_TEMPLATES() {
    static const std::vector<CDBStatementTemplate> table = [] {
        const std::string& key = PRIMARY_KEY_NAME();
        const std::string& range = PK_RANGE_NAMES();
        const std::string& none = NO_KEY_DEFINED();
        const std::string& one = LONG_PARAMETER_TYPES();
        const std::string& two = RANGE_PARAMETER_TYPES();
        const std::string& text = STRING_PARAMETER_TYPES();
        return std::vector<CDBStatementTemplate>{
            {SELECT_LARGEST_PRIMARY_KEY(), "SELECT MAX(ALL PK) FROM <<TABLE>>", none, text, 1},
            {SELECT_SINGLE_FOR_CURSOR(), "SELECT * FROM <<TABLE>> WHERE (PK = ?) FOR UPDATE OF", key, one, 2},
            {UPDATE_SHORT_USING_CURSOR(), "UPDATE <<TABLE>> SET <<FIELDS>> WHERE CURRENT OF", none, text, 2},
            {DELETE_SHORT_USING_CURSOR(), "DELETE FROM <<TABLE>> WHERE CURRENT OF", none, text, 2},
            {SELECT_FOR_CURSOR(), "SELECT * FROM <<TABLE>> WHERE (PK >= ? AND PK <= ?) ORDER BY PK ASC FOR UPDATE OF",
             range, two, 3},
            {UPDATE_LONG_USING_CURSOR(), "UPDATE <<TABLE>> SET <<FIELDS>> WHERE CURRENT OF", none, text, 3},
            {DELETE_LONG_USING_CURSOR(), "DELETE FROM <<TABLE>> WHERE CURRENT OF", none, text, 3},
            {FAST_SELECT_FWD_PK_RANGE(), "SELECT * FROM <<TABLE>> WHERE (PK >= ? AND PK <= ?) ORDER BY PK ASC", range,
             two, 4},
            {FAST_SELECT_BWD_PK_RANGE(), "SELECT * FROM <<TABLE>> WHERE (PK >= ? AND PK <= ?) ORDER BY PK DESC", range,
             two, 5},
            {FAST_SELECT_PK(), "SELECT * FROM <<TABLE>> WHERE (PK = ?)", key, one, 6},
            {FAST_SELECT_PK_LT(), "SELECT * FROM <<TABLE>> WHERE (PK < ?) ORDER BY PK DESC", key, one, 7},
            {FAST_SELECT_PK_GT(), "SELECT * FROM <<TABLE>> WHERE (PK > ?) ORDER BY PK ASC", key, one, 8},
            {SELECT_WITH_PRIMARY_KEY(), "SELECT * FROM <<TABLE>> WHERE PK = ?", key, one, 9},
            {SELECT_PK_RANGE(), "SELECT * FROM <<TABLE>> WHERE (PK >= ? AND PK <= ?) ORDER BY PK ASC", range, two, 10},
            {SELECT_PK_LOWER_BOUND(), "SELECT * FROM <<TABLE>> WHERE PK = (SELECT MIN(PK) FROM <<TABLE>>)", none, text,
             11},
            {SELECT_PK_UPPER_BOUND(), "SELECT * FROM <<TABLE>> WHERE PK = (SELECT MAX(PK) FROM <<TABLE>>)", none, text,
             12},
            {NEXT_PK_FROM_GENERATOR(),
             "SELECT NEXT VALUE FOR <<TABLE>> FROM RDB$GENERATORS WHERE (RDB$GENERATOR_NAME = '<<UPPER_TABLE>>')", none,
             text, 14},
            {INSERT_WITH_PRIMARY_KEY(), "INSERT INTO <<TABLE>> (PK) VALUES (?)", key, one, -1},
            {INSERT_ALL_FIELDS(), "INSERT INTO <<TABLE>> (<<FIELD_NAMES>>) VALUES (<<FIELD_VALUES>>)", none, text, -1},
            {UPDATE_WITHOUT_CURSOR(), "UPDATE <<TABLE>> SET <<FIELDS>> WHERE PK = ?", key, one, -1},
            {DELETE_WITHOUT_CURSOR(), "DELETE FROM <<TABLE>> WHERE PK = ?", key, one, -1},
            {SET_PK_GENERATOR_VALUE(), "EXECUTE PROCEDURE SET_GENERATOR('<<UPPER_TABLE>>',?)", SET_GEN_VALUE_NAME(),
             one, -1},
        };
    }();
    return table;
}

const CDBTypeStringMap& SQL_FUNCTION_TYPES() {
    static const CDBTypeStringMap map = [] {
        CDBTypeStringMap words;
        words["MAX"] = DB_TYPE_ANY_NUMERIC();
        words["MIN"] = DB_TYPE_ANY_NUMERIC();
        words["AVG"] = DB_TYPE_ANY_NUMERIC();
        words["COUNT"] = DB_TYPE_NUMERIC();
        words["SUM"] = DB_TYPE_ANY();
        words["UTC_TIME"] = DB_TYPE_NUMERIC();
        words["GEN_ID"] = DB_TYPE_INT64();
        words["START_VALUE"] = DB_TYPE_LONG();
        return words;
    }();
    return map;
}

OODB_TEXT(DBF_SUFFIX, ".dbf")
OODB_TEXT(MDX_SUFFIX, ".mdx")
OODB_TEXT(SELECTED_TAG_SORT, "selected_tag_sort")
OODB_TEXT(SORT_ASCENDING, "asc")

bool isAscendingSortOrder(const std::string& sortOrder) {
    // An exact "asc" would descend for the "ASC" that the console accepts.
    return sortOrder.empty() || hlx::equalsNoCase(sortOrder, SORT_ASCENDING());
}

OODB_NAME(SELECT_PK_GT_EQ)
OODB_TEXT(SELECT_PK_GT_EQ_STATEMENT, "SELECT * FROM <<TABLE>> WHERE PK >= ? ORDER BY PK ASC")
OODB_TEXT(ADD_PRIMARY_KEY_STATEMENT,
          "ALTER TABLE <<TABLE>> ADD CONSTRAINT <<CONSTRAINTS>> PRIMARY KEY (<<PRIMARY_KEYS>>)")
OODB_TEXT(SELECT_SCHEMA_VERSION, "SELECT * FROM SCHEMA_VERSION")
OODB_TEXT(UPDATE_SCHEMA_VERSION, "UPDATE SCHEMA_VERSION T SET T.NUMBER = ")
OODB_TEXT(INSERT_SCHEMA_VERSION, "INSERT INTO SCHEMA_VERSION (NUMBER) VALUES (")
// The key columns of each reference constraint, paired by position with those of the unique
// constraint it refers to.
OODB_TEXT(SELECT_FOREIGN_KEY_CONSTRAINTS,
          "SELECT TRIM(S.RDB$FIELD_NAME) AS SRC_FIELD, TRIM(C.RDB$RELATION_NAME) AS SRC_TABLE, "
          "TRIM(D.RDB$FIELD_NAME) AS DEST_FIELD, TRIM(U.RDB$RELATION_NAME) AS DEST_TABLE "
          "FROM RDB$RELATION_CONSTRAINTS C "
          "JOIN RDB$REF_CONSTRAINTS R ON R.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
          "JOIN RDB$RELATION_CONSTRAINTS U ON U.RDB$CONSTRAINT_NAME = R.RDB$CONST_NAME_UQ "
          "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
          "JOIN RDB$INDEX_SEGMENTS D ON D.RDB$INDEX_NAME = U.RDB$INDEX_NAME "
          "AND D.RDB$FIELD_POSITION = S.RDB$FIELD_POSITION "
          "WHERE C.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'")
// A key column of the domain, and the computed column of its table whose name starts with the
// key's name and whose computed source names the destination table; the destination is its OID.
OODB_TEXT(SELECT_FOREIGN_KEY_DOMAINS,
          "SELECT TRIM(K.RDB$FIELD_NAME) AS SRC_FIELD, TRIM(K.RDB$RELATION_NAME) AS SRC_TABLE, "
          "'OID' AS DEST_FIELD, TRIM(CAST(F.RDB$COMPUTED_SOURCE AS VARCHAR(80))) AS DEST_TABLE "
          "FROM RDB$RELATION_FIELDS K "
          "JOIN RDB$RELATION_FIELDS C ON C.RDB$RELATION_NAME = K.RDB$RELATION_NAME "
          "AND C.RDB$FIELD_NAME <> K.RDB$FIELD_NAME AND C.RDB$FIELD_NAME STARTING WITH TRIM(K.RDB$FIELD_NAME) "
          "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = C.RDB$FIELD_SOURCE AND F.RDB$COMPUTED_SOURCE IS NOT NULL "
          "WHERE K.RDB$FIELD_SOURCE = 'HLX_FOREIGN_KEY'")

OODB_TEXT(FIREBIRD_BACKEND_NAME, "Firebird_DB")
OODB_TEXT(CODEBASE_BACKEND_NAME, "Codebase DB")
OODB_TEXT(FIREBIRD_FILE_SUFFIX, ".fdb")
OODB_TEXT(FIREBIRD_CURSOR_NAME, "FB_CURSOR")

OODB_TEXT(FB_NUMERIC, "NUMERIC")
OODB_TEXT(FB_VARCHAR, "VARCHAR(80)")
OODB_TEXT(FB_TEXT_BLOB, "BLOB sub_type 1 segment size 1")
OODB_TEXT(FB_FLOAT, "FLOAT")
OODB_TEXT(FB_DOUBLE_PRECISION, "DOUBLE PRECISION")
OODB_TEXT(FB_CHAR, "CHAR(256)")
OODB_TEXT(FB_VARYING, "VARCHAR(80)")
OODB_TEXT(FB_INTEGER, "INTEGER")
OODB_TEXT(FB_SMALLINT, "SMALLINT")
OODB_TEXT(FB_TIME, "TIME")
OODB_TEXT(FB_DATE, "DATE")
OODB_TEXT(FB_TIMESTAMP, "TIMESTAMP")
OODB_TEXT(FB_BINARY_BLOB, "BLOB sub_type 0 segment size 10")
OODB_TEXT(FB_UNKNOWN_SQL_TYPE, "UNKNOWN SQL TYPE")

#undef OODB_NAME
#undef OODB_TEXT
