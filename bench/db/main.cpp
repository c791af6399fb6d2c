// db-load: drives the SQLite plug-in's facade, loaded by the host's own loader, through the scenarios
// of the table below, and the same rows through plain libsqlite3 with the same schema, pragmas,
// statements and transaction sizes: the floor. Prints one table of scenario, plug-in time, floor time
// and their ratio.
#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "kestrel_sqlite/CSQLiteConnection.h"
#include "kestrel_sqlite/CSQLiteGenerators.h"
#include "kestrel_sqlite/CSQLiteLayout.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBQuerySpec.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBRowRange.h"
#include "oodb/CDBTagSpecs.h"
#include "oodb/CIDBFacade.h"
#include "oodb/CIDBFacadeFactory.h"
#include "oodb_persistence/CColumnQuery.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "oodb_persistence/testing/prst_objects.h"
#include "standard/CTimeT.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct COptions {
    int64_t accounts = 10000;
    int64_t policies = 100000;
    int64_t objects = 100000;
    int64_t batch = 1000;
    std::string only;
    std::string folder;
    std::string plugins = HLX_KESTRELD_PLUGIN_DIR;
    // CF: the copy of a daemon's database it lists, the reader's domains by name (none: the
    // administrator), the file the text goes to.
    std::string listing;
    std::string domains;
    std::string out;
};

// One value of a row: a number for the integer columns, else a text.
struct CValue {
    bool integer;
    int64_t number;
    std::string text;
};
CValue number(int64_t value) {
    return {true, value, std::string()};
}
CValue text(std::string value) {
    return {false, 0, std::move(value)};
}
using row_t = std::vector<std::pair<const char*, CValue>>;

// The rows of one device account as the administrator's console insert of an account in Observers
// and All devices writes them: the account, its secured object, the memberships, three domain ids
// (the administrator's own domain first) and the three links from the memberships to them. keys holds
// each row's key, in the order of accountTables().
const std::vector<const char*>& accountTables() {
    static const std::vector<const char*> tables = {
        "hlx_accounts",  "hlx_secured_object",      "hlx_domain_mships",       "hlx_domain_id",          "hlx_domain_id",
        "hlx_domain_id", "hlx_domain_mships_links", "hlx_domain_mships_links", "hlx_domain_mships_links"};
    return tables;
}

std::vector<row_t> accountRows(int64_t account, const std::vector<int64_t>& keys) {
    const int64_t now = 1700000000 + account;
    const int64_t domains = 3;
    std::vector<row_t> rows = {
        {{"NAME", text("device-" + std::to_string(account))},
         {"DESCRIPTION", text("bench account " + std::to_string(account))},
         {"ENABLED", number(1)},
         {"ACLASS", text("cable-modem")},
         {"RECONFIG_TIME", number(now)},
         {"REPROV_TIME", number(0)},
         {"SUBSCRIBER_ID", text("sub-" + std::to_string(account))},
         {"SUBSCRIPTION_ID", text("")},
         {"OID", number(keys[0])},
         {"MOD_TIME", number(now)},
         {"SECURED_REF", number(keys[1])},
         {"SECURED_REF_CL", text("CPrstSecuredObjectImpl[simple]")}},
        {{"DOM_MEMBERSHIPS_REF", number(keys[2])}, {"DOM_MEMBERSHIPS_REF_CL", text("CPrstDomainMemberships[simple]")}},
        // The list's key is its last link's; its condition names the memberships.
        {{"DOM_LIST", number(keys[3 + 2 * domains - 1])},
         {"DOM_LIST_SC", text("(hlx_domain_mships_links.SRC_ATTR_NAME = 'DOM_LIST' AND "
                              "hlx_domain_mships_links.SRC_ATTR_REF = " +
                              std::to_string(keys[2]) + ")")}},
    };
    for (int64_t i = 0; i < domains; ++i)
        rows.push_back({{"DOMAIN_ID", number(i)},
                        {"SRC_PK", number(keys[0])},
                        {"SRC_TABLE", text(std::to_string(i) + "_hlx_accounts")},
                        {"DOMAIN_TYPE", number(i < 2 ? 1 : 0)}});
    for (int64_t i = 0; i < domains; ++i)
        rows.push_back({{"SRC_ATTR_REF", number(keys[2])},
                        {"SRC_ATTR_REF_CL", text("CPrstDomainMemberships[simple]")},
                        {"DEST_ATTR_REF", number(keys[3 + i])},
                        {"DEST_ATTR_REF_CL", text("CPrstDomainID[simple]")},
                        {"SRC_ATTR_NAME", text("DOM_LIST")},
                        {"DEST_ATTR_NAME", text("NO BILINK")},
                        {"DEST_SEQ_KEY", number(i)},
                        {"DEST_NAME_KEY", text("undefined")}});
    return rows;
}

// The host: a controller whose plug-in loader finds kestrel_sqlite in the plug-in folder.
class CHost : public hlx::test::CFakeTFTPController {
public:
    explicit CHost(std::string plugins) : m_plugins(std::move(plugins)) {
        setPluginController(this);
        settings.set(hlx::CConfigNames::systemPlugins(), "kestrel_sqlite");
        loadPlugins(config());
    }
    ~CHost() override { unloadPlugins(); }
    config_ptr_t config() override { return m_config; }
    std::string pluginDirectory() override { return m_plugins; }

    std::unique_ptr<CIDBFacade> facade() {
        const plugin_list_t found = pluginsWithInterface("CIDBFacadeFactory");
        auto* factory = found.empty() ? nullptr : dynamic_cast<CIDBFacadeFactory*>(found.front());
        if (factory == nullptr) {
            std::fprintf(stderr, "db-load: no database plug-in in %s\n", m_plugins.c_str());
            std::exit(1);
        }
        return std::unique_ptr<CIDBFacade>(factory->createFacade());
    }

    hlx::CConfig settings{"1.0", "bench", nullptr};

private:
    std::string m_plugins;
    config_ptr_t m_config{&settings};
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "db-load: FAIL %s\n", what.c_str());
    std::exit(1);
}

