// Named statements and fast selects.
#include "kestrel_sqlite/CSQLiteFacade.h"
#include "kestrel_sqlite/CSQLiteSchema.h"
#include "oodb/CDBQuerySpec.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBTagSpecs.h"

namespace {

// The records that a select appends to the caller's list go again unless it keeps them: a select
// that fails leaves the list as it was.
class CAppended {
public:
    // Remembers the size of the list at this moment, so records already in it are never touched.
    explicit CAppended(CDBResultList& records) : m_records(records), m_before(records.size()) {}
    CAppended(const CAppended&) = delete;
    CAppended& operator=(const CAppended&) = delete;
    ~CAppended() {
        // With 3 records before and 2 appended by a select that then throws, the records at index
        // 3 and 4 go and the first 3 stay. The size check keeps the erase from starting past the
        // end if the list has become shorter.
        if (!m_kept && m_records.size() > m_before)
            m_records.erase(m_records.begin() + m_before, m_records.end());
    }
    // Const, with m_kept mutable, so that the guards can be declared const and still be told to
    // keep.
    void keep() const { m_kept = true; }

private:
    CDBResultList& m_records;
    int32_t m_before;
    mutable bool m_kept = false;
};

} // namespace

bool CSQLiteFacade::openStatement(const std::string& table, CDBTagSpecs& specs) {
    const char* where = "CSQLiteFacade::openStatement";
    const std::string& name = specs.name();
    return _runOrFalse(where, HLX_MSG("Cannot compile statement '%1' for table '%2'.").push(name).push(table), [&] {
        CSQLiteConnection& database = _database(where);
        const CSQLiteTable& known = _table(table, where);
        // A name opened before keeps its first statement.
        auto key = std::make_pair(known.name(), name);
        // The test comes first because the statement is built as an argument of emplace: without
        // it, a name already open would be compiled again and thrown away. A statement that fails
        // to compile leaves no entry, so the name can be opened again.
        if (m_statements.count(key) == 0)
            m_statements.emplace(std::move(key),
                                 std::make_unique<CSQLiteNamedStatement>(database, known, name, specs.spec()));
        return true;
    });
}

bool CSQLiteFacade::hasStatement(const std::string& table, CDBTagSpecs& specs) {
    const char* where = "CSQLiteFacade::hasStatement";
    return _runOrFalse(where, [&] {
        _database(where);
        // Only looks the name up; a missing statement is not opened here.
        return m_statements.count(std::make_pair(table, specs.name())) != 0;
    });
}

bool CSQLiteFacade::fastSelect(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                               int32_t count, const std::string& table, int32_t kind) {
    const char* where = "CSQLiteFacade::fastSelect";
    const std::string& name = query.target();
    // A select that fails leaves nothing for the next pages to continue.
    m_fastCursors.erase(table);
    const auto failed = [&] { return HLX_MSG("Cannot run statement '%1' on table '%2'.").push(name).push(table); };
    // Declared outside the lambda, so it cleans up after _runOrFalse has ended, whether that
    // returns false or throws.
    const CAppended appended(records);
    return _runOrFalse(where, failed, [&] {
        _database(where);
        const CSQLiteTable& known = _table(table, where);
        CSQLiteNamedStatement& statement = _namedSelect(known, name, where);
        CSQLiteFastCursor cursor(statement, statement.values(query));
        // The page is read before the cursor is stored, so a first page that fails leaves no
        // cursor for fastSelectNext.
        cursor.page(count, records);
        m_fastCursors.emplace(known.name(), std::move(cursor));
        // Comes last, so that even a failure to store the cursor takes the page's records out of
        // the list again.
        appended.keep();
        return true;
    });
}

// Finds an open statement for fastSelect and fastSelectValues. It refuses a name that
// openStatement has not stored for the table, and a statement that is not a select.
CSQLiteNamedStatement& CSQLiteFacade::_namedSelect(const CSQLiteTable& table, const std::string& name,
                                                   const char* where) {
    const auto found = m_statements.find(std::make_pair(table.name(), name));
    if (found == m_statements.end())
        hlx::raise<CDBException<14>>(
            HLX_SITE(where), HLX_MSG("Statement '%1' is not open for table '%2'.").push(name).push(table.name()),
            HLX_MSG("No such statement."));
    // The map holds the statement through a pointer, so this reference stays valid when further
    // statements are opened, until its own entry is removed.
    CSQLiteNamedStatement& statement = *found->second;
    if (!statement.isSelect())
        hlx::raise<CDBException<14>>(HLX_SITE(where), HLX_MSG("Statement '%1' cannot be run as a select.").push(name),
                                     HLX_MSG("The database plug-in carries it out itself."));
    return statement;
}

bool CSQLiteFacade::fastSelectValues(CDBQuerySpec& query, const std::vector<std::string>& columns,
                                     std::vector<std::vector<std::string>>& rows, int32_t dbMode,
                                     const std::string& table, int32_t kind) {
    const char* where = "CSQLiteFacade::fastSelectValues";
    const std::string& name = query.target();
    const auto failed = [&] { return HLX_MSG("Cannot run statement '%1' on table '%2'.").push(name).push(table); };
    return _runOrFalse(where, failed, [&] {
        _database(where);
        CSQLiteNamedStatement& statement = _namedSelect(_table(table, where), name, where);
        // Makes no cursor and leaves m_fastCursors alone, so fastSelectNext cannot continue this
        // call. There is no page size to pass either.
        statement.runValues(statement.values(query), columns, rows);
        return true;
    });
}

bool CSQLiteFacade::fastSelectNext(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                                   int32_t count, const std::string& table) {
    const char* where = "CSQLiteFacade::fastSelectNext";
    const auto failed = [&] { return HLX_MSG("Cannot run the next page of table '%1'.").push(table); };
    return _runOrFalse(where, failed, [&] {
        _database(where);
        const auto cursor = m_fastCursors.find(table);
        // A cursor is here only after a fastSelect whose first page succeeded. The query passed in
        // is not read: the cursor already has its statement and values.
        if (cursor == m_fastCursors.end())
            hlx::raise<CDBException<14>>(HLX_SITE(where),
                                         HLX_MSG("There is no fast select of table '%1' to continue.").push(table),
                                         HLX_MSG("No fast select."));
        if (m_nextPageFault)
            m_nextPageFault(table);
        // The guard starts with this page, so earlier pages stay. If the list holds 50 records and
        // this page fails after 10 more, it goes back to 50.
        const CAppended appended(records);
        cursor->second.page(count, records);
        appended.keep();
        return true;
    });
}
