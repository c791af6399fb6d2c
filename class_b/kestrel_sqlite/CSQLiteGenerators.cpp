#include "kestrel_sqlite/CSQLiteGenerators.h"

#include "kestrel_sqlite/CSQLiteConnection.h"
#include "kestrel_sqlite/CSQLiteSchema.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <limits>
#include <map>
#include <utility>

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

// The statements of a table's next key, made once per table: keys are taken on the record path.
struct CNextKeyTexts {
    std::string step;
    std::string add;
    std::string issued;
};

// ?3 is the last key that this process issued for the table.
CNextKeyTexts makeNextKeyTexts(const std::string& table) {
    const std::string largest = "max((SELECT ifnull(max(\"PK\"), 0) FROM " + quotedName(table) + "), ?3)";
    return {"UPDATE " + generators() + " SET \"LAST_KEY\" = max(\"LAST_KEY\", " + largest +
                ") + 1 WHERE \"TABLE_NAME\" = ?1 AND max(\"LAST_KEY\", " + largest + ") < ?2",
            "INSERT INTO " + generators() + " (\"TABLE_NAME\", \"LAST_KEY\") SELECT ?1, " + largest + " + 1 WHERE " +
                largest + " < ?2 ON CONFLICT DO NOTHING",
            "SELECT \"LAST_KEY\" FROM " + generators() + " WHERE \"TABLE_NAME\" = ?1"};
}

const CNextKeyTexts& nextKeyTexts(const std::string& table) {
    static const std::map<std::string, CNextKeyTexts> byTable = [] {
        std::map<std::string, CNextKeyTexts> texts;
        for (const CSQLiteTable* known : CSQLiteSchema::instance().recordTables())
            texts.emplace(known->name(), makeNextKeyTexts(known->name()));
        return texts;
    }();
    const auto found = byTable.find(table);
    if (found == byTable.end())
        throw CSQLiteError(SQLITE_MISUSE, "the schema has no table " + table);
    return found->second;
}

// The last key that this process issued for each table of each database path, kept for the process's
// life: by path, since a restore keeps the file and a file of a freed inode number is another.
class CIssuedKeys {
public:
    static CIssuedKeys& instance() {
        // Never destroyed: a session's thread may still issue a key while the statics go.
        static CIssuedKeys* const kept = new CIssuedKeys;
        return *kept;
    }
    // A database in memory (no path) is the connection's own and keeps nothing here.
    int64_t last(const std::string& database, const std::string& table) {
        if (database.empty())
            return 0;
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_last.find({database, table});
        return found != m_last.end() ? found->second : 0;
    }
    void issued(const std::string& database, const std::string& table, int64_t key) {
        if (database.empty())
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        int64_t& last = m_last[{database, table}];
        last = std::max(last, key);
    }

private:
    std::mutex m_lock;
    std::map<std::pair<std::string, std::string>, int64_t> m_last;
};
} // namespace

bool CSQLiteGenerators::next(const std::string& table, int32_t& key) {
    // No RETURNING: SQLite buffers its rows in a temporary table with a page cache of its own, whose
    // setting-up cost more than the rest of a record's insert. The update and the read that follows
    // it are one transaction, the connection's open one or one of their own.
    std::unique_ptr<CSQLiteTransaction> own;
    if (!m_connection.inTransaction())
        own = std::make_unique<CSQLiteTransaction>(m_connection);
    const CNextKeyTexts& texts = nextKeyTexts(table);
    const std::string database = m_connection.database();
    // Read under the write lock, which every connection of the process that issues a key holds.
    const int64_t issuedHere = CIssuedKeys::instance().last(database, table);
    int64_t changed = 0;
    {
        CSQLiteQuery step(m_connection, texts.step);
        step->bind(1, table);
        step->bind(2, kLastKey);
        step->bind(3, issuedHere);
        step->step();
        changed = sqlite3_changes64(m_connection.handle());
    }
    if (changed == 0) {
        // A table without its generator row gets one; a generator at its last key issues none.
        CSQLiteQuery add(m_connection, texts.add);
        add->bind(1, table);
        add->bind(2, kLastKey);
        add->bind(3, issuedHere);
        add->step();
        if (sqlite3_changes64(m_connection.handle()) == 0)
            return false;
    }
    {
        CSQLiteQuery issued(m_connection, texts.issued);
        issued->bind(1, table);
        if (!issued->step() || issued->integer(0) > kLastKey)
            return false;
        key = static_cast<int32_t>(issued->integer(0));
    }
    // Kept at once: a roll-back of the transaction leaves the key with its record.
    CIssuedKeys::instance().issued(database, table, key);
    if (own)
        own->commit();
    return true;
}

int32_t CSQLiteGenerators::last(const std::string& table) {
    CSQLiteQuery query(m_connection, "SELECT max(ifnull((SELECT \"LAST_KEY\" FROM " + generators() +
                                         " WHERE \"TABLE_NAME\" = ?1), 0), (" + largestKey(table) + "), ?2)");
    query->bind(1, table);
    query->bind(2, CIssuedKeys::instance().last(m_connection.database(), table));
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