// The plug-in's side: one console command per transaction, as the persistence framework drives it.
void pluginAccounts(CIDBFacade& db, const COptions& options, int64_t perTransaction) {
    const std::vector<const char*>& tables = accountTables();
    for (int64_t account = 0; account < options.accounts; ++account) {
        if (account % perTransaction == 0)
            db.setAccess("hlx_accounts", 0, false);
        std::vector<std::unique_ptr<CDBResultPtr>> records;
        std::vector<int64_t> keys;
        for (const char* table : tables) {
            records.emplace_back(db.newRecord(false, table, 0));
            keys.push_back(std::stoll((*records.back())->get("PK")));
        }
        const std::vector<row_t> rows = accountRows(account, keys);
        for (size_t row = 0; row < rows.size(); ++row) {
            CDBResultClone& record = **records[row];
            for (const auto& [column, value] : rows[row])
                record.set(column, value.integer ? std::to_string(value.number) : value.text);
            record.setModified(true);
            record.setHasData(true);
            if (!db.commitRecord(*records[row], 6))
                fail("commit of a " + std::string(tables[row]) + " record");
        }
        if ((account + 1) % perTransaction == 0 || account + 1 == options.accounts)
            db.setAccessMode("hlx_accounts", 2);
    }
}

// The floor: the same rows with the plug-in's pragmas and statements, straight through libsqlite3.
class CFloor {
public:
    explicit CFloor(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            fail("floor open: " + std::string(sqlite3_errmsg(m_db)));
        sqlite3_busy_timeout(m_db, 10000);
        exec("PRAGMA foreign_keys = OFF; PRAGMA synchronous = FULL; PRAGMA temp_store = MEMORY; "
             "PRAGMA journal_mode = WAL");
    }
    ~CFloor() {
        for (auto& [text, statement] : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close_v2(m_db);
    }

    void exec(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(std::string("floor: ") + sqlite3_errmsg(m_db));
    }
    sqlite3_stmt* statement(const std::string& sql) {
        sqlite3_stmt*& kept = m_statements[sql];
        if (kept == nullptr && sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &kept, nullptr) !=
                                   SQLITE_OK)
            fail("floor prepare: " + std::string(sqlite3_errmsg(m_db)));
        return kept;
    }
    // A statement of its own, which the caller finalizes.
    sqlite3_stmt* prepared(const std::string& sql) {
        sqlite3_stmt* made = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &made, nullptr) != SQLITE_OK)
            fail("floor prepare: " + std::string(sqlite3_errmsg(m_db)));
        return made;
    }
    void run(sqlite3_stmt* statement) {
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            fail("floor step: " + std::string(sqlite3_errmsg(m_db)));
        sqlite3_reset(statement);
    }
    // The generator statements of the plug-in, inside the transaction: the table's next key.
    int64_t nextKey(const std::string& table) {
        sqlite3_stmt*& step = m_keySteps[table];
        if (step == nullptr) {
            const std::string largest = "(SELECT ifnull(max(\"PK\"), 0) FROM \"" + table + "\")";
            step = statement("UPDATE \"SCHEMA_GENERATORS\" SET \"LAST_KEY\" = max(\"LAST_KEY\", " + largest +
                                       ") + 1 WHERE \"TABLE_NAME\" = ?1 AND max(\"LAST_KEY\", " + largest + ") < ?2");
        }
        sqlite3_bind_text(step, 1, table.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(step, 2, 2147483646);
        run(step);
        if (sqlite3_changes64(m_db) != 1)
            fail("floor key of " + table);
        sqlite3_stmt* issued = statement("SELECT \"LAST_KEY\" FROM \"SCHEMA_GENERATORS\" WHERE \"TABLE_NAME\" = ?1");
        sqlite3_bind_text(issued, 1, table.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(issued) != SQLITE_ROW)
            fail("floor key: " + std::string(sqlite3_errmsg(m_db)));
        const int64_t key = sqlite3_column_int64(issued, 0);
        sqlite3_reset(issued);
        return key;
    }
    // The plug-in's insert: every column of the table, in its order, "PK" first.
    void insert(const std::string& table, int64_t key, const row_t& row) {
        std::vector<std::string>& columns = m_columns[table];
        sqlite3_stmt*& insert = m_inserts[table];
        if (insert == nullptr) {
            sqlite3_stmt* info = statement("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
            while (sqlite3_step(info) == SQLITE_ROW)
                columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 0)));
            sqlite3_reset(info);
            std::string names;
            std::string marks;
            for (size_t column = 0; column < columns.size(); ++column) {
                names += (column == 0 ? "\"" : ",\"") + columns[column] + "\"";
                marks += (column == 0 ? "?" : ",?") + std::to_string(column + 1);
            }
            insert = statement("INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + marks + ")");
        }
        sqlite3_bind_int64(insert, 1, key);
        for (size_t column = 1; column < columns.size(); ++column) {
            const int mark = static_cast<int>(column) + 1;
            const CValue* value = nullptr;
            for (const auto& [name, given] : row)
                if (columns[column] == name)
                    value = &given;
            if (value == nullptr)
                sqlite3_bind_int64(insert, mark, 0);
            else if (value->integer)
                sqlite3_bind_int64(insert, mark, value->number);
            else
                sqlite3_bind_text(insert, mark, value->text.data(), static_cast<int>(value->text.size()),
                                  SQLITE_STATIC);
        }
        run(insert);
        sqlite3_clear_bindings(insert);
    }

private:
    sqlite3* m_db = nullptr;
    std::map<std::string, sqlite3_stmt*> m_statements;
    std::map<std::string, std::vector<std::string>> m_columns;
    std::map<std::string, sqlite3_stmt*> m_inserts;
    std::map<std::string, sqlite3_stmt*> m_keySteps;
};

void floorAccounts(CFloor& floor, const COptions& options, int64_t perTransaction) {
    const std::vector<const char*>& tables = accountTables();
    for (int64_t account = 0; account < options.accounts; ++account) {
        if (account % perTransaction == 0)
            floor.exec("BEGIN IMMEDIATE");
        std::vector<int64_t> keys;
        for (const char* table : tables)
            keys.push_back(floor.nextKey(table));
        const std::vector<row_t> rows = accountRows(account, keys);
        for (size_t row = 0; row < rows.size(); ++row)
            floor.insert(tables[row], keys[row], rows[row]);
        if ((account + 1) % perTransaction == 0 || account + 1 == options.accounts)
            floor.exec("COMMIT");
    }
}

