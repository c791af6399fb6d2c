// db-load: drives the SQLite plug-in's facade, loaded by the host's own loader, through the scenarios
// of the table below, and the same rows through plain libsqlite3 with the same schema, pragmas,
// statements and transaction sizes: the floor. Prints one table of scenario, plug-in time, floor time
// and their ratio.
#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CIDBFacade.h"
#include "oodb/CIDBFacadeFactory.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <chrono>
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
    int64_t batch = 1000;
    std::string only;
    std::string folder;
    std::string plugins = HLX_KESTRELD_PLUGIN_DIR;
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

// The rows of one device account as a console insert writes them: the account, its secured object,
// the memberships, two domain ids and the two links from the memberships to them. keys holds each
// row's key, in the order of accountTables().
const std::vector<const char*>& accountTables() {
    static const std::vector<const char*> tables = {"hlx_accounts",  "hlx_secured_object",      "hlx_domain_mships",
                                                    "hlx_domain_id", "hlx_domain_id",           "hlx_domain_mships_links",
                                                    "hlx_domain_mships_links"};
    return tables;
}

std::vector<row_t> accountRows(int64_t account, const std::vector<int64_t>& keys) {
    const int64_t now = 1700000000 + account;
    const std::string source = std::to_string(keys[0]);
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
         {"SECURED_REF_CL", text("CPrstSecuredObjectImpl")}},
        {{"DOM_MEMBERSHIPS_REF", number(keys[2])}, {"DOM_MEMBERSHIPS_REF_CL", text("CPrstDomainMemberships")}},
        {{"DOM_LIST", number(keys[5])}, {"DOM_LIST_SC", text("")}},
    };
    for (int i = 0; i < 2; ++i)
        rows.push_back({{"DOMAIN_ID", number(1 + i)},
                        {"SRC_PK", number(keys[0])},
                        {"SRC_TABLE", text(std::to_string(1 + i) + "_hlx_accounts")},
                        {"DOMAIN_TYPE", number(i)}});
    for (int i = 0; i < 2; ++i)
        rows.push_back({{"SRC_ATTR_REF", number(keys[2])},
                        {"SRC_ATTR_REF_CL", text("CPrstDomainMemberships")},
                        {"DEST_ATTR_REF", number(keys[3 + i])},
                        {"DEST_ATTR_REF_CL", text("CPrstDomainID")},
                        {"SRC_ATTR_NAME", text("DOM_LIST")},
                        {"DEST_ATTR_NAME", text("")},
                        {"DEST_SEQ_KEY", number(i)},
                        {"DEST_NAME_KEY", text("")}});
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
        exec("PRAGMA foreign_keys = OFF; PRAGMA synchronous = FULL; PRAGMA journal_mode = WAL");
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
// its time is divided by.
struct CScenario {
    const char* name;
    const char* unit;
    std::function<int64_t(const COptions&)> units;
    std::function<void(CIDBFacade&, const COptions&)> plugin;
    std::function<void(CFloor&, const COptions&)> floor;
};

const std::vector<CScenario>& scenarios() {
    static const std::vector<CScenario> table = {
        {"D1 insert accounts, 1 per transaction", "account", [](const COptions& o) { return o.accounts; },
         [](CIDBFacade& db, const COptions& o) { pluginAccounts(db, o, 1); },
         [](CFloor& floor, const COptions& o) { floorAccounts(floor, o, 1); }},
        {"D1 insert accounts, batch per transaction", "account", [](const COptions& o) { return o.accounts; },
         [](CIDBFacade& db, const COptions& o) { pluginAccounts(db, o, o.batch); },
         [](CFloor& floor, const COptions& o) { floorAccounts(floor, o, o.batch); }},
    };
    return table;
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A fresh database file made by the plug-in, so that both sides start from the same schema.
std::unique_ptr<CIDBFacade> freshDatabase(CHost& host, const std::string& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::unique_ptr<CIDBFacade> db = host.facade();
    if (!db->open("", folder, 23, true))
        fail("cannot open a database in " + folder);
    return db;
}

std::string perUnit(double seconds, int64_t units) {
    const double micro = seconds * 1e6 / static_cast<double>(units > 0 ? units : 1);
    char text[32];
    std::snprintf(text, sizeof text, micro >= 1000 ? "%.3f ms" : "%.1f us", micro >= 1000 ? micro / 1000 : micro);
    return text;
}

void usage() {
    std::fprintf(stderr, "usage: db-load [--accounts N] [--batch N] [--only PREFIX] [--dir FOLDER] [--plugins FOLDER] "
                         "[--smoke]\n");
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
        else if (arg == "--smoke")
            options.accounts = 20, options.batch = 10;
        else
            usage();
    }
    if (options.accounts < 1 || options.batch < 1)
        usage();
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
        {
            std::unique_ptr<CIDBFacade> db = freshDatabase(host, options.folder + "/plugin");
            plugin = seconds([&] { scenario.plugin(*db, options); });
        }
        double floor = 0;
        {
            freshDatabase(host, options.folder + "/floor")->close();
            CFloor raw(options.folder + "/floor/kestrel.db");
            floor = seconds([&] { scenario.floor(raw, options); });
        }
        std::printf("%-44s %12s %12s %7.2f   per %s\n", scenario.name, perUnit(plugin, units).c_str(),
                    perUnit(floor, units).c_str(), floor > 0 ? plugin / floor : 0.0, scenario.unit);
        std::fflush(stdout);
    }
    if (ownFolder)
        std::filesystem::remove_all(options.folder);
    return 0;
}
