/*
 * Runs the compiled-in schema text in a SQLite database in memory and reads the layout back from
 * SQLite's own catalogue, so that no SQL is parsed here. The constructor first collects the table
 * names, then gives each table its columns, prototype and foreign keys, and last fills the lookup
 * by name. The two bookkeeping tables get columns but no prototype, and so table() answers null
 * for them. A column that breaks the declaration rules throws out of the constructor; instance()
 * then has no schema and builds again at its next call.
 */
#include "kestrel_sqlite/CSQLiteSchema.h"

#include "kestrel_sqlite/CSQLiteConnection.h"
#include "kestrel_sqlite/CSQLiteLargeBlob.h"
#include "kestrel_sqlite/CSQLiteRecord.h"
#include "oodb/CDBFieldType.h"
#include "oodb/CDBForeignKeyClassMap.h"
#include "oodb/CDBResultPrototype.h"

#include <memory>
#include <sqlite3.h>
#include <utility>

namespace {
[[noreturn]] void schemaFault(const CSQLiteTable& table, const std::string& column, const std::string& what) {
    throw CSQLiteError(SQLITE_SCHEMA, "column " + column + " of table " + table.name() + " in schema.sql " + what);
}

// A declared type is the storage word and the token's word: "INTEGER ULONG", "TEXT STRING".
std::string tokenOf(const CSQLiteTable& table, const std::string& column, const std::string& declared) {
    const size_t blank = declared.find(' ');
    if (blank == std::string::npos)
        schemaFault(table, column, "has no field-type word");
    // Everything after the first blank goes into the token: "INTEGER ULONG" gives the prefix, then
    // ULONG, then "__]". The check below turns a misspelt word into an error while the schema is
    // built, not later when a record is used.
    const std::string token = TYPE_TOKEN_PREFIX() + declared.substr(blank + 1) + "__]";
    if (CDBFieldType(token).value() == CDBFieldType::TYPE_UNKNOWN)
        schemaFault(table, column, "has an unknown field-type word");
    return token;
}
} // namespace

const CSQLiteColumn* CSQLiteTable::column(const std::string& name) const {
    for (const CSQLiteColumn& column : m_columns)
        if (column.name == name)
            return &column;
    return nullptr;
}

const CSQLiteSchema& CSQLiteSchema::instance() {
    // Never destroyed: records keep using its prototypes until the process ends.
    static const CSQLiteSchema* schema = new CSQLiteSchema;
    return *schema;
}

const CSQLiteTable* CSQLiteSchema::table(const std::string& name) const {
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

CSQLiteSchema::CSQLiteSchema() {
    CSQLiteConnection memory(":memory:", true);
    memory.execute(schemaText());
    {
        CSQLiteStatement names(memory.handle(), "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid");
        while (names.step()) {
            m_tables.emplace_back();
            m_tables.back().m_name = names.text(0);
        }
    }

    CSQLiteStatement columns(memory.handle(),
                             "SELECT name, type, dflt_value, pk FROM pragma_table_info(?1) ORDER BY cid");
    CSQLiteStatement references(memory.handle(), "SELECT \"from\", \"table\", \"to\", id FROM pragma_foreign_key_list(?1)");
    for (CSQLiteTable& table : m_tables) {
        const bool records = table.m_name != versionTable() && table.m_name != generatorTable();
        columns.bind(1, table.m_name);
        while (columns.step()) {
            CSQLiteColumn column;
            column.name = columns.text(0);
            const std::string declared = columns.text(1);
            column.integer = declared.starts_with("INTEGER");
            column.blob = declared.starts_with("BLOB");
            // A key column needs neither a field-type word nor a DEFAULT in schema.sql: its token
            // and "0" are fixed here.
            if (records && columns.integer(3) != 0) {
                column.token = DB_TYPE_LONG();
                column.defaultValue = "0";
            } else if (records) {
                column.token = tokenOf(table, column.name, declared);
                if (columns.isNull(2))
                    schemaFault(table, column.name, "has no default");
                // The catalogue gives the default as SQL source, so it is evaluated: the
                // declaration 'abc' arrives with its quotes and leaves as abc.
                column.defaultValue = memory.text("SELECT " + columns.text(2));
            }
            table.m_definitions.set(column.name, column.token);
            table.m_columns.push_back(column);
        }
        // SQLite refuses to bind a statement that was stepped and not reset.
        columns.reset();
        if (!records)
            continue;

        // Stays null for a table without blob columns, and the prototype is then made without a
        // map.
        std::unique_ptr<CDBLargeBlobMap> blobs;
        for (const CSQLiteColumn& column : table.m_columns) {
            if (!column.blob)
                continue;
            if (!blobs)
                blobs = std::make_unique<CSQLiteLargeBlobMap>();
            blobs->set(column.name, new CSQLiteLargeBlob);
        }
        auto prototype = std::make_unique<CSQLitePrototype>(table.m_name, std::move(blobs));
        for (const CSQLiteColumn& column : table.m_columns)
            prototype->set(column.name, column.defaultValue);
        prototype->setColumnDefinitions(table.m_definitions);
        CDBForeignKeyClassMap classes;
        references.bind(1, table.m_name);
        while (references.step())
            classes.insert(references.text(0), new CDBForeignKeyClass(references.text(0), references.text(2),
                                                                      references.text(1),
                                                                      static_cast<int32_t>(references.integer(3))));
        references.reset();
        prototype->setForeignKeyClasses(classes);
        // Ownership passes to the table only once the prototype is complete; a throw before this
        // line still frees it.
        table.m_prototype = prototype.release();
    }

    // The addresses taken here stay good because m_tables got its last element in the first pass.
    for (const CSQLiteTable& table : m_tables) {
        if (table.m_prototype == nullptr)
            continue;
        m_recordTables.push_back(&table);
        m_byName.emplace(table.m_name, &table);
    }
}