// One row of the table: what it does through the facade and through the floor, and how many units
// its time is divided by. The setup, when there is one, fills both fresh databases through the
// facade before either side is timed, for scenarios that read.
struct CScenario {
    const char* name;
    const char* unit;
    std::function<int64_t(const COptions&)> units;
    std::function<void(CIDBFacade&, const COptions&)> plugin;
    std::function<void(CFloor&, const COptions&)> floor;
    std::function<void(CIDBFacade&, const COptions&)> setup = nullptr;
    // Rows written straight into the file before either side is timed, for reads of many rows.
    std::function<void(const std::string& file, const COptions&)> prepare = nullptr;
};

// What a scenario adds below its row, such as its slowest page.
std::string g_note;


// The read scenarios' rows: policies in 10 domains (1 to 10), each a member of two that lie 5 apart,
// named in another order than their keys; a user of the domains 1 and 6 reads a fifth of them, each
// through both its memberships.
const char* kUserDomains = "( DI.DOMAIN_ID IN  (1,6))";
const int64_t kPageSize = 100;

void seedPolicies(const std::string& file, const COptions& options) {
    CFloor raw(file);
    raw.exec("BEGIN IMMEDIATE");
    sqlite3_stmt* policy = raw.statement("INSERT INTO tftp_policy (PK, NAME, ENABLED, OID) VALUES (?1, ?2, 1, ?1)");
    sqlite3_stmt* member = raw.statement("INSERT INTO hlx_domain_id (DOMAIN_ID, SRC_PK, SRC_TABLE) VALUES (?1, ?2, ?3)");
    for (int64_t key = 1; key <= options.policies; ++key) {
        char name[32];
        std::snprintf(name, sizeof name, "policy-%07lld", static_cast<long long>((key * 7919) % options.policies));
        sqlite3_bind_int64(policy, 1, key);
        sqlite3_bind_text(policy, 2, name, -1, SQLITE_TRANSIENT);
        raw.run(policy);
        for (const int64_t domain : {1 + key % 10, 1 + (key + 5) % 10}) {
            const std::string source = std::to_string(domain) + "_tftp_policy";
            sqlite3_bind_int64(member, 1, domain);
            sqlite3_bind_int64(member, 2, key);
            sqlite3_bind_text(member, 3, source.c_str(), -1, SQLITE_TRANSIENT);
            raw.run(member);
        }
    }
    raw.exec("COMMIT");
}

// The key pager's window as the console's select sends it, and the row pager's condition.
std::string keyWindow(int64_t from) {
    return "(" + std::string(kUserDomains) + ") AND  (T.pk >= " + std::to_string(from) + ") AND (T.pk < " +
           std::to_string(from + 40000) + ") AND T.PK >= 0";
}
std::string userRows() {
    return std::string(kUserDomains) + " AND T.PK >= 0";
}

CDBQuerySpec policyQuery(const std::string& condition) {
    CDBQuerySpec query;
    query.setTarget("tftp_policy");
    query.setCondition(condition);
    query.setColumns("*");
    query.setTraverseArgument("hlx_domain_mships_links");
    query.setTraverseSource("FAST_SELECT_PK");
    return query;
}

// A traversing page through the facade; the number of records.
int32_t pluginPage(CIDBFacade& db, const std::string& condition, const std::string& sort, CDBRowRange range) {
    CDBQuerySpec query = policyQuery(condition);
    CDBResultList records;
    if (!db.selectTraverse(query, records, "tftp_policy", 6, 20, "asc", sort, &range, kPageSize, 0))
        fail("select of the policies");
    return records.size();
}

// The same select as the plug-in builds it, straight through libsqlite3: the rows read column by column.
const char* kJoin = " FROM \"tftp_policy\" T LEFT JOIN \"hlx_domain_id\" DI ON DI.SRC_PK = T.PK AND DI.SRC_TABLE = "
                    "(DI.DOMAIN_ID & 4294967295) || '_tftp_policy' WHERE ";

sqlite3_stmt* floorSelect(CFloor& floor, const std::string& condition, bool afterKey, const std::string& order) {
    return floor.prepared("SELECT T.*" + std::string(kJoin) + (afterKey ? "T.PK > ?3 AND (" : "(") + condition + ")" +
                          " GROUP BY T.PK ORDER BY " + order + " LIMIT ?1 OFFSET ?2");
}

// Runs the select with its limit, offset and key; the rows and the last key.
int64_t floorRows(sqlite3_stmt* select, int64_t offset, int64_t& key) {
    sqlite3_bind_int64(select, 1, kPageSize);
    sqlite3_bind_int64(select, 2, offset);
    if (sqlite3_bind_parameter_count(select) >= 3)
        sqlite3_bind_int64(select, 3, key);
    int64_t rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(select); ++column)
            sqlite3_column_text(select, column);
        key = sqlite3_column_int64(select, 0);
        ++rows;
    }
    sqlite3_reset(select);
    return rows;
}

int64_t floorPage(CFloor& floor, const std::string& condition, const std::string& order, int64_t offset) {
    sqlite3_stmt* select = floorSelect(floor, condition, false, order);
    int64_t key = 0;
    const int64_t rows = floorRows(select, offset, key);
    sqlite3_finalize(select);
    return rows;
}

// Both sides' D4: the user's rows page by page, continued after the last key, in three passes. A
// page's time is its lowest of the passes, so that a stall of a shared machine decides no maximum,
// while a cost that every pass pays, such as a re-read of earlier rows, still shows. On a machine so
// loaded that a third of the pages wait for a processor, a page may wait in every pass: its time on
// the processor, which no wait enters, is shown beside.
const int kListingPasses = 3;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The slowest and the median of the next pages against the first, and the slowest against the
// median, with the slowest page's number.
std::string pageSpread(const std::vector<double>& pages) {
    const double first = pages.front();
    std::vector<double> next(pages.begin() + 1, pages.end());
    const size_t slowestPage = static_cast<size_t>(std::max_element(next.begin(), next.end()) - next.begin()) + 1;
    std::sort(next.begin(), next.end());
    const double slowest = next.back();
    const double median = next[next.size() / 2];
    char text[160];
    std::snprintf(text, sizeof text, "slowest %.2f (page %zu), median %.2f; slowest / median %.2f",
                  first > 0 ? slowest / first : 0.0, slowestPage, first > 0 ? median / first : 0.0,
                  median > 0 ? slowest / median : 0.0);
    return text;
}

