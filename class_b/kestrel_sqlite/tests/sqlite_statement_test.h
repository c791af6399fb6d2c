#pragma once

// Named statements and fast selects on a facade of the loaded plug-in, over rows that the test writes
// past the plug-in, through a connection of its own.

#include "sqlite_test_host.h"

#include "kestrel_sqlite/CSQLiteConnection.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBQuerySpec.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBTagSpecs.h"
#include "standard/CStringMap.h"

#include <string>
#include <vector>

namespace sqlite_test {

const std::string STRING_TYPE = "[__DB_TYPE_STRING__]";
const std::string LONG_TYPE = "[__DB_TYPE_LONG__]";

// A holder as the builders of the persistence framework make it.
inline CDBTagSpecs tagSpecs(const std::string& name, const std::string& statement, const std::string& argNames,
                            const std::string& argTypes, int32_t cursor = -1, int32_t serial = 1) {
    CDBTagSpecs specs(name, serial);
    CDBTagSpec spec;
    spec.setStatementType(2);
    spec.setCursorClause(3);
    spec.setArgNames(argNames.empty() ? NO_KEY_DEFINED() : argNames);
    spec.setArgTypes(argTypes);
    spec.setStatement(statement);
    spec.setTransactionKind(4);
    spec.setCursorNumber(cursor);
    spec.setTableNumber(0);
    spec.setName(name);
    specs.insert(name, spec);
    return specs;
}

// The keys of the records, in their order.
inline std::vector<int64_t> keysOf(const CDBResultList& records) {
    std::vector<int64_t> keys;
    for (const CDBResultPtr& record : records)
        keys.push_back(std::stoll(record->get("PK")));
    return keys;
}

class Statements : public SQLitePlugin {
protected:
    Statements() : db(opened()) {}

    // Statements run on the file past the plug-in.
    void sql(const std::string& text) { CSQLiteConnection(database()).execute(text); }

    bool open(const std::string& table, const std::string& name, const std::string& statement,
              const std::string& argNames = "", const std::string& argTypes = STRING_TYPE) {
        CDBTagSpecs specs = tagSpecs(name, statement, argNames, argTypes);
        return db->openStatement(table, specs);
    }
    bool has(const std::string& table, const std::string& name) {
        CDBTagSpecs specs(name, 1);
        return db->hasStatement(table, specs);
    }

    // A fast select as the persistence proxy asks for it; the records replace those of the list.
    bool fast(const std::string& table, const std::string& name, const std::string& arguments, int32_t count,
              CDBResultList& records) {
        CDBQuerySpec query;
        query.setTarget(name);
        query.setColumns("*");
        query.setArguments(hlx::CStringMap(arguments));
        records.clear();
        return db->fastSelect(query, records, 2, 0, count, table, 2);
    }
    bool next(const std::string& table, int32_t count, CDBResultList& records) {
        CDBQuerySpec query;
        records.clear();
        return db->fastSelectNext(query, records, 4, 0, count, table);
    }
    // The keys of a fast select, a test failure when it fails.
    std::vector<int64_t> fastKeys(const std::string& table, const std::string& name, const std::string& arguments,
                                  int32_t count) {
        CDBResultList records;
        EXPECT_TRUE(fast(table, name, arguments, count, records)) << host.takeFailure();
        return keysOf(records);
    }
    std::vector<int64_t> nextKeys(const std::string& table, int32_t count) {
        CDBResultList records;
        EXPECT_TRUE(next(table, count, records)) << host.takeFailure();
        return keysOf(records);
    }

    facade_t db;
};

} // namespace sqlite_test
