#pragma once

#include "kestrel_sqlite/CSQLiteConnection.h"
#include "kestrel_sqlite/CSQLiteNamedStatement.h"
#include "kestrel_sqlite/CSQLiteSelectCache.h"
#include "oodb/CDBException.h"
#include "oodb/CIDBFacade.h"
#include "standard/CMessage.h"
#include "standard/CStringMap.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

class CDBRowRange;
class CMasterController;
class CSQLiteCompiledSelect;
class CSQLiteSelectCursor;
class CSQLiteTable;
class CSQLiteTableWriter;
class CSQLiteWriteJournal;
class CDBResultClone;

// One connection of the persistence framework to a database file of this plug-in, used by one thread
// at a time. The operations live in one source file per concern: CSQLiteFacade.cpp the file (open,
// close) and the failure handling, CSQLiteFacadeRecords.cpp tables, new records and key generators,
// CSQLiteFacadeWrites.cpp writes and transactions, CSQLiteFacadeStatements.cpp named statements and
// fast selects, CSQLiteFacadeSelects.cpp selects, counts and next pages over conditions.
//
// A failure is logged once, as an error, through the host's logger; an operation with a bool result
// then puts it on the calling thread's exception stack and returns false, the others throw it. Every
// operation that needs the database throws CDBException<12> while the facade is not open. Facades and
// their records never use the plug-in object.
class CSQLiteFacade : public CIDBFacade {
public:
    // The host gets the log lines and the exception stacks; without one the failures are only
    // reported through the results.
    explicit CSQLiteFacade(CMasterController* host);
    ~CSQLiteFacade() override;

    // CSQLiteFacade.cpp
    void close() override;
    // "<path>/<database>.db", "kestrel" for an empty name; empty when the name is not a file name.
    static std::string fileOf(const std::string& database, const std::string& path);
    // The file of fileOf, which must have a name; the flag makes a missing file.
    bool open(const std::string& database, const std::string& path, int32_t schemaVersion, bool flag) override;
    void setStatus(int32_t status) override;
    void configure(hlx::CConfig* config) override;
    void setReady(bool ready) override;
    std::string* dbTableName(const std::string& path, const std::string& table) override;
    void setTableAliases(const hlx::CStringMap* aliases) override;
    bool fastSelectValues(CDBQuerySpec& query, const std::vector<std::string>& columns,
                          std::vector<std::vector<std::string>>& rows, int32_t dbMode, const std::string& table,
                          int32_t kind) override;
    // Tests' seams on the open connection: its journal mode and synchronous level as SQLite reads
    // them back.
    std::string journalMode();
    int64_t synchronousLevel();

    // CSQLiteFacadeRecords.cpp
    void prepareTable(const std::string& table, const std::string& path) override;
    void columnTypes(const std::string& table, CDBTypeStringMap& types) override;
    const CDBTypeStringMap& columnDefinitions(const std::string& table) override;
    // Not transient: "PK" takes the table's next key at once.
    CDBResultPtr* newRecord(bool transient, const std::string& table, int32_t reserved) override;
    // One new record, transient as with newRecord.
    bool createTraverse(const std::string& table, const std::string& traverseSource, CDBResultList& records,
                        int32_t option, int32_t depth, bool transient, int32_t reserved) override;
    int32_t generatorValue(const std::string& table) override;
    // Only raises the generator.
    void setGeneratorValue(int32_t value, const std::string& table) override;

    // CSQLiteFacadeWrites.cpp
    bool commitRecord(CDBResultPtr& record, int32_t dbMode) override;
    bool refreshRecord(CDBResultPtr& record, int32_t dbMode) override;
    bool rollbackRecord(CDBResultPtr& record, int32_t dbMode) override;
    void setAccess(const std::string& table, int32_t access, bool flag) override;
    void setAccessMode(const std::string& table, int32_t mode) override;
    void cancelAccess(const std::string& table) override;
    // The read snapshot is a read transaction of its own unless the write transaction is open; a write
    // transaction begun inside it ends it first.
    void beginRead() override;
    void endRead() override;
    bool fileMoved() const override { return m_fileMoved; }
    // Tests' seams on the open connection: the rows that SQLite changed since it opened, the wait for
    // another connection's write lock, and a fault that fails every commit while it answers true.
    int64_t changes() const;
    void setBusyTimeout(int milliseconds);
    void setCommitFault(std::function<bool()> fault);
    // A test's seam: how many records a roll-back of the open transaction would give their state back.
    size_t journalSize() const;