void pluginAllPages(CIDBFacade& db, const COptions&) {
    CDBQuerySpec query = policyQuery(userRows());
    std::vector<double> pages;
    std::vector<double> processor;
    int64_t rows = 0;
    for (int pass = 0; pass < kListingPasses; ++pass) {
        CDBRowRange range;
        CDBResultList records;
        rows = 0;
        for (size_t page = 0;; ++page) {
            records.clear();
            const auto start = std::chrono::steady_clock::now();
            const double startOnProcessor = threadSeconds();
            const bool done = page == 0 ? db.selectTraverse(query, records, "tftp_policy", 6, 20, "asc", "PK", &range,
                                                            kPageSize, 0)
                                        : db.selectNext(query, records, 3, 0, "asc", "selected_tag_sort", kPageSize,
                                                        "tftp_policy");
            const double onProcessor = threadSeconds() - startOnProcessor;
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!done)
                fail("a page of the policies");
            if (records.empty())
                break;
            rows += records.size();
            if (page >= pages.size()) {
                pages.push_back(took);
                processor.push_back(onProcessor);
            }
            pages[page] = std::min(pages[page], took);
            processor[page] = std::min(processor[page], onProcessor);
        }
    }
    if (pages.size() < 2)
        return;
    g_note = "    " + std::to_string(rows) + " rows, " + std::to_string(pages.size()) +
             " pages; next pages against the first: " + pageSpread(pages) + " (goal 2)\n" +
             "    on the processor: " + pageSpread(processor) + "\n";
}

void floorAllPages(CFloor& floor, const COptions&) {
    for (int pass = 0; pass < kListingPasses; ++pass) {
        int64_t key = 0;
        sqlite3_stmt* first = floorSelect(floor, userRows(), false, "T.PK ASC");
        const int64_t rows = floorRows(first, 0, key);
        sqlite3_finalize(first);
        if (rows == 0)
            return;
        sqlite3_stmt* next = floorSelect(floor, userRows(), true, "T.PK ASC");
        while (floorRows(next, 0, key) > 0) {
        }
        sqlite3_finalize(next);
    }
}

// D5: a facade's open with the default statements of every table, as the persistence framework
// builds them; the floor opens the file with the same pragmas and prepares a key select per table.
const std::vector<std::string>& recordTables() {
    static const std::vector<std::string> tables = {
        "hlx_domain_id", "hlx_domain_mships", "hlx_secured_object", "hlx_domain_mships_links", "hlx_accounts",
        "hlx_user_accounts", "hlx_domains", "hlx_domain_name_id", "hlx_bi_domgrp_links", "hlx_domain_groups",
        "hlx_access_control", "hlx_user_access_control", "hlx_keyvalues", "hlx_sample", "hlx_sql_query",
        "hlx_sql_arg", "hlx_sql_arg_links", "hlx_sql_target", "hlx_sql_target_links", "hlx_query_grp_links",
        "hlx_query_groups", "hlx_snmp_query", "hlx_snmp_grp_links", "hlx_snmp_groups", "hlx_capability",
        "hlx_roles", "hlx_role_links", "tftp_policy", "hlx_address"};
    return tables;
}

void pluginOpen(CHost& host, const COptions& options) {
    std::unique_ptr<CIDBFacade> db = host.facade();
    if (!db->open("", options.folder + "/plugin", 23, false))
        fail("open of the database");
    db->configure(&host.settings);
    for (const std::string& table : recordTables())
        for (const CDBStatementTemplate& known : DEFAULT_STATEMENT_TEMPLATES()) {
            CDBTagSpecs specs(known.name, 1);
            CDBTagSpec spec;
            spec.setArgNames(known.keys);
            spec.setArgTypes(known.types);
            spec.setStatement(known.text);
            spec.setCursorNumber(known.cursor);
            spec.setName(known.name);
            specs.insert(known.name, spec);
            if (!db->openStatement(table, specs))
                fail("statement " + known.name + " of " + table);
        }
    db->setReady(true);
}

// Where the plug-in's open spends its time, timed with the plug-in's own parts on a connection of
// the bench's own: the connection with its pragmas and log, the check of the file's layout, and
// the generators raised to the largest keys. The default statements take the rest.
struct COpenParts {
    double connection = 0;
    double schema = 0;
    double generators = 0;
};

void openParts(const std::string& file, COpenParts& parts) {
    auto start = std::chrono::steady_clock::now();
    const auto lap = [&start](double& into) {
        const auto now = std::chrono::steady_clock::now();
        into += std::chrono::duration<double>(now - start).count();
        start = now;
    };
    CSQLiteConnection connection(file);
    connection.setBusyTimeout(10000);
    connection.execute("PRAGMA foreign_keys = OFF; PRAGMA synchronous = FULL; PRAGMA temp_store = MEMORY");
    connection.integer("PRAGMA synchronous");
    connection.text("PRAGMA journal_mode = WAL");
    lap(parts.connection);
    CSQLiteLayout(connection, file).prepare(23, false);
    lap(parts.schema);
    CSQLiteGenerators(connection).raiseToLargestKeys();
    lap(parts.generators);
}

void floorOpen(const std::string& file) {
    CFloor raw(file);
    for (const std::string& table : recordTables())
        for (const char* text : {"SELECT * FROM \"%s\" WHERE PK = ?", "SELECT * FROM \"%s\" WHERE PK > ? ORDER BY PK ASC",
                                 "SELECT MAX(PK) AS MAX FROM \"%s\""}) {
            char sql[160];
            std::snprintf(sql, sizeof sql, text, table.c_str());
            raw.statement(sql);
        }
}

