#pragma once

// Writes through facades of the loaded plug-in, checked through a connection of the test's own.

#include "sqlite_test_host.h"

#include "kestrel_sqlite/CSQLiteConnection.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultPtr.h"

#include <map>
#include <memory>
#include <string>

namespace sqlite_test {

using record_t = std::unique_ptr<CDBResultPtr>;

// Sets the fields as the persistence framework does before a commit: the record of a modified
// attribute gets its value and the changed and has-data flags.
inline void change(CDBResultClone& record, const std::map<std::string, std::string>& fields) {
    for (const auto& [column, value] : fields)
        record.set(column, value);
    record.setModified(true);
    record.setHasData(true);
}

class Writes : public SQLitePlugin {
protected:
    Writes() : db(opened()) {}

    record_t made(CIDBFacade& facade, const std::string& table = "tftp_policy") {
        return record_t(facade.newRecord(false, table, 0));
    }
    // A record standing for the stored row of the key, as a select would give it.
    record_t stored(CIDBFacade& facade, const std::string& table, const std::string& key) {
        record_t record(facade.newRecord(true, table, 0));
        (*record)->set("PK", key);
        return record;
    }
    // A new record with the fields, committed; a test failure when the commit fails.
    record_t inserted(CIDBFacade& facade, const std::map<std::string, std::string>& fields,
                      const std::string& table = "tftp_policy") {
        record_t record = made(facade, table);
        change(**record, fields);
        EXPECT_TRUE(facade.commitRecord(*record, 6)) << host.takeFailure();
        return record;
    }

    int64_t count(const std::string& table = "tftp_policy", const std::string& where = "true") {
        return CSQLiteConnection(database()).integer("SELECT count(*) FROM \"" + table + "\" WHERE " + where);
    }
    std::string column(const std::string& table, const std::string& column, const std::string& key) {
        return CSQLiteConnection(database()).text("SELECT \"" + column + "\" FROM \"" + table + "\" WHERE PK = " + key);
    }

    facade_t db;
};

} // namespace sqlite_test
