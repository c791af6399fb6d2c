// Selects, counts and next pages over conditions.
#include "kestrel_sqlite/CSQLiteFacade.h"

bool CSQLiteFacade::select(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                           const std::string& sortOrder, const std::string& sortColumn, int32_t count,
                           const std::string& table) {
    return _notSupportedFalse("CSQLiteFacade::select");
}

bool CSQLiteFacade::selectCount(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, const std::string& table) {
    return _notSupportedFalse("CSQLiteFacade::selectCount");
}

bool CSQLiteFacade::selectTraverse(CDBQuerySpec& query, CDBResultList& records, const std::string& table,
                                   int32_t dbMode, int32_t depth, const std::string& sortOrder,
                                   const std::string& sortColumn, CDBRowRange* range, int32_t count,
                                   int32_t reserved) {
    return _notSupportedFalse("CSQLiteFacade::selectTraverse");
}

bool CSQLiteFacade::selectCountTraverse(CDBQuerySpec& query, CDBResultList& records, const std::string& table,
                                        int32_t dbMode, int32_t depth) {
    return _notSupportedFalse("CSQLiteFacade::selectCountTraverse");
}

bool CSQLiteFacade::selectNext(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                               const std::string& sortOrder, const std::string& sortColumn, int32_t count,
                               const std::string& table) {
    return _notSupportedFalse("CSQLiteFacade::selectNext");
}