const std::vector<CScenario>& scenarios() {
    static const std::vector<CScenario> table = {
        {"D1 insert accounts, 1 per transaction", "account", [](const COptions& o) { return o.accounts; },
         [](CIDBFacade& db, const COptions& o) { pluginAccounts(db, o, 1); },
         [](CFloor& floor, const COptions& o) { floorAccounts(floor, o, 1); }},
        {"D1 insert accounts, batch per transaction", "account", [](const COptions& o) { return o.accounts; },
         [](CIDBFacade& db, const COptions& o) { pluginAccounts(db, o, o.batch); },
         [](CFloor& floor, const COptions& o) { floorAccounts(floor, o, o.batch); }},
        {"D2 key page, first window (goal 1.5)", "page", [](const COptions&) { return 50; },
         [](CIDBFacade& db, const COptions&) {
             for (int i = 0; i < 50; ++i)
                 pluginPage(db, keyWindow(0), "PK", CDBRowRange());
         },
         [](CFloor& floor, const COptions&) {
             for (int i = 0; i < 50; ++i)
                 floorPage(floor, keyWindow(0), "T.PK ASC", 0);
         },
         nullptr, seedPolicies},
        {"D2 key page, window near the end (goal 1.5)", "page", [](const COptions&) { return 50; },
         [](CIDBFacade& db, const COptions& o) {
             for (int i = 0; i < 50; ++i)
                 pluginPage(db, keyWindow(o.policies - 1000), "PK", CDBRowRange());
         },
         [](CFloor& floor, const COptions& o) {
             for (int i = 0; i < 50; ++i)
                 floorPage(floor, keyWindow(o.policies - 1000), "T.PK ASC", 0);
         },
         nullptr, seedPolicies},
        {"D2 row page by NAME at 3/4 (goal 1.5)", "page", [](const COptions&) { return 5; },
         [](CIDBFacade& db, const COptions& o) {
             const int32_t row = static_cast<int32_t>(o.policies * 3 / 20 + 1);
             for (int i = 0; i < 5; ++i)
                 pluginPage(db, userRows(), "T.NAME", CDBRowRange(row, row + 999));
         },
         [](CFloor& floor, const COptions& o) {
             for (int i = 0; i < 5; ++i)
                 floorPage(floor, userRows(), "T.NAME ASC, T.PK ASC", o.policies * 3 / 20);
         },
         nullptr, seedPolicies},
        {"D3 count of the user's rows (goal 1.2)", "count", [](const COptions&) { return 5; },
         [](CIDBFacade& db, const COptions&) {
             for (int i = 0; i < 5; ++i) {
                 CDBQuerySpec query = policyQuery(userRows());
                 CDBResultList records;
                 if (!db.selectCountTraverse(query, records, "tftp_policy", 2, 20) || records.size() != 1)
                     fail("count of the policies");
             }
         },
         [](CFloor& floor, const COptions&) {
             for (int i = 0; i < 5; ++i) {
                 sqlite3_stmt* count = floor.prepared("SELECT COUNT(*) AS COUNT FROM (SELECT T.PK" + std::string(kJoin) +
                                                      "(" + userRows() + ") GROUP BY T.PK)");
                 int64_t key = 0;
                 floorRows(count, 0, key);
                 sqlite3_finalize(count);
             }
         },
         nullptr, seedPolicies},
        {"D4 the user's rows, next pages by key (goal 2)", "listing", [](const COptions&) { return kListingPasses; },
         pluginAllPages, floorAllPages, nullptr, seedPolicies},
    };
    return table;
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The work's wall-clock time, and its time on the processor, which no wait for a processor or the
// disk enters.
double seconds(const std::function<void()>& work, double& onProcessor) {
    const double start = threadSeconds();
    const double took = seconds(work);
    onProcessor = threadSeconds() - start;
    return took;
}

// A fresh database file made by the plug-in, so that both sides start from the same schema.
std::unique_ptr<CIDBFacade> freshDatabase(CHost& host, const std::string& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::unique_ptr<CIDBFacade> db = host.facade();
    if (!db->open("", folder, 23, true))
        fail("cannot open a database in " + folder);
    // The alias of the domain memberships, as the console's schema gives it.
    hlx::CStringMap aliases;
    aliases.set("hlx_domain_id", "DI");
    db->setTableAliases(&aliases);
    return db;
}

std::string perUnit(double seconds, int64_t units) {
    const double micro = seconds * 1e6 / static_cast<double>(units > 0 ? units : 1);
    char text[32];
    std::snprintf(text, sizeof text, micro >= 1000 ? "%.3f ms" : "%.1f us", micro >= 1000 ? micro / 1000 : micro);
    return text;
}

// D6: console listings through the key pager of the persistence layer, over objects of the key-value
// class written straight into the file: each page is the class's paged select or next page, wrapped
// in an unfiltered list of object pointers and destroyed before the next. The floor reads the same
// rows with SQLite in pages after the last key.
struct CListingFigures {
    double total = 0;
    // The listing's time on the processor, which no wait for a processor enters.
    double processor = 0;
    // The time of every page that brought objects.
    std::vector<double> pages;
    int64_t objects = 0;
    int64_t residentAfterFirst = 0;
    int64_t residentAfter = 0;
};

int64_t residentBytes() {
    long size = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

double elapsedSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of the first or the last n pages (of half the pages, when there are fewer than 2n).
double pagesMedian(const std::vector<double>& pages, size_t n, bool last) {
    if (pages.empty())
        return 0;
    n = std::max<size_t>(1, std::min(n, pages.size() / 2));
    std::vector<double> part = last ? std::vector<double>(pages.end() - static_cast<long>(n), pages.end())
                                    : std::vector<double>(pages.begin(), pages.begin() + static_cast<long>(n));
    std::sort(part.begin(), part.end());
    return part[part.size() / 2];
}

// Rows of hlx_keyvalues with the keys, the class's columns filled.
void seedKeyValues(const std::string& file, const std::vector<int64_t>& keys) {
    CFloor raw(file);
    raw.exec("BEGIN IMMEDIATE");
    sqlite3_stmt* insert = raw.statement(
        "INSERT INTO hlx_keyvalues (PK, KCLASS, SUBCLASS, KKEY, KVALUE, ENABLED, OID, MOD_TIME) "
        "VALUES (?1, 'bench', 'listing', 'key-' || ?1, 'value of key ' || ?1, 1, (?1 + 100) * 16, 1700000000)");
    for (const int64_t key : keys) {
        sqlite3_bind_int64(insert, 1, key);
        raw.run(insert);
    }
    raw.exec("COMMIT");
}

CListingFigures pagerListing(prst_test::Connection& db, bool ascending, int64_t expected) {
    using list_t = CPrstUserClassPtrList<prst_test::TstKeyValue, prst_test::TstKeyValue>;
    prst_test::TstKeyValue& sample = *db.sample;
    // The connector's bounds: the lowest and the highest key of the table.
    std::unique_ptr<prst_test::TstKeyValue> lowest(sample.firstByPK(6));
    std::unique_ptr<prst_test::TstKeyValue> highest(sample.lastByPK(6));
    if (!lowest || !highest)
        fail("the key bounds of hlx_keyvalues");
    CColumnQuery query("TstKeyValue_pk");
    query.prepare("", CPrstSelectArgs(ascending ? "asc" : "desc", "", ""), lowest->id().topLevel().pk(),
                  highest->id().topLevel().pk(), 6, 2, static_cast<int32_t>(kPageSize));
    CListingFigures figures;
    int64_t previous = ascending ? -1 : INT64_MAX;
    const double startOnProcessor = threadSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (size_t page = 0;; ++page) {
        const auto pageStart = std::chrono::steady_clock::now();
        size_t size = 0;
        {
            prst_test::TstKeyValue::list_t* objects =
                page == 0 ? sample.pagedSelect(query) : sample.pagedSelectNext(query);
            for (prst_test::TstKeyValue* object : *objects) {
                const int64_t key = object->id().topLevel().pk();
                if (ascending ? key <= previous : key >= previous)
                    fail("the key pager listed key " + std::to_string(key) + " after " + std::to_string(previous));
                previous = key;
            }
            list_t list(&db.context.session(), objects);
            size = list.size();
        }
        const double took = elapsedSince(pageStart);
        if (page == 0)
            figures.residentAfterFirst = residentBytes();
        if (size == 0)
            break;
        figures.pages.push_back(took);
        figures.objects += static_cast<int64_t>(size);
    }
    figures.total = elapsedSince(start);
    figures.processor = threadSeconds() - startOnProcessor;
    figures.residentAfter = residentBytes();
    if (figures.objects != expected)
        fail("the key pager listed " + std::to_string(figures.objects) + " of " + std::to_string(expected) +
             " objects");
    return figures;
}

CListingFigures floorListing(const std::string& file, bool ascending) {
    CFloor raw(file);
    sqlite3_stmt* select = raw.prepared(ascending
                                            ? "SELECT * FROM hlx_keyvalues T WHERE T.PK > ?1 ORDER BY T.PK LIMIT 100"
                                            : "SELECT * FROM hlx_keyvalues T WHERE T.PK < ?1 ORDER BY T.PK DESC LIMIT 100");
    CListingFigures figures;
    int64_t key = ascending ? INT64_MIN : INT64_MAX;
    const double startOnProcessor = threadSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto pageStart = std::chrono::steady_clock::now();
        sqlite3_bind_int64(select, 1, key);
        int64_t rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(select); ++column)
                sqlite3_column_text(select, column);
            key = sqlite3_column_int64(select, 0);
            ++rows;
        }
        sqlite3_reset(select);
        if (rows == 0)
            break;
        figures.pages.push_back(elapsedSince(pageStart));
        figures.objects += rows;
    }
    figures.total = elapsedSince(start);
    figures.processor = threadSeconds() - startOnProcessor;
    sqlite3_finalize(select);
    return figures;
}

