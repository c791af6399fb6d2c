#include "oodb/CIDBFacade.h"

#include "oodb/CDBResultClone.h"

CIDBFacade::~CIDBFacade() = default;

bool CIDBFacade::fastSelectValues(CDBQuerySpec& query, const std::vector<std::string>& columns,
                                  std::vector<std::vector<std::string>>& rows, int32_t dbMode, const std::string& table,
                                  int32_t kind) {
    const int32_t rowsPerPage = 500;
    CDBResultList page;
    if (!fastSelect(query, page, dbMode, 0, rowsPerPage, table, kind))
        return false;
    for (;;) {
        for (const CDBResultPtr& record : page) {
            std::vector<std::string>& row = rows.emplace_back();
            for (const std::string& column : columns)
                row.push_back(record->get(column));
        }
        // A short page is the last.
        if (page.size() < rowsPerPage)
            return true;
        page.clear();
        if (!fastSelectNext(query, page, dbMode, 0, rowsPerPage, table))
            return false;
    }
}

void CIDBFacade::beginRead() {}

void CIDBFacade::endRead() {}

bool CIDBFacade::fileMoved() const {
    return false;
}
