// Named statements and fast selects.
#include "kestrel_sqlite/CSQLiteFacade.h"

bool CSQLiteFacade::openStatement(const std::string& table, CDBTagSpecs& specs) {
    return _notSupportedFalse("CSQLiteFacade::openStatement");
}

bool CSQLiteFacade::hasStatement(const std::string& table, CDBTagSpecs& specs) {
    const char* where = "CSQLiteFacade::hasStatement";
    // No statement is ever open on this facade yet.
    return _runOrFalse(where, [&] {
        _database(where);
        return false;
    });
}

bool CSQLiteFacade::fastSelect(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                               int32_t count, const std::string& table, int32_t kind) {
    return _notSupportedFalse("CSQLiteFacade::fastSelect");
}

bool CSQLiteFacade::fastSelectNext(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                                   int32_t count, const std::string& table) {
    return _notSupportedFalse("CSQLiteFacade::fastSelectNext");
}