std::string mebibytes(int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

void printListing(const char* name, const CListingFigures& plugin, const CListingFigures& floor) {
    std::printf("%-44s %12s %12s %7.2f   per object\n", name, perUnit(plugin.total, plugin.objects).c_str(),
                perUnit(floor.total, floor.objects).c_str(), floor.total > 0 ? plugin.total / floor.total : 0.0);
    std::printf("    on the processor %12s %12s %7.2f\n", perUnit(plugin.processor, plugin.objects).c_str(),
                perUnit(floor.processor, floor.objects).c_str(),
                floor.processor > 0 ? plugin.processor / floor.processor : 0.0);
    const double first = pagesMedian(plugin.pages, 100, false);
    const double last = pagesMedian(plugin.pages, 100, true);
    std::printf("    %lld objects in %zu pages: %.3f s (floor %.3f s, goal 3 s); page medians, first 100 %s, "
                "last 100 %s: %.2f (goal 1.5; floor %s, %s)\n",
                static_cast<long long>(plugin.objects), plugin.pages.size(), plugin.total, floor.total,
                perUnit(first, 1).c_str(), perUnit(last, 1).c_str(), first > 0 ? last / first : 0.0,
                perUnit(pagesMedian(floor.pages, 100, false), 1).c_str(),
                perUnit(pagesMedian(floor.pages, 100, true), 1).c_str());
    std::printf("    resident memory after the first page %s, after the listing %s: %+.1f MiB (goal 4)\n",
                mebibytes(plugin.residentAfterFirst).c_str(), mebibytes(plugin.residentAfter).c_str(),
                static_cast<double>(plugin.residentAfter - plugin.residentAfterFirst) / (1024.0 * 1024.0));
    std::fflush(stdout);
}

// Both listings of one set of keys, on a fresh database of the persistence test host.
void keyPagerListings(const char* what, const std::vector<int64_t>& keys) {
    prst_test::Host host;
    host.load("kestrel_sqlite");
    {
        prst_test::Connection db(host);
        const std::string file = host.folder.file("kestrel.db");
        seedKeyValues(file, keys);
        const int64_t expected = static_cast<int64_t>(keys.size());
        for (const bool ascending : {true, false}) {
            const CListingFigures plugin = pagerListing(db, ascending, expected);
            const CListingFigures floor = floorListing(file, ascending);
            const std::string name = std::string("D6 key pager ") + (ascending ? "ascending" : "descending") + what;
            printListing(name.c_str(), plugin, floor);
        }
    }
    host.unload();
}

void keyPagerRows(const COptions& options) {
    std::vector<int64_t> keys;
    for (int64_t key = 1; key <= options.objects; ++key)
        keys.push_back(key);
    keyPagerListings(" (goal 30 us)", keys);
    // Past the first key the windows grow through empty ones to their largest step.
    for (int64_t& key : keys)
        key = key == 1 ? 1 : 2000000 + key - 1;
    keys.push_back(2000000 + options.objects);
    keyPagerListings(", keys past 2 000 000", keys);
}

// CF: the console's listing of the policies at its floor. A copy of the daemon's database is read by
// key in pages of 100 with D2's and D4's page selects, each page's membership rows with one more
// select, and every policy written as the console's text: its attributes sorted by name, the domains'
// names sorted, a "-" after each record and the reply's end after each page.
class CConsoleFloor {
public:
    CConsoleFloor(const std::string& file, const std::string& readerDomains) : m_floor(file) {
        sqlite3_stmt* names = m_floor.statement("SELECT DOMAIN_ID, NAME FROM hlx_domain_name_id");
        while (sqlite3_step(names) == SQLITE_ROW)
            m_names[sqlite3_column_int64(names, 0)] = reinterpret_cast<const char*>(sqlite3_column_text(names, 1));
        sqlite3_reset(names);
        std::string ids;
        size_t start = 0;
        while (start <= readerDomains.size() && !readerDomains.empty()) {
            const size_t comma = readerDomains.find(',', start);
            const std::string name =
                readerDomains.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const auto found = std::find_if(m_names.begin(), m_names.end(),
                                            [&](const auto& entry) { return entry.second == name; });
            if (found == m_names.end())
                fail("no domain " + name + " in " + file);
            ids += (ids.empty() ? "" : ",") + std::to_string(found->first);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        const std::string condition =
            ids.empty() ? std::string("T.PK >= 0") : "( DI.DOMAIN_ID IN  (" + ids + ")) AND T.PK >= 0";
        m_first = floorSelect(m_floor, condition, false, "T.PK ASC");
        m_next = floorSelect(m_floor, condition, true, "T.PK ASC");
        std::string marks;
        for (int64_t i = 1; i <= kPageSize; ++i)
            marks += (i == 1 ? "?" : ",?") + std::to_string(i);
        m_members = m_floor.prepared("SELECT SRC_PK, DOMAIN_ID FROM hlx_domain_id WHERE SRC_PK IN (" + marks +
                                     ") AND SRC_TABLE = (DOMAIN_ID & 4294967295) || '_tftp_policy'");
    }
    ~CConsoleFloor() {
        sqlite3_finalize(m_first);
        sqlite3_finalize(m_next);
        sqlite3_finalize(m_members);
    }

    // Every page into the stream; the time of each page that brought rows.
    CListingFigures list(FILE* out) {
        CListingFigures figures;
        int64_t key = 0;
        const double startOnProcessor = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (bool first = true;; first = false) {
            const auto pageStart = std::chrono::steady_clock::now();
            const int64_t rows = _page(first ? m_first : m_next, key, out);
            if (rows == 0)
                break;
            figures.pages.push_back(elapsedSince(pageStart));
            figures.objects += rows;
            if (figures.pages.size() == 10)
                figures.residentAfterFirst = residentBytes();
        }
        std::fflush(out);
        figures.total = elapsedSince(start);
        figures.processor = threadSeconds() - startOnProcessor;
        figures.residentAfter = residentBytes();
        return figures;
    }

private:
    struct CPolicy {
        int64_t key;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::vector<std::string> domains;
    };

    int64_t _page(sqlite3_stmt* select, int64_t& key, FILE* out) {
        sqlite3_bind_int64(select, 1, kPageSize);
        sqlite3_bind_int64(select, 2, 0);
        if (sqlite3_bind_parameter_count(select) >= 3)
            sqlite3_bind_int64(select, 3, key);
        std::vector<CPolicy> page;
        std::map<int64_t, size_t> byKey;
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto column = [select](int index) {
                const unsigned char* value = sqlite3_column_text(select, index);
                return value == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(value));
            };
            CPolicy policy;
            policy.key = sqlite3_column_int64(select, 0);
            // Columns of tftp_policy: PK, NAME, DESCRIPTION, ENABLED, DATA, OID, MOD_TIME, ...
            policy.attributes = {{"data", column(4)},
                                 {"description", column(2)},
                                 {"enabled", sqlite3_column_int64(select, 3) != 0 ? "true" : "false"},
                                 {"mod_time", hlx::CTimeT(sqlite3_column_int64(select, 6)).dateLocal()},
                                 {"name", column(1)},
                                 {"oid", column(5)}};
            byKey[policy.key] = page.size();
            key = policy.key;
            page.push_back(std::move(policy));
        }
        sqlite3_reset(select);
        if (page.empty())
            return 0;
        for (size_t i = 0; i < static_cast<size_t>(kPageSize); ++i) {
            if (i < page.size())
                sqlite3_bind_int64(m_members, static_cast<int>(i) + 1, page[i].key);
            else
                sqlite3_bind_null(m_members, static_cast<int>(i) + 1);
        }
        while (sqlite3_step(m_members) == SQLITE_ROW) {
            const auto found = m_names.find(sqlite3_column_int64(m_members, 1));
            page[byKey[sqlite3_column_int64(m_members, 0)]].domains.push_back(
                found == m_names.end() ? std::to_string(sqlite3_column_int64(m_members, 1)) : found->second);
        }
        sqlite3_reset(m_members);
        std::string text;
        for (CPolicy& policy : page) {
            std::sort(policy.domains.begin(), policy.domains.end());
            std::string domains;
            for (const std::string& name : policy.domains)
                domains += (domains.empty() ? "" : ",") + name;
            for (size_t i = 0; i < policy.attributes.size(); ++i) {
                if (i == 2)
                    text += "domains=" + domains + "\n";
                text += policy.attributes[i].first + "=" + policy.attributes[i].second + "\n";
            }
            text += "-\n";
        }
        text += "code=ack\n\n";
        std::fwrite(text.data(), 1, text.size(), out);
        return static_cast<int64_t>(page.size());
    }

    CFloor m_floor;
    std::map<int64_t, std::string> m_names;
    sqlite3_stmt* m_first = nullptr;
    sqlite3_stmt* m_next = nullptr;
    sqlite3_stmt* m_members = nullptr;
};