    // CSQLiteFacadeStatements.cpp
    bool openStatement(const std::string& table, CDBTagSpecs& specs) override;
    bool hasStatement(const std::string& table, CDBTagSpecs& specs) override;
    bool fastSelect(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved, int32_t count,
                    const std::string& table, int32_t kind) override;
    bool fastSelectNext(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved, int32_t count,
                        const std::string& table) override;
    // A test's seam, called with the table before every next page; what it throws fails the page.
    void setNextPageFault(std::function<void(const std::string& table)> fault) { m_nextPageFault = std::move(fault); }

    // CSQLiteFacadeSelects.cpp
    bool select(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                const std::string& sortOrder, const std::string& sortColumn, int32_t count,
                const std::string& table) override;
    bool selectCount(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, const std::string& table) override;
    bool selectTraverse(CDBQuerySpec& query, CDBResultList& records, const std::string& table, int32_t dbMode,
                        int32_t depth, const std::string& sortOrder, const std::string& sortColumn, CDBRowRange* range,
                        int32_t count, int32_t reserved) override;
    bool selectCountTraverse(CDBQuerySpec& query, CDBResultList& records, const std::string& table, int32_t dbMode,
                             int32_t depth) override;
    bool selectNext(CDBQuerySpec& query, CDBResultList& records, int32_t dbMode, int32_t reserved,
                    const std::string& sortOrder, const std::string& sortColumn, int32_t count,
                    const std::string& table) override;
    // A test's seam: how long a select or count over a condition may run before it is stopped.
    void setQueryTimeLimit(std::chrono::milliseconds limit) { m_queryTimeLimit = limit; }
    // A test's seam on the open connection: the statements compiled from console text since it
    // opened, 0 while closed.
    int64_t outsideCompiles() const;

private:
    // Runs an operation's body: SQLite's failure becomes CDBException<14> with the message (by default
    // one that names the database) and SQLite's text as reason, a file found moved CDBException<12>;
    // every database exception is logged and passed on.
    // The message is a CMessage or, where a statement runs per record, a function that makes it only
    // for a failure.
    template <class M, class F>
    auto _run(const char* where, const M& onFailure, F&& body) -> decltype(body());
    template <class F>
    auto _run(const char* where, F&& body) -> decltype(body()) {
        return _run(where, [this] { return _failedMessage(); }, std::forward<F>(body));
    }
    // As _run, for an operation with a bool result: the failure goes onto the thread's exception stack
    // and the result is false.
    template <class M, class F>
    bool _runOrFalse(const char* where, const M& onFailure, F&& body);
    template <class F>
    bool _runOrFalse(const char* where, F&& body) {
        return _runOrFalse(where, [this] { return _failedMessage(); }, std::forward<F>(body));
    }
    static const hlx::CMessage& _messageOf(const hlx::CMessage& message) { return message; }
    template <class M>
    static hlx::CMessage _messageOf(const M& make) {
        return make();
    }
    hlx::CMessage _failedMessage() const;
    [[noreturn]] void _sqliteFailed(const char* where, const hlx::CMessage& message, const std::string& text);
    [[noreturn]] void _moved(const char* where);
    void _log(const CDBBaseException& e);
    void _stack(CDBBaseException& e);
    // Logs the renames of the log files of database files moved away, through the host's logger: the
    // host outlives the connection, which the facade closes before it goes.
    CSQLiteLogReport _logReport() const;
    // An operation that this plug-in does not carry out yet; CDBException<12> first while not open.
    [[noreturn]] void _notSupported(const char* where);
    bool _notSupportedFalse(const char* where) {
        return _runOrFalse(where, [&]() -> bool { _notSupported(where); });
    }

    // The connection; CDBException<12> when the facade is not open.
    CSQLiteConnection& _database(const char* where);
    // A table of records; CDBException<14> for any other name.
    const CSQLiteTable& _table(const std::string& name, const char* where);
    // The file's connection with its layout prepared; the file is made first when create is set.
    std::unique_ptr<CSQLiteConnection> _connect(int32_t schemaVersion, bool create);

    // CSQLiteFacadeRecords.cpp: a new record of the table, with the table's next key unless transient.
    CDBResultPtr _newRecord(const CSQLiteTable& table, bool transient, const char* where);
    // CSQLiteFacadeStatements.cpp: the named select of the query's target on the table.
    CSQLiteNamedStatement& _namedSelect(const CSQLiteTable& table, const std::string& name, const char* where);

