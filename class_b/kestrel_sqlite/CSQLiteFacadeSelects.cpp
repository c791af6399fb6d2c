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
    // The default row range stands for a caller that gives none, as in selectTraverse when its
    // range is null. dbMode and reserved have no effect here.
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
    // Continues from the cursor that _selectRows stored for the table. Of the arguments, only the
    // table, the list and the page size in count matter: the condition and sort order were fixed
    // when the cursor was made.
    const char* where = "CSQLiteFacade::selectNext";
    const auto failed = [&] { return HLX_MSG("Cannot run the next page of table '%1'.").push(table); };
    return _runOrFalse(where, failed, [&] {
        _database(where);
        const CSQLiteTable& known = _table(table, where);
        const auto cursor = m_selectCursors.find(known.name());
        if (cursor == m_selectCursors.end())
            hlx::raise<CDBException<14>>(HLX_SITE(where),
                                         HLX_MSG("There is no select of table '%1' to continue.").push(table),
                                         HLX_MSG("No select."));
        // When set, this runs after the cursor is found and before the page is read, so an
        // exception from it leaves the lambda by the same way as one from the page itself.
        if (m_nextPageFault)
            m_nextPageFault(table);
        // Each page gets a deadline of its own, so the time a caller spends between two pages does
        // not count. A page that fails leaves the cursor in the map.
        _bounded(known, [&] { cursor->second->page(count, records); });
        return true;
    });
}

namespace {
// The whole text of a select or count, each part with its length before it, so that no two differ
// only in where one part ends. The depth is not in it: every class is simple, so that it changes
// nothing of the statements.
std::string selectText(const CSQLiteTable& table, const CDBQuerySpec& query, bool traverse,
                       const std::string& sortOrder, const std::string& sortColumn, bool count) {
    // The text is the key of m_selectCache. Table "ab" with condition "c" starts "2:ab1:c", while
    // table "a" with condition "bc" starts "1:a2:bc"; joined without lengths, both would read
    // "abc" and share one compiled select.
    std::string text;
    for (const std::string& part : {table.name(), query.condition(), traverse ? query.traverseArgument() : "",
                                    sortOrder, sortColumn})
        text += std::to_string(part.size()) + ":" + part;
    // The two marks keep a traversal apart from a plain select, and a count apart from a select of
    // rows. A plain select of table "ORDERS" with condition "ID=5" and no sorting gives
    // "6:ORDERS4:ID=50:0:0:-R".
    return text + (traverse ? "T" : "-") + (count ? "C" : "R");
}
} // namespace

// Gives the cached select of this text, or compiles a new one. It does not put a new one into the
// cache: both callers do that with keep after the select has run, so a run that throws never gets
// that far. The text must come from selectText with the same arguments, or a select of another
// query would be returned.
std::shared_ptr<CSQLiteCompiledSelect> CSQLiteFacade::_compiled(const std::string& text, const CSQLiteTable& table,
                                                                const CDBQuerySpec& query, bool traverse,
                                                                const std::string& sortOrder,
                                                                const std::string& sortColumn, bool count) {
    if (std::shared_ptr<CSQLiteCompiledSelect> kept = m_selectCache.take(text))
        return kept;
    auto select = std::make_unique<CSQLiteConditionSelect>(_database("CSQLiteFacade::_compiled"), table,
                                                           m_tableAliases, query, traverse, sortOrder, sortColumn);
    return std::make_shared<CSQLiteCompiledSelect>(std::move(select), count);
}