// The CF row: one listing of the copy, its figures in fields that bench/run reads.
void consoleFloor(const COptions& options) {
    FILE* out = std::fopen(options.out.empty() ? "/dev/null" : options.out.c_str(), "w");
    if (out == nullptr)
        fail("cannot write " + options.out);
    CListingFigures figures;
    {
        CConsoleFloor floor(options.listing, options.domains);
        figures = floor.list(out);
    }
    std::fclose(out);
    const size_t tenth = std::max<size_t>(1, figures.pages.size() / 10);
    double early = 0;
    double late = 0;
    for (size_t i = 0; i < figures.pages.size() && i < tenth; ++i) {
        early += figures.pages[i];
        late += figures.pages[figures.pages.size() - 1 - i];
    }
    std::printf("CF console listing floor, %s: rows=%lld pages=%zu seconds=%.6f processor_seconds=%.6f "
                "early_seconds=%.6f late_seconds=%.6f\n",
                options.domains.empty() ? "administrator" : options.domains.c_str(),
                static_cast<long long>(figures.objects), figures.pages.size(), figures.total, figures.processor,
                early, late);
    std::fflush(stdout);
}

void usage() {
    std::fprintf(stderr, "usage: db-load [--accounts N] [--batch N] [--policies N] [--objects N] [--only PREFIX] [--dir FOLDER] [--plugins FOLDER] "
                         "[--smoke]\n"
                         "       db-load --only CF --listing FILE [--domains NAME,...] [--out FILE]\n");
    std::exit(1);
}
} // namespace