    // CSQLiteFacadeWrites.cpp: the record statements of the table, prepared on first use; the commit of
    // one record; the end of the write transaction, rolled back with the state of the records it
    // wrote and keeping the keys it issued, and of the record statements.
    CSQLiteTableWriter& _writer(const CSQLiteTable& table, const char* where);
    void _commitRecord(CDBResultClone& record, const char* where);
    void _rollbackWrite();
    void _rollBack(const std::map<std::string, int32_t>& issuedKeys) noexcept;
    void _closeWrites();
    // Ends the read transaction of a snapshot that is still open.
    void _endOwnRead();
    // CSQLiteFacadeSelects.cpp: the first page of a select over a condition, which becomes the
    // table's cursor; a count; the body run under the time limit of console queries.
    bool _selectRows(const char* where, const CDBQuerySpec& query, CDBResultList& records, const std::string& table,
                     bool traverse, const std::string& sortOrder, const std::string& sortColumn,
                     const CDBRowRange& range, int32_t count);
    bool _count(const char* where, const CDBQuerySpec& query, CDBResultList& records, const std::string& table,
                bool traverse);
    // The compiled select of the text, out of the cache or compiled now; keep it there once it ran.
    std::shared_ptr<CSQLiteCompiledSelect> _compiled(const std::string& text, const CSQLiteTable& table,
                                                     const CDBQuerySpec& query, bool traverse,
                                                     const std::string& sortOrder, const std::string& sortColumn,
                                                     bool count);
    void _bounded(const CSQLiteTable& table, const std::function<void()>& body);

    CMasterController* m_host;

    // The file and its connection, null while the facade is not open. Everything else kept on the
    // connection (statements, cursors, the write transaction) belongs beside it and goes with it.
    std::string m_file;
    std::unique_ptr<CSQLiteConnection> m_connection;

    // CSQLiteFacadeStatements.cpp: the statements opened per (table, name), the last fast select of
    // each table, and the seam of the next pages.
    std::map<std::pair<std::string, std::string>, std::unique_ptr<CSQLiteNamedStatement>> m_statements;
    std::map<std::string, CSQLiteFastCursor> m_fastCursors;
    std::function<void(const std::string& table)> m_nextPageFault;

    // CSQLiteFacadeWrites.cpp: the record statements by table; the write transaction that setAccess
    // began, with the table it was begun for; a write of it failed, and it was rolled back; the records
    // it wrote, with their states before, and the last key it issued of each table.
    std::map<const CSQLiteTable*, std::unique_ptr<CSQLiteTableWriter>> m_writers;
    bool m_writeOpen = false;
    std::string m_writeTable;
    bool m_writeFailed = false;
    std::shared_ptr<CSQLiteWriteJournal> m_journal;
    std::map<std::string, int32_t> m_issuedKeys;
    std::function<bool()> m_commitFault;
    // The read snapshots begun and not ended, and whether the outermost one has a read transaction of
    // its own.
    int32_t m_readDepth = 0;
    bool m_ownRead = false;
    // The file was found moved. Also read on another thread: a console session asks after each
    // command whether to open its database anew, while the facade's own thread may run a timer.
    std::atomic<bool> m_fileMoved{false};
    // CSQLiteFacadeSelects.cpp: the last select over a condition of each table, and what the recent
    // selects and counts compiled (the table aliases decide their joins).
    std::map<std::string, std::unique_ptr<CSQLiteSelectCursor>> m_selectCursors;
    CSQLiteSelectCache m_selectCache;
    std::chrono::milliseconds m_queryTimeLimit{std::chrono::seconds(30)};

    // Kept from the callers; nothing depends on them.
    hlx::CConfig* m_config = nullptr;
    int32_t m_status = 0;
    bool m_ready = false;
    hlx::CStringMap m_tableAliases;
};

template <class M, class F>
auto CSQLiteFacade::_run(const char* where, const M& onFailure, F&& body) -> decltype(body()) {
    try {
        try {
            return body();
        } catch (const CSQLiteError& e) {
            if (e.fileMoved())
                _moved(where);
            _sqliteFailed(where, _messageOf(onFailure), e.what());
        }
    } catch (CDBBaseException& e) {
        _log(e);
        throw;
    }
}

template <class M, class F>
bool CSQLiteFacade::_runOrFalse(const char* where, const M& onFailure, F&& body) {
    try {
        return _run(where, onFailure, std::forward<F>(body));
    } catch (CDBBaseException& e) {
        _stack(e);
        return false;
    }
}