// Shared by select and selectTraverse: compiles or reuses the select, reads its first page into
// records and stores the cursor for selectNext.
bool CSQLiteFacade::_selectRows(const char* where, const CDBQuerySpec& query, CDBResultList& records,
                                const std::string& table, bool traverse, const std::string& sortOrder,
                                const std::string& sortColumn, const CDBRowRange& range, int32_t count) {
    // A select that fails leaves nothing for the next pages to continue.
    m_selectCursors.erase(table);
    const auto failed = [&] { return HLX_MSG("Cannot select from table '%1'.").push(table); };
    return _runOrFalse(where, failed, [&] {
        _database(where);
        const CSQLiteTable& known = _table(table, where);
        const std::string text = selectText(known, query, traverse, sortOrder, sortColumn, false);
        std::shared_ptr<CSQLiteCompiledSelect> compiled =
            _compiled(text, known, query, traverse, sortOrder, sortColumn, false);
        auto cursor = std::make_unique<CSQLiteSelectCursor>(known, compiled, range);
        // The first page is read before anything is stored. If it throws or runs out of time,
        // neither the cache nor m_selectCursors receives this select.
        _bounded(known, [&] { cursor->page(count, records); });
        // The move comes last for compiled, after the cursor has been built from it and has read
        // its page.
        m_selectCache.keep(text, std::move(compiled));
        // Stored under the schema's name of the table, the name selectNext looks up. There is one
        // cursor for each table, so a new select replaces the one before it.
        m_selectCursors[known.name()] = std::move(cursor);
        return true;
    });
}

bool CSQLiteFacade::_count(const char* where, const CDBQuerySpec& query, CDBResultList& records,
                           const std::string& table, bool traverse) {
    const auto failed = [&] { return HLX_MSG("Cannot count the rows of table '%1'.").push(table); };
    return _runOrFalse(where, failed, [&] {
        _database(where);
        const CSQLiteTable& known = _table(table, where);
        // A count has no order, so both sort parts are empty, and counts that differ only in the
        // sorting asked for share one compiled select.
        const std::string text = selectText(known, query, traverse, "", "", true);
        std::shared_ptr<CSQLiteCompiledSelect> compiled = _compiled(text, known, query, traverse, "", "", true);
        int64_t rows = 0;
        _bounded(known, [&] {
            CSQLiteStatement& counted = compiled->first();
            // The statement may come from the cache after an earlier run, so it is rewound before
            // the step.
            counted.reset();
            // Declared after the first reset and alive to the end of the lambda, so it also covers
            // a step that throws. SQLite keeps a statement active, and its read open, until it is
            // reset or has run to its end.
            const CSQLiteStatementReset reset(counted);
            if (counted.step())
                rows = counted.integer(0);
        });
        m_selectCache.keep(text, std::move(compiled));
        // The number travels as a record, because the caller's list holds nothing else. Its fields
        // are cleared so that COUNT does not stand among the prototype's values. A count of no
        // rows still appends one record, with COUNT 0.
        CDBResultPtr record(known.prototype()->newClone(0));
        record->clear();
        record->set("COUNT", rows);
        record->setHasData(true);
        record->setModified(false);
        records.push_back(record);
        return true;
    });
}

// Runs the body under the time limit and turns an interrupt into an error that names the table.
// The body must do the stepping itself: work done after it returns is outside the limit.
void CSQLiteFacade::_bounded(const CSQLiteTable& table, const std::function<void()>& body) {
    try {
        const CSQLiteDeadline deadline(_database("CSQLiteFacade::_bounded"), m_queryTimeLimit);
        body();
    } catch (const CSQLiteError& e) {
        // Only an interrupt is reported as a time-out; every other SQLite error goes on unchanged
        // to the caller's own failure message.
        if (!CSQLiteDeadline::isInterrupt(e))
            throw;
        hlx::raise<CDBException<14>>(
            HLX_SITE("CSQLiteFacade::_bounded"),
            HLX_MSG("The query on table '%1' took longer than 30 seconds and was stopped.").push(table.name()),
            HLX_MSG("The query was interrupted."));
    }
}

int64_t CSQLiteFacade::outsideCompiles() const {
    // Before a connection exists there is nothing to count, so the answer is 0.
    return m_connection ? m_connection->outsideCompiles() : 0;
}