int main(int argc, char** argv) {
    COptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage();
            return argv[++i];
        };
        if (arg == "--accounts")
            options.accounts = std::stoll(value());
        else if (arg == "--batch")
            options.batch = std::stoll(value());
        else if (arg == "--only")
            options.only = value();
        else if (arg == "--dir")
            options.folder = value();
        else if (arg == "--plugins")
            options.plugins = value();
        else if (arg == "--policies")
            options.policies = std::stoll(value());
        else if (arg == "--objects")
            options.objects = std::stoll(value());
        else if (arg == "--listing")
            options.listing = value();
        else if (arg == "--domains")
            options.domains = value();
        else if (arg == "--out")
            options.out = value();
        else if (arg == "--smoke")
            options.accounts = 20, options.batch = 10, options.policies = 200, options.objects = 1000;
        else
            usage();
    }
    if (options.accounts < 1 || options.batch < 1 || options.policies < 20 || options.objects < 2)
        usage();
    if (options.only == "CF") {
        if (options.listing.empty())
            usage();
        consoleFloor(options);
        return 0;
    }
    const bool ownFolder = options.folder.empty();
    if (ownFolder) {
        char pattern[] = "/tmp/db-load-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            fail("cannot make a folder");
        options.folder = pattern;
    }

    CHost host(options.plugins);
    std::printf("%-44s %12s %12s %7s\n", "scenario", "plug-in", "floor", "ratio");
    for (const CScenario& scenario : scenarios()) {
        if (!options.only.empty() && std::string(scenario.name).rfind(options.only, 0) != 0)
            continue;
        const int64_t units = scenario.units(options);
        double plugin = 0;
        double pluginProcessor = 0;
        {
            std::unique_ptr<CIDBFacade> db = freshDatabase(host, options.folder + "/plugin");
            if (scenario.setup)
                scenario.setup(*db, options);
            if (scenario.prepare)
                scenario.prepare(options.folder + "/plugin/kestrel.db", options);
            plugin = seconds([&] { scenario.plugin(*db, options); }, pluginProcessor);
        }
        double floor = 0;
        double floorProcessor = 0;
        {
            std::unique_ptr<CIDBFacade> db = freshDatabase(host, options.folder + "/floor");
            if (scenario.setup)
                scenario.setup(*db, options);
            db->close();
            if (scenario.prepare)
                scenario.prepare(options.folder + "/floor/kestrel.db", options);
            CFloor raw(options.folder + "/floor/kestrel.db");
            floor = seconds([&] { scenario.floor(raw, options); }, floorProcessor);
        }
        std::printf("%-44s %12s %12s %7.2f   per %s\n", scenario.name, perUnit(plugin, units).c_str(),
                    perUnit(floor, units).c_str(), floor > 0 ? plugin / floor : 0.0, scenario.unit);
        // A loaded machine stretches either side's wall-clock time at random; their time on the
        // processor shows their cost alone.
        std::printf("    on the processor %12s %12s %7.2f\n", perUnit(pluginProcessor, units).c_str(),
                    perUnit(floorProcessor, units).c_str(), floorProcessor > 0 ? pluginProcessor / floorProcessor : 0.0);
        std::printf("%s", g_note.c_str());
        g_note.clear();
        std::fflush(stdout);
    }
    if (options.only.empty() || std::string("D5").rfind(options.only, 0) == 0) {
        freshDatabase(host, options.folder + "/plugin")->close();
        const double plugin = seconds([&] {
            for (int i = 0; i < 20; ++i)
                pluginOpen(host, options);
        });
        const double floor = seconds([&] {
            for (int i = 0; i < 20; ++i)
                floorOpen(options.folder + "/plugin/kestrel.db");
        });
        const double opens = seconds([&] {
            for (int i = 0; i < 20; ++i) {
                std::unique_ptr<CIDBFacade> db = host.facade();
                if (!db->open("", options.folder + "/plugin", 23, false))
                    fail("open of the database");
            }
        });
        COpenParts parts;
        for (int i = 0; i < 20; ++i)
            openParts(options.folder + "/plugin/kestrel.db", parts);
        std::printf("%-44s %12s %12s %7.2f   per %s\n", "D5 open and the default statements, 29 tables",
                    perUnit(plugin, 20).c_str(), perUnit(floor, 20).c_str(), floor > 0 ? plugin / floor : 0.0, "open");
        std::printf("    the open alone %s (connection %s, schema check %s, generators %s), the statements %s\n",
                    perUnit(opens, 20).c_str(), perUnit(parts.connection, 20).c_str(),
                    perUnit(parts.schema, 20).c_str(), perUnit(parts.generators, 20).c_str(),
                    perUnit(std::max(plugin - opens, 0.0), 20).c_str());
    }
    if (options.only.empty() || std::string("D6").rfind(options.only, 0) == 0)
        keyPagerRows(options);
    if (ownFolder)
        std::filesystem::remove_all(options.folder);
    return 0;
}
