#pragma once

#include "kestrel_sqlite/CSQLiteConnection.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDBQuerySpec;
class CDBResultList;
class CDBRowRange;
class CSQLiteTable;
namespace hlx {
class CMessage;
class CStringMap;
}

// A select of one table over a condition that a console user typed, as the persistence framework
// wraps it: the condition on the table aliased T, the tables that it and the sort name through their
// aliases, and the sort. Console text only ever selects rows: before anything runs, the condition must
// keep its parentheses balanced outside quoted texts and identifiers and hold no ";", "--", "/*" or NUL
// there; sort items and join names must have their plain forms; and the condition with its joins and
// sort compiles on its own under the read-only authorizer, which also denies reading the column PASS
// of hlx_user_accounts. The selects then built return each row of the table once.
class CSQLiteConditionSelect {
public:
    // Checks and compiles the probe; joinText adds the check of the query's traverse argument. A
    // refusal throws CDBException<14> with a warning's severity, a table that cannot be joined
    // CDBException<14>; SQLite's own failure throws CSQLiteError.
    CSQLiteConditionSelect(CSQLiteConnection& connection, const CSQLiteTable& table, const hlx::CStringMap& aliases,
                           const CDBQuerySpec& query, bool joinText, const std::string& sortOrder,
                           const std::string& sortColumn);

    // The rows, sorted with the key last so that the order is total. Marks: ?1 the limit, ?2 the
    // offset and, for a select by key, ?3 the key after which the rows follow in the sort's direction.
    std::unique_ptr<CSQLiteStatement> compileRows() const;
    // One row, one column COUNT: the number of rows that compileRows gives without limit and offset.
    std::unique_ptr<CSQLiteStatement> compileCount() const;

    // Sorted by the key alone: the next rows follow the last key delivered.
    bool byKey() const { return m_byKey; }
    bool descending() const { return m_descending; }

private:
    struct CSortItem {
        // The alias as the sort names it, "T" for the table itself.
        std::string qualifier;
        std::string column;
        bool descending;
    };

    [[noreturn]] void _refuse(const hlx::CMessage& reason) const;
    void _checkCondition() const;
    void _checkJoinText(const std::string& joinText) const;
    void _parseSort(const std::string& sortOrder, const std::string& sortColumn);
    void _addJoins(const hlx::CStringMap& aliases);
    void _join(const std::string& alias, const CSQLiteTable& other);
    [[noreturn]] void _cannotJoin(const std::string& name, const std::string& reason) const;
    void _probe() const;
    // "FROM <table> T <joins> WHERE (<condition>)".
    std::string _from() const;
    std::unique_ptr<CSQLiteStatement> _compile(const std::string& sql) const;

    CSQLiteConnection& m_connection;
    const CSQLiteTable& m_table;
    std::string m_condition;
    std::vector<CSortItem> m_sort;
    std::string m_joins;
    int m_linkAliases = 0;
    bool m_byKey = false;
    bool m_descending = false;
};

// The last select of a table on a facade, which its next pages continue: a select by key runs again
// after the last key delivered, so that a table pages at the cost of one pass and a row written before
// the position repeats nothing; any other runs again and passes over the rows delivered. A valid range
// keeps the rows within its first and last row (from 1, both included).
class CSQLiteSelectCursor {
public:
    CSQLiteSelectCursor(const CSQLiteTable& table, std::unique_ptr<CSQLiteStatement> rows, bool byKey,
                        bool descending, const CDBRowRange& range);
    CSQLiteSelectCursor(const CSQLiteSelectCursor&) = delete;
    CSQLiteSelectCursor& operator=(const CSQLiteSelectCursor&) = delete;
    ~CSQLiteSelectCursor();

    // Appends the next rows, at most count, none for a count below 1. On failure the cursor stays
    // where it was.
    void page(int32_t count, CDBResultList& records);

private:
    const CSQLiteTable& m_table;
    std::unique_ptr<CSQLiteStatement> m_rows;
    bool m_byKey;
    int64_t m_first = 1;
    // -1 for no last row.
    int64_t m_last = -1;
    int64_t m_delivered = 0;
    int64_t m_lastKey;
    int m_keyColumn = -1;
};

// While it lives, what the connection runs stops with SQLITE_INTERRUPT once the limit has passed,
// measured on the monotonic clock from its construction.
class CSQLiteDeadline {
public:
    CSQLiteDeadline(CSQLiteConnection& connection, std::chrono::milliseconds limit);
    CSQLiteDeadline(const CSQLiteDeadline&) = delete;
    CSQLiteDeadline& operator=(const CSQLiteDeadline&) = delete;
    ~CSQLiteDeadline();

    static bool isInterrupt(const CSQLiteError& e);

private:
    static int _progress(void* self);

    CSQLiteConnection& m_connection;
    std::chrono::steady_clock::time_point m_deadline;
};
