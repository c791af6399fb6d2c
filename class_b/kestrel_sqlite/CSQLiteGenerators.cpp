#include "kestrel_sqlite/CSQLiteGenerators.h"

#include "kestrel_sqlite/CSQLiteConnection.h"
#include "kestrel_sqlite/CSQLiteSchema.h"

#include <algorithm>
#include <limits>

namespace {
const std::string& generators() {
    static const std::string name = quotedName(CSQLiteSchema::generatorTable());
    return name;
}

// The largest key of the table, for a generator that may stand below it: rows that reached the file
// by another road, or a generator row that is missing.
std::string largestKey(const std::string& table) {
    return "SELECT ifnull(max(\"PK\"), 0) FROM " + quotedName(table);
}
} // namespace

bool CSQLiteGenerators::next(const std::string& table, int32_t& key) {
    // One statement: outside a transaction it is a transaction of its own.
    CSQLiteQuery query(m_connection, "INSERT INTO " + generators() +
                                         " (\"TABLE_NAME\", \"LAST_KEY\") SELECT ?1, ifnull(max(\"PK\"), 0) + 1 FROM " +
                                         quotedName(table) +
                                         " WHERE true ON CONFLICT (\"TABLE_NAME\") DO UPDATE SET \"LAST_KEY\" = "
                                         "max(\"LAST_KEY\", excluded.\"LAST_KEY\" - 1) + 1 WHERE "
                                         "max(\"LAST_KEY\", excluded.\"LAST_KEY\" - 1) < ?2 RETURNING \"LAST_KEY\"");
    query->bind(1, table);
    query->bind(2, kLastKey);
    int64_t issued = 0;
    const bool found = query->step();
    if (found)
        issued = query->integer(0);
    // The change is committed when the statement has run to its end.
    while (query->step()) {
    }
    if (!found || issued > kLastKey)
        return false;
    key = static_cast<int32_t>(issued);
    return true;
}

int32_t CSQLiteGenerators::last(const std::string& table) {
    CSQLiteQuery query(m_connection, "SELECT max(ifnull((SELECT \"LAST_KEY\" FROM " + generators() +
                                         " WHERE \"TABLE_NAME\" = ?1), 0), (" + largestKey(table) + "))");
    query->bind(1, table);
    query->step();
    return static_cast<int32_t>(std::min<int64_t>(query->integer(0), std::numeric_limits<int32_t>::max()));
}

void CSQLiteGenerators::raise(const std::string& table, int32_t value) {
    CSQLiteQuery query(m_connection, "INSERT INTO " + generators() +
                                         " (\"TABLE_NAME\", \"LAST_KEY\") SELECT ?1, max(?2, ifnull(max(\"PK\"), 0)) "
                                         "FROM " +
                                         quotedName(table) +
                                         " WHERE true ON CONFLICT (\"TABLE_NAME\") DO UPDATE SET \"LAST_KEY\" = "
                                         "excluded.\"LAST_KEY\" WHERE excluded.\"LAST_KEY\" > \"LAST_KEY\"");
    query->bind(1, table);
    query->bind(2, static_cast<int64_t>(value));
    while (query->step()) {
    }
}

void CSQLiteGenerators::raiseToLargestKeys() {
    const std::vector<const CSQLiteTable*>& tables = CSQLiteSchema::instance().recordTables();
    std::string behind;
    for (const CSQLiteTable* table : tables) {
        if (!behind.empty())
            behind += " UNION ALL ";
        behind += "SELECT 1 WHERE ifnull((SELECT \"LAST_KEY\" FROM " + generators() + " WHERE \"TABLE_NAME\" = " +
                  quotedText(table->name()) + "), -1) < (" + largestKey(table->name()) + ")";
    }
    if (m_connection.integer("SELECT count(*) FROM (" + behind + ")") == 0)
        return;
    CSQLiteTransaction transaction(m_connection);
    for (const CSQLiteTable* table : tables)
        raise(table->name(), 0);
    transaction.commit();
}
