// Writes, refreshes and rollbacks of records, and the write transaction.
#include "kestrel_sqlite/CSQLiteFacade.h"

bool CSQLiteFacade::commitRecord(CDBResultPtr& record, int32_t dbMode) {
    return _notSupportedFalse("CSQLiteFacade::commitRecord");
}

bool CSQLiteFacade::refreshRecord(CDBResultPtr& record, int32_t dbMode) {
    return _notSupportedFalse("CSQLiteFacade::refreshRecord");
}

bool CSQLiteFacade::rollbackRecord(CDBResultPtr& record, int32_t dbMode) {
    return _notSupportedFalse("CSQLiteFacade::rollbackRecord");
}

void CSQLiteFacade::setAccess(const std::string& table, int32_t access, bool flag) {
    const char* where = "CSQLiteFacade::setAccess";
    // Reads need no transaction; 0 begins the write transaction.
    _run(where, [&] {
        _database(where);
        if (access == 0)
            _notSupported(where);
    });
}

void CSQLiteFacade::setAccessMode(const std::string& table, int32_t mode) {
    // Without a write transaction there is nothing to end.
}

void CSQLiteFacade::cancelAccess(const std::string& table) {
    // Without a write transaction there is nothing to roll back.
}
