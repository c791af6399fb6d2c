// Tables, new records and key generators.
#include "kestrel_sqlite/CSQLiteFacade.h"

#include "kestrel_sqlite/CSQLiteGenerators.h"
#include "kestrel_sqlite/CSQLiteRecord.h"
#include "kestrel_sqlite/CSQLiteSchema.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"

#include <algorithm>

void CSQLiteFacade::prepareTable(const std::string& table, const std::string& path) {
    const char* where = "CSQLiteFacade::prepareTable";
    _run(where, [&] {
        _database(where);
        _table(table, where);
    });
}

void CSQLiteFacade::columnTypes(const std::string& table, CDBTypeStringMap& types) {
    const char* where = "CSQLiteFacade::columnTypes";
    _run(where, [&] {
        _database(where);
        types = _table(table, where).definitions();
    });
}

const CDBTypeStringMap& CSQLiteFacade::columnDefinitions(const std::string& table) {
    const char* where = "CSQLiteFacade::columnDefinitions";
    // The schema's map, which outlives every facade.
    return _run(where, [&]() -> const CDBTypeStringMap& {
        _database(where);
        return _table(table, where).definitions();
    });
}

CDBResultPtr* CSQLiteFacade::newRecord(bool transient, const std::string& table, int32_t reserved) {
    const char* where = "CSQLiteFacade::newRecord";
    // The message is made only for a failure: a key is issued for every record written.
    const auto failed = [&] { return HLX_MSG("Cannot issue a new key for table '%1'.").push(table); };
    return _run(where, failed, [&] {
        _database(where);
        return new CDBResultPtr(_newRecord(_table(table, where), transient, where));
    });
}

bool CSQLiteFacade::createTraverse(const std::string& table, const std::string& traverseSource,
                                   CDBResultList& records, int32_t option, int32_t depth, bool transient,
                                   int32_t reserved) {
    const char* where = "CSQLiteFacade::createTraverse";
    // Every class of the system lives in one record, so the traversal makes just that one; as with
    // newRecord, a transient one takes no key.
    return _runOrFalse(where, HLX_MSG("Cannot issue a new key for table '%1'.").push(table), [&] {
        _database(where);
        records.push_back(_newRecord(_table(table, where), transient, where));
        return true;
    });
}

int32_t CSQLiteFacade::generatorValue(const std::string& table) {
    const char* where = "CSQLiteFacade::generatorValue";
    return _run(where, HLX_MSG("Cannot read the key generator of table '%1'.").push(table), [&] {
        CSQLiteConnection& database = _database(where);
        return CSQLiteGenerators(database).last(_table(table, where).name());
    });
}

void CSQLiteFacade::setGeneratorValue(int32_t value, const std::string& table) {
    const char* where = "CSQLiteFacade::setGeneratorValue";
    _run(where, HLX_MSG("Cannot set the key generator of table '%1'.").push(table), [&] {
        CSQLiteConnection& database = _database(where);
        const CSQLiteTable& known = _table(table, where);
        if (value < 0 || value > CSQLiteGenerators::kLastKey)
            hlx::raise<CDBException<14>>(
                HLX_SITE(where), HLX_MSG("Generator value %1 for table '%2' is out of range.").push(value).push(table),
                HLX_MSG("Keys run from 1 to 2147483646."));
        CSQLiteGenerators(database).raise(known.name(), value);
    });
}

CDBResultPtr CSQLiteFacade::_newRecord(const CSQLiteTable& table, bool transient, const char* where) {
    int32_t key = 0;
    if (!transient && !CSQLiteGenerators(_database(where)).next(table.name(), key))
        hlx::raise<CDBException<14>>(HLX_SITE(where),
                                     HLX_MSG("The key generator of table '%1' is exhausted.").push(table.name()),
                                     HLX_MSG("Keys run from 1 to 2147483646."));
    // Taken in the write transaction, whose roll-back must not give the key out again.
    if (!transient && m_writeOpen) {
        int32_t& last = m_issuedKeys[table.name()];
        last = std::max(last, key);
    }
    // Never pooled: every call makes a fresh record.
    CDBResultPtr record(table.prototype()->newClone(0));
    if (!transient) {
        record->setPk(static_cast<uint32_t>(key));
        // Its first commit inserts it.
        CSQLiteRecord::setRowOf(*record, CSQLiteRecord::Row::unstored);
    }
    return record;
}
