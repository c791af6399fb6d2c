#pragma once

#include "oodb/CDBTypeStringMap.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDBResultPrototype;

// The text of schema.sql, compiled in.
const char* schemaText();

// One column as the compiled-in schema declares it.
struct CSQLiteColumn {
    std::string name;
    // The field-type token of its values.
    std::string token;
    // The default as a record holds it.
    std::string defaultValue;
    // SQLite stores the values as integers.
    bool integer = false;
    bool blob = false;
};

// One table of the compiled-in schema: its columns in their order, "PK" first, and for the tables of
// records the prototype of their records.
class CSQLiteTable {
public:
    const std::string& name() const { return m_name; }
    const std::vector<CSQLiteColumn>& columns() const { return m_columns; }
    // Null when the table has no such column; names compare with letter case.
    const CSQLiteColumn* column(const std::string& name) const;
    // Column name to token, "PK" included.
    const CDBTypeStringMap& definitions() const { return m_definitions; }
    // Built with the schema and never freed, so that records outlive every facade and the plug-in's
    // unloading; read-only, so that threads share it. Null for the two bookkeeping tables.
    CDBResultPrototype* prototype() const { return m_prototype; }

private:
    friend class CSQLiteSchema;

    std::string m_name;
    std::vector<CSQLiteColumn> m_columns;
    CDBTypeStringMap m_definitions;
    CDBResultPrototype* m_prototype = nullptr;
};

// The layout that this plug-in writes and expects, read once per process from a database in memory
// made from the compiled-in schema.sql; prototypes and column definitions come from here, never from
// the user's file.
class CSQLiteSchema {
public:
    // The schema version of the data; the layout's revision is CSQLiteLayout's.
    static constexpr int32_t kVersion = 23;
    static const char* versionTable() { return "SCHEMA_VERSION"; }
    static const char* generatorTable() { return "SCHEMA_GENERATORS"; }

    // Built on first use, by one thread while the others wait.
    static const CSQLiteSchema& instance();

    // A table of records by its exact name; null for any other name.
    const CSQLiteTable* table(const std::string& name) const;
    // The tables of records, in the order of the file.
    const std::vector<const CSQLiteTable*>& recordTables() const { return m_recordTables; }
    // Every table of the file, the two bookkeeping tables too.
    const std::vector<CSQLiteTable>& tables() const { return m_tables; }

private:
    CSQLiteSchema();

    std::vector<CSQLiteTable> m_tables;
    std::vector<const CSQLiteTable*> m_recordTables;
    std::map<std::string, const CSQLiteTable*> m_byName;
};
