#include "kestrel_sqlite/CSQLiteConditionSelect.h"

#include "extended/CLogTarget.h"
#include "kestrel_sqlite/CSQLiteReadAuthorizer.h"
#include "kestrel_sqlite/CSQLiteRecordReader.h"
#include "kestrel_sqlite/CSQLiteSchema.h"
#include "oodb/CDBConditionText.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBException.h"
#include "oodb/CDBForeignKeyClass.h"
#include "oodb/CDBQuerySpec.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBRowRange.h"
#include "standard/CStringMap.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <limits>
#include <set>
#include <sqlite3.h>

namespace {
const char* kWhere = "CSQLiteConditionSelect::CSQLiteConditionSelect";
const char* kDomainIds = "hlx_domain_id";
const char* kUserAccounts = "hlx_user_accounts";

bool isIdentifierStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool isIdentifier(const std::string& text) {
    return !text.empty() && isIdentifierStart(text.front()) && std::all_of(text.begin(), text.end(), isIdentifierChar);
}

std::string trimmed(std::string text) {
    hlx::rtrimSet(text, " \t\r\n");
    hlx::ltrimSet(text, " \t\r\n");
    return text;
}

// Calls visit(start, end) for each run of name characters of the code, in order.
template <class F>
void eachRun(const std::string& code, F visit) {
    for (size_t at = 0; at < code.size();) {
        if (!isIdentifierChar(code[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < code.size() && isIdentifierChar(code[end]))
            ++end;
        visit(at, end);
        at = end;
    }
}

// Whether the word stands in the code in any letter case, as a whole name. What continues a name
// here SQLite reads as part of a name too; SQLite also reads "$" and bytes from 0x80 on so, and such a
// neighbour here finds the word where SQLite reads a longer name: the check refuses more, never less.
bool holdsWord(const std::string& code, const std::string& word) {
    bool found = false;
    eachRun(code, [&](size_t at, size_t end) {
        found = found || (end - at == word.size() && hlx::equalsNoCase(code.substr(at, end - at), word));
    });
    return found;
}

// The names that the code puts before a ".", in their order, each once by letter case.
std::vector<std::string> qualifiersOf(const std::string& code) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    eachRun(code, [&](size_t at, size_t end) {
        const bool word = isIdentifierStart(code[at]) && (at == 0 || code[at - 1] != '.');
        if (word && end < code.size() && code[end] == '.') {
            std::string name = code.substr(at, end - at);
            std::string upper = name;
            std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
            if (seen.insert(upper).second)
                names.push_back(std::move(name));
        }
    });
    return names;
}

// The columns of the table that refer to the other table; in a table with columns of bidirectional
// links only those, since its other reference columns stay empty.
std::vector<std::string> referringColumns(const CSQLiteTable& from, const std::string& to) {
    const CDBForeignKeyClassMap& classes = from.prototype()->foreignKeyClasses();
    const bool bidirectional = std::any_of(classes.begin(), classes.end(),
                                           [](const auto& entry) { return entry.first.rfind("BI_", 0) == 0; });
    std::vector<std::string> columns;
    for (const auto& [name, keyClass] : classes)
        if (keyClass->refPrototype() == to && (!bidirectional || name.rfind("BI_", 0) == 0))
            columns.push_back(name);
    return columns;
}

bool isLinkTable(const CSQLiteTable& table) {
    const std::string& name = table.name();
    return name.size() > 6 && name.compare(name.size() - 6, 6, "_links") == 0;
}

// A table of the schema by its name in any letter case; null when there is none.
const CSQLiteTable* tableNamed(const std::string& name) {
    for (const CSQLiteTable* table : CSQLiteSchema::instance().recordTables())
        if (hlx::equalsNoCase(table->name(), name))
            return table;
    return nullptr;
}
} // namespace

CSQLiteConditionSelect::CSQLiteConditionSelect(CSQLiteConnection& connection, const CSQLiteTable& table,
                                               const hlx::CStringMap& aliases, const CDBQuerySpec& query,
                                               bool joinText, const std::string& sortOrder,
                                               const std::string& sortColumn)
    : m_connection(connection), m_table(table), m_condition(query.condition()) {
    _checkCondition();
    if (trimmed(m_condition).empty())
        m_condition = "1";
    _parseSort(sortOrder, sortColumn);
    if (joinText)
        _checkJoinText(query.traverseArgument());
    _addJoins(aliases);
}

void CSQLiteConditionSelect::_refuse(const hlx::CMessage& reason) const {
    hlx::raise<CDBException<14>>(HLX_SITE(kWhere), HLX_MSG("Condition refused for table '%1'.").push(m_table.name()),
                                 reason, 0, hlx::CException::warning);
}

void CSQLiteConditionSelect::_checkCondition() const {
    // SQLite ends a statement's text at a NUL, as at a ";".
    if (m_condition.find('\0') != std::string::npos)
        _refuse(HLX_MSG("Comments and ';' are not allowed."));
    const std::string code = CDBConditionText::code(m_condition);
    int64_t depth = 0;
    for (size_t at = 0; at < code.size(); ++at) {
        const char c = code[at];
        const char next = at + 1 < code.size() ? code[at + 1] : '\0';
        if (c == ';' || (c == '-' && next == '-') || (c == '/' && next == '*'))
            _refuse(HLX_MSG("Comments and ';' are not allowed."));
        if (c == '(')
            ++depth;
        // Closing more than it opened would close the select's own parenthesis.
        if (c == ')' && --depth < 0)
            _refuse(HLX_MSG("Unbalanced parentheses."));
    }
    if (depth != 0)
        _refuse(HLX_MSG("Unbalanced parentheses."));
    // SQLite compares the columns of such a join without asking the authorizer, so the guard's
    // column rule would not see a password compared there.
    if (holdsWord(code, "NATURAL") || holdsWord(code, "USING"))
        _refuse(HLX_MSG("Joins by NATURAL or USING are not allowed."));
}

void CSQLiteConditionSelect::_checkJoinText(const std::string& joinText) const {
    std::vector<std::string> names;
    hlx::split(joinText, names, ',');
    for (const std::string& entry : names) {
        const std::string name = trimmed(entry);
        if (!name.empty() && CSQLiteSchema::instance().table(name) == nullptr)
            _cannotJoin(name, "No such table.");
    }
}

void CSQLiteConditionSelect::_parseSort(const std::string& sortOrder, const std::string& sortColumn) {
    const bool ascending = isAscendingSortOrder(sortOrder);
    std::vector<std::string> items;
    hlx::split(sortColumn, items, ',');
    for (const std::string& entry : items) {
        const std::string item = trimmed(entry);
        if (item.empty())
            continue;
        std::vector<std::string> words;
        hlx::split(item, words, ' ');
        words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
        CSortItem sort{"T", "", !ascending};
        bool valid = !words.empty() && words.size() <= 2;
        if (valid && words.size() == 2) {
            valid = hlx::equalsNoCase(words[1], "ASC") || hlx::equalsNoCase(words[1], "DESC");
            sort.descending = hlx::equalsNoCase(words[1], "DESC");
        }
        if (valid) {
            const std::string& name = words[0];
            const size_t dot = name.find('.');
            sort.column = dot == std::string::npos ? name : name.substr(dot + 1);
            if (dot != std::string::npos)
                sort.qualifier = name.substr(0, dot);
            valid = isIdentifier(sort.qualifier) && isIdentifier(sort.column);
            if (hlx::equalsNoCase(sort.qualifier, "T"))
                sort.qualifier = "T";
        }
        if (!valid)
            _refuse(HLX_MSG("Sort column '%1' is not allowed.").push(hlx::CLogTarget::escapeText(item)));
        m_sort.push_back(sort);
    }
    if (m_sort.empty())
        m_sort.push_back({"T", PRIMARY_KEY_NAME(), !ascending});
    const CSortItem& last = m_sort.back();
    const bool lastIsKey = last.qualifier == "T" && hlx::equalsNoCase(last.column, PRIMARY_KEY_NAME());
    m_byKey = m_sort.size() == 1 && lastIsKey;
    m_descending = last.descending;
    // The key last makes the order total: pages of a table that does not change never repeat or skip a row.
    if (!lastIsKey)
        m_sort.push_back({"T", PRIMARY_KEY_NAME(), last.descending});
}

void CSQLiteConditionSelect::_addJoins(const hlx::CStringMap& aliases) {
    std::vector<std::string> named = qualifiersOf(CDBConditionText::code(m_condition));
    for (const CSortItem& item : m_sort)
        if (std::none_of(named.begin(), named.end(),
                         [&](const std::string& name) { return hlx::equalsNoCase(name, item.qualifier); }))
            named.push_back(item.qualifier);

    for (const std::string& name : named) {
        if (hlx::equalsNoCase(name, "T"))
            continue;
        std::string alias;
        const CSQLiteTable* other = nullptr;
        for (const auto& [tableName, tableAlias] : aliases)
            if (alias.empty() && isIdentifier(tableAlias) && hlx::equalsNoCase(tableAlias, name)) {
                alias = tableAlias;
                other = CSQLiteSchema::instance().table(tableName);
                if (other == nullptr)
                    _cannotJoin(tableName, "No such table.");
            }
        if (other == nullptr) {
            other = tableNamed(name);
            alias = other != nullptr ? other->name() : std::string();
        }
        // A name that is neither is SQLite's to resolve, as one of the condition's own tables.
        if (other == nullptr || other == &m_table)
            continue;
        _join(alias, *other);
    }
}

void CSQLiteConditionSelect::_join(const std::string& alias, const CSQLiteTable& other) {
    const std::string& table = m_table.name();
    // The memberships of T's row: each names the row by its key and its table after the domain id.
    if (other.name() == kDomainIds) {
        m_joins += " LEFT JOIN " + quotedName(kDomainIds) + " " + alias + " ON " + alias + ".SRC_PK = T.PK AND " +
                   alias + ".SRC_TABLE = (" + alias + ".DOMAIN_ID & 4294967295) || " + quotedText("_" + table);
        return;
    }
    if (const auto from = referringColumns(other, table); !from.empty()) {
        m_joins += " LEFT JOIN " + quotedName(other.name()) + " " + alias + " ON " + alias + "." +
                   quotedName(from.front()) + " = T.PK";
        return;
    }
    if (const auto to = referringColumns(m_table, other.name()); !to.empty()) {
        m_joins += " LEFT JOIN " + quotedName(other.name()) + " " + alias + " ON " + alias + ".PK = T." +
                   quotedName(to.front());
        return;
    }
    for (const CSQLiteTable* link : CSQLiteSchema::instance().recordTables()) {
        if (!isLinkTable(*link) || link == &m_table || link == &other)
            continue;
        const auto toTable = referringColumns(*link, table);
        const auto toOther = referringColumns(*link, other.name());
        if (toTable.empty() || toOther.empty())
            continue;
        const std::string through = "hlx_link" + std::to_string(++m_linkAliases);
        m_joins += " LEFT JOIN " + quotedName(link->name()) + " " + through + " ON " + through + "." +
                   quotedName(toTable.front()) + " = T.PK LEFT JOIN " + quotedName(other.name()) + " " + alias +
                   " ON " + alias + ".PK = " + through + "." + quotedName(toOther.front());
        return;
    }
    _cannotJoin(other.name(), "The tables are not related.");
}

void CSQLiteConditionSelect::_cannotJoin(const std::string& name, const std::string& reason) const {
    hlx::raise<CDBException<14>>(
        HLX_SITE(kWhere),
        HLX_MSG("Cannot join table '%1' to '%2'.").push(hlx::CLogTarget::escapeText(name)).push(m_table.name()),
        hlx::CMessage(reason));
}

std::string CSQLiteConditionSelect::_from(const std::string& bound) const {
    return " FROM " + quotedName(m_table.name()) + " T" + m_joins + " WHERE " + bound + "(" + m_condition + ")";
}

std::unique_ptr<CSQLiteStatement> CSQLiteConditionSelect::_guarded(const std::string& sql, bool probe) const {
    bool password = false;
    CSQLiteReadAuthorizer guard(m_connection, [&](const std::string& table, const std::string& column) {
        if (!hlx::equalsNoCase(table, kUserAccounts) || !hlx::equalsNoCase(column, "PASS"))
            return true;
        password = true;
        return false;
    });
    try {
        std::unique_ptr<CSQLiteStatement> statement = guard.compile(sql);
        if (probe)
            statement.reset();
        return statement;
    } catch (const CSQLiteError& e) {
        if (!CSQLiteReadAuthorizer::isRefusal(e))
            throw;
        if (password)
            _refuse(HLX_MSG("The column PASS of hlx_user_accounts cannot be read."));
        if (!guard.refusedFunction().empty())
            _refuse(HLX_MSG("The function '%1' is not allowed.")
                        .push(hlx::CLogTarget::escapeText(guard.refusedFunction())));
        _refuse(HLX_MSG("Only reading is allowed."));
    }
}

std::unique_ptr<CSQLiteStatement> CSQLiteConditionSelect::compile(const std::string& sql) {
    // Elsewhere the statement itself is what the guard checks: one compile, as a plain select's.
    if (!hlx::equalsNoCase(m_table.name(), kUserAccounts))
        return _guarded(sql, false);
    // The rows of the accounts come whole, their passwords with them: the guard checks the condition
    // with the sort alone, reading nothing of T.
    if (!m_probed) {
        std::string order;
        for (const CSortItem& item : m_sort)
            order += std::string(order.empty() ? "" : ", ") + item.qualifier + "." + item.column +
                     (item.descending ? " DESC" : " ASC");
        _guarded("SELECT 1" + _from() + " ORDER BY " + order, true);
        m_probed = true;
    }
    try {
        return CSQLiteReadAuthorizer(m_connection).compile(sql);
    } catch (const CSQLiteError& e) {
        if (!CSQLiteReadAuthorizer::isRefusal(e))
            throw;
        _refuse(HLX_MSG("Only reading is allowed."));
    }
}

std::string CSQLiteConditionSelect::rowsText(bool afterKey) const {
    std::string order;
    for (const CSortItem& item : m_sort) {
        const std::string column = item.qualifier + "." + item.column;
        // A joined table may hold several rows for a row of T: the row sorts by the lowest.
        order += std::string(order.empty() ? "" : ", ") + (item.qualifier == "T" ? column : "MIN(" + column + ")") +
                 (item.descending ? " DESC" : " ASC");
    }
    // SQLite searches the key by the first of several bounds on it: the last key delivered must come
    // before the condition's own windows.
    std::string sql = "SELECT T.*" + _from(!afterKey ? "" : m_descending ? "T.PK < ?3 AND " : "T.PK > ?3 AND ");
    if (!m_joins.empty())
        sql += " GROUP BY T.PK";
    return sql + " ORDER BY " + order + " LIMIT ?1 OFFSET ?2";
}

std::string CSQLiteConditionSelect::countText() const {
    if (m_joins.empty())
        return "SELECT COUNT(*) AS COUNT" + _from();
    return "SELECT COUNT(*) AS COUNT FROM (SELECT T.PK" + _from() + " GROUP BY T.PK)";
}

CSQLiteCompiledSelect::CSQLiteCompiledSelect(std::unique_ptr<CSQLiteConditionSelect> select, bool count)
    : m_select(std::move(select)) {
    m_first = m_select->compile(count ? m_select->countText() : m_select->rowsText(false));
}

CSQLiteCompiledSelect::~CSQLiteCompiledSelect() = default;

CSQLiteStatement& CSQLiteCompiledSelect::afterKey() {
    if (!m_afterKey)
        m_afterKey = m_select->compile(m_select->rowsText(true));
    return *m_afterKey;
}

CSQLiteSelectCursor::CSQLiteSelectCursor(const CSQLiteTable& table, std::shared_ptr<CSQLiteCompiledSelect> select,
                                         const CDBRowRange& range)
    : m_table(table), m_select(std::move(select)) {
    if (range.valid()) {
        m_first = std::max<int64_t>(range.first(), 1);
        m_last = range.last();
    }
    CSQLiteStatement& rows = m_select->first();
    for (int column = 0; column < rows.columns(); ++column)
        if (rows.columnName(column) == PRIMARY_KEY_NAME())
            m_keyColumn = column;
}

CSQLiteSelectCursor::~CSQLiteSelectCursor() = default;

void CSQLiteSelectCursor::page(int32_t count, CDBResultList& records) {
    if (count < 1)
        return;
    int64_t limit = count;
    if (m_last >= 0)
        limit = std::min(limit, m_last - (m_first - 1) - m_delivered);
    if (limit <= 0)
        return;
    // Past the first page a select by key starts after the last key.
    const bool afterKey = m_select->byKey() && m_delivered > 0;
    const int64_t offset = afterKey ? 0 : m_first - 1 + m_delivered;

    CSQLiteStatement& rows = afterKey ? m_select->afterKey() : m_select->first();
    // The statement is shared with the facade's cache: nothing of an earlier run may stay bound.
    rows.reset();
    const CSQLiteStatementReset reset(rows);
    rows.bind(1, limit);
    rows.bind(2, offset);
    if (afterKey)
        rows.bind(3, m_lastKey);
    const CSQLiteRecordReader reader(m_table, rows);
    CDBResultList page;
    int64_t lastKey = m_lastKey;
    while (rows.step()) {
        page.push_back(reader.record(rows));
        if (m_keyColumn >= 0)
            lastKey = rows.integer(m_keyColumn);
    }
    for (const CDBResultPtr& record : page)
        records.push_back(record);
    m_delivered += page.size();
    m_lastKey = lastKey;
}

CSQLiteDeadline::CSQLiteDeadline(CSQLiteConnection& connection, std::chrono::milliseconds limit)
    : m_connection(connection), m_deadline(std::chrono::steady_clock::now() + limit) {
    sqlite3_progress_handler(m_connection.handle(), 1000, &CSQLiteDeadline::_progress, this);
}

CSQLiteDeadline::~CSQLiteDeadline() {
    sqlite3_progress_handler(m_connection.handle(), 0, nullptr, nullptr);
}

bool CSQLiteDeadline::isInterrupt(const CSQLiteError& e) {
    return (e.code() & 0xff) == SQLITE_INTERRUPT;
}

int CSQLiteDeadline::_progress(void* self) {
    return std::chrono::steady_clock::now() >= static_cast<CSQLiteDeadline*>(self)->m_deadline ? 1 : 0;
}
