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
// keep its parentheses balanced outside quoted texts and identifiers and hold no ";", "--", "/*", NUL,
// NATURAL or USING there; sort items and join names must have their plain forms; and every statement
// built from it compiles under the read-only authorizer, which also denies reading the column PASS of
// hlx_user_accounts. The selects then built return each row of the table once.
class CSQLiteConditionSelect {
public:
    // Checks the text; joinText adds the check of the query's traverse argument. A refusal throws
    // CDBException<14> with a warning's severity, a table that cannot be joined CDBException<14>.
    CSQLiteConditionSelect(CSQLiteConnection& connection, const CSQLiteTable& table, const hlx::CStringMap& aliases,
                           const CDBQuerySpec& query, bool joinText, const std::string& sortOrder,
                           const std::string& sortColumn);

    // The rows, sorted with the key last so that the order is total. Marks: ?1 the limit, ?2 the
    // offset and, after a key, ?3 the key after which the rows follow in the sort's direction.
    std::string rowsText(bool afterKey) const;
    // One row, one column COUNT: the number of rows that the rows give without limit and offset.
    std::string countText() const;
    // One of the texts above as a statement that only reads; a refusal throws as the constructor,
    // SQLite's own failure CSQLiteError. The statement of a table whose rows hold a column that the
    // guard denies is compiled after the guard has passed the condition on its own.
    std::unique_ptr<CSQLiteStatement> compile(const std::string& sql);

    // Sorted by the key alone: the next rows follow the last key delivered.
    bool byKey() const { return m_byKey; }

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
    // Compiles under the guard's column rule; with probe the statement is only checked.
    std::unique_ptr<CSQLiteStatement> _guarded(const std::string& sql, bool probe) const;
    // "FROM <table> T <joins> WHERE <bound>(<condition>)".
    std::string _from(const std::string& bound = "") const;

    CSQLiteConnection& m_connection;
    const CSQLiteTable& m_table;
    std::string m_condition;
    std::vector<CSortItem> m_sort;
    std::string m_joins;
    int m_linkAliases = 0;
    bool m_byKey = false;
    bool m_descending = false;
    // The guard passed the condition on its own, for a table whose own rows it would refuse.
    bool m_probed = false;
};

// What a facade compiled for one text of a select or count over a condition: the select, the first
// statement (the rows or the count) and, compiled on first use, the rows after a key. Kept by the
// facade's select cache and by the cursor that pages it; a statement is reset and its bindings
// cleared before each run.
class CSQLiteCompiledSelect {
public:
    // count: the first statement counts the rows.
    CSQLiteCompiledSelect(std::unique_ptr<CSQLiteConditionSelect> select, bool count);
    CSQLiteCompiledSelect(const CSQLiteCompiledSelect&) = delete;
    CSQLiteCompiledSelect& operator=(const CSQLiteCompiledSelect&) = delete;
    ~CSQLiteCompiledSelect();

    CSQLiteStatement& first() { return *m_first; }
    // The rows after the last key delivered; only for a select by key.
    CSQLiteStatement& afterKey();
    bool byKey() const { return m_select->byKey(); }

private:
    std::unique_ptr<CSQLiteConditionSelect> m_select;
    std::unique_ptr<CSQLiteStatement> m_first;
    std::unique_ptr<CSQLiteStatement> m_afterKey;
};

// The last select of a table on a facade, which its next pages continue: a select by key runs again
// after the last key delivered, so that a table pages at the cost of one pass and a row written before
// the position repeats nothing; any other runs again and passes over the rows delivered. A valid range
// keeps the rows within its first and last row (from 1, both included).
class CSQLiteSelectCursor {
public:
    CSQLiteSelectCursor(const CSQLiteTable& table, std::shared_ptr<CSQLiteCompiledSelect> select,
                        const CDBRowRange& range);
    CSQLiteSelectCursor(const CSQLiteSelectCursor&) = delete;
    CSQLiteSelectCursor& operator=(const CSQLiteSelectCursor&) = delete;
    ~CSQLiteSelectCursor();

    // Appends the next rows, at most count, none for a count below 1. On failure the cursor stays
    // where it was.
    void page(int32_t count, CDBResultList& records);

private:
    const CSQLiteTable& m_table;
    std::shared_ptr<CSQLiteCompiledSelect> m_select;
    int64_t m_first = 1;
    // -1 for no last row.
    int64_t m_last = -1;
    int64_t m_delivered = 0;
    int64_t m_lastKey = 0;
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
