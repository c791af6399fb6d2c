// Selects, counts and next pages over conditions.
#include "kestrel_sqlite/CSQLiteFacade.h"

#include "kestrel_sqlite/CSQLiteConditionSelect.h"
#include "kestrel_sqlite/CSQLiteSchema.h"
#include "oodb/CDBQuerySpec.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBRowRange.h"

bool CSQLiteFacade::select(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                           const std::string& sortOrder, const std::string& sortColumn, int32_t count,
                           const std::string& table) {
    return _selectRows("CSQLiteFacade::select", query, records, table, false, sortOrder, sortColumn, CDBRowRange(),
                       count);
}

bool CSQLiteFacade::selectCount(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, const std::string& table) {
    return _count("CSQLiteFacade::selectCount", query, records, table, false);
}

bool CSQLiteFacade::selectTraverse(CDBQuerySpec& query, CDBResultList& records, const std::string& table,
                                   int32_t dbMode, int32_t depth, const std::string& sortOrder,
                                   const std::string& sortColumn, CDBRowRange* range, int32_t count,
                                   int32_t reserved) {
    // Every class is simple: the rows of the table are the whole objects, at every depth.
    return _selectRows("CSQLiteFacade::selectTraverse", query, records, table, true, sortOrder, sortColumn,
                       range != nullptr ? *range : CDBRowRange(), count);
}

bool CSQLiteFacade::selectCountTraverse(CDBQuerySpec& query, CDBResultList& records, const std::string& table,
                                        int32_t dbMode, int32_t depth) {
    return _count("CSQLiteFacade::selectCountTraverse", query, records, table, true);
}

// The query passed in is not what continues: after a count the framework passes the count's.
bool CSQLiteFacade::selectNext(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                               const std::string& sortOrder, const std::string& sortColumn, int32_t count,
                               const std::string& table) {
    const char* where = "CSQLiteFacade::selectNext";
    return _runOrFalse(where, HLX_MSG("Cannot run the next page of table '%1'.").push(table), [&] {
        _database(where);
        const CSQLiteTable& known = _table(table, where);
        const auto cursor = m_selectCursors.find(known.name());
        if (cursor == m_selectCursors.end())
            hlx::raise<CDBException<14>>(HLX_SITE(where),
                                         HLX_MSG("There is no select of table '%1' to continue.").push(table),
                                         HLX_MSG("No select."));
        if (m_nextPageFault)
            m_nextPageFault(table);
        _bounded(known, [&] { cursor->second->page(count, records); });
        return true;
    });
}

bool CSQLiteFacade::_selectRows(const char* where, const CDBQuerySpec& query, CDBResultList& records,
                                const std::string& table, bool traverse, const std::string& sortOrder,
                                const std::string& sortColumn, const CDBRowRange& range, int32_t count) {
    // A select that fails leaves nothing for the next pages to continue.
    m_selectCursors.erase(table);
    return _runOrFalse(where, HLX_MSG("Cannot select from table '%1'.").push(table), [&] {
        CSQLiteConnection& database = _database(where);
        const CSQLiteTable& known = _table(table, where);
        const CSQLiteConditionSelect select(database, known, m_tableAliases, query, traverse, sortOrder, sortColumn);
        auto cursor = std::make_unique<CSQLiteSelectCursor>(known, select.compileRows(), select.byKey(),
                                                            select.descending(), range);
        _bounded(known, [&] { cursor->page(count, records); });
        m_selectCursors[known.name()] = std::move(cursor);
        return true;
    });
}

bool CSQLiteFacade::_count(const char* where, const CDBQuerySpec& query, CDBResultList& records,
                           const std::string& table, bool traverse) {
    return _runOrFalse(where, HLX_MSG("Cannot count the rows of table '%1'.").push(table), [&] {
        CSQLiteConnection& database = _database(where);
        const CSQLiteTable& known = _table(table, where);
        const CSQLiteConditionSelect select(database, known, m_tableAliases, query, traverse, "", "");
        const std::unique_ptr<CSQLiteStatement> counted = select.compileCount();
        int64_t rows = 0;
        _bounded(known, [&] {
            if (counted->step())
                rows = counted->integer(0);
            counted->reset();
        });
        CDBResultPtr record(known.prototype()->newClone(0));
        record->clear();
        record->set("COUNT", rows);
        record->setHasData(true);
        record->setModified(false);
        records.push_back(record);
        return true;
    });
}

void CSQLiteFacade::_bounded(const CSQLiteTable& table, const std::function<void()>& body) {
    try {
        const CSQLiteDeadline deadline(_database("CSQLiteFacade::_bounded"), m_queryTimeLimit);
        body();
    } catch (const CSQLiteError& e) {
        if (!CSQLiteDeadline::isInterrupt(e))
            throw;
        hlx::raise<CDBException<14>>(
            HLX_SITE("CSQLiteFacade::_bounded"),
            HLX_MSG("The query on table '%1' took longer than 30 seconds and was stopped.").push(table.name()),
            HLX_MSG("The query was interrupted."));
    }
}
