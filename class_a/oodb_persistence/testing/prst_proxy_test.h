#pragma once

// A persistence context on the product table hlx_keyvalues through the test host, with rows written
// straight into the database file.

#include "oodb_persistence/testing/prst_failure.h"

#include "oodb/CDBException.h"
#include "oodb/CDBResultClone.h"
#include "oodb_persistence/CPrstSelectArgs.h"
#include "oodb_persistence/testing/CPrstTestContext.h"
#include "oodb_persistence/testing/CPrstTestHost.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace prst_test {

using strings = std::vector<std::string>;

// The keys of the records, in order.
inline std::vector<int> keysOf(const CDBResultList& records) {
    std::vector<int> keys;
    for (const CDBResultPtr& record : records)
        keys.push_back(std::stoi(record->get("PK")));
    return keys;
}

class KeyValues : public ::testing::Test {
protected:
    static constexpr const char* kTable = "hlx_keyvalues";

    KeyValues() {
        host.load();
        recorder = host.recorder();
        context.open();
    }

    // The proxy of hlx_keyvalues, built with the declared columns.
    CPrstDBProxy& build(int32_t proxyMode = 0, const CDBTypeStringMap& columns = CDBTypeStringMap()) {
        context.build({CPrstTestContext::table(kTable, columns)}, proxyMode);
        return context.proxy(kTable);
    }

    // Rows of hlx_keyvalues by key and KKEY, written by a connection of their own.
    void insertRows(const std::vector<std::pair<int, std::string>>& rows) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(host.folder.file("kestrel.db").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 30000);
        for (const auto& [key, kkey] : rows) {
            sqlite3_stmt* statement = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO hlx_keyvalues (PK, KKEY) VALUES (?, ?)", -1, &statement,
                                         nullptr),
                      SQLITE_OK);
            sqlite3_bind_int(statement, 1, key);
            sqlite3_bind_text(statement, 2, kkey.c_str(), -1, SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
    }
    void insertKeys(int first, int last) {
        std::vector<std::pair<int, std::string>> rows;
        for (int key = first; key <= last; ++key)
            rows.emplace_back(key, "k" + std::to_string(key));
        insertRows(rows);
    }

    CPrstTestHost host;
    CIFacadeRecorder* recorder = nullptr;
    // The default proxies: the spec file's statements would add to the default set.
    CPrstTestContext context{&host, false};
};

} // namespace prst_test
