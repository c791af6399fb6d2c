// Writes, refreshes and rollbacks of records, and the write transaction.
#include "kestrel_sqlite/CSQLiteFacade.h"

#include "extended/CLog.h"
#include "extended/CMasterController.h"
#include "kestrel_sqlite/CSQLiteGenerators.h"
#include "kestrel_sqlite/CSQLiteRecord.h"
#include "kestrel_sqlite/CSQLiteSchema.h"
#include "kestrel_sqlite/CSQLiteTableWriter.h"
#include "kestrel_sqlite/CSQLiteWriteJournal.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultPrototype.h"

#include <charconv>
#include <sqlite3.h>

namespace {
using Row = CSQLiteRecord::Row;

const char* kTransactionFailed = "The database transaction failed and was rolled back.";
// Set right after the write transaction begins.
constexpr const char* kWriteSavepoint = "hlx_write";

// The record's key; 0 for a transient record.
bool keyOf(const CDBResultClone& record, int64_t& key) {
    const std::string text = record.get(PRIMARY_KEY_NAME());
    if (text.empty()) {
        key = 0;
        return true;
    }
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), key);
    return error == std::errc() && at == text.data() + text.size();
}

int commitHook(void* facade) {
    auto* fault = static_cast<std::function<bool()>*>(facade);
    return (*fault)() ? 1 : 0;
}
} // namespace

bool CSQLiteFacade::commitRecord(CDBResultPtr& record, int32_t dbMode) {
    const char* where = "CSQLiteFacade::commitRecord";
    CDBResultClone* target = record.get();
    const std::string key = target != nullptr ? target->get(PRIMARY_KEY_NAME()) : std::string();
    const std::string table = target != nullptr ? target->tableName() : std::string();
    return _runOrFalse(where, HLX_MSG("Cannot write record %1 of table '%2'.").push(key).push(table), [&] {
        CSQLiteConnection& database = _database(where);
        // SQLite ends a transaction itself after some failures, such as a full disk: the writes that
        // follow must not run one by one outside it.
        if (m_writeOpen && !database.inTransaction()) {
            _rollbackWrite();
            m_writeFailed = true;
        }
        if (m_writeFailed)
            hlx::raise<CDBException<14>>(HLX_SITE(where), HLX_MSG(kTransactionFailed),
                                         HLX_MSG("An earlier step of the transaction failed."));
        if (target == nullptr)
            hlx::raise<CDBException<14>>(HLX_SITE(where), HLX_MSG("There is no record to write."),
                                         HLX_MSG("The record is null."));
        try {
            _commitRecord(*target, where);
        } catch (...) {
            // Nothing of a transaction whose write failed may reach the file.
            if (m_writeOpen) {
                _rollbackWrite();
                m_writeFailed = true;
            }
            throw;
        }
        return true;
    });
}

void CSQLiteFacade::_commitRecord(CDBResultClone& record, const char* where) {
    const CSQLiteTable& table = _table(record.tableName(), where);
    int64_t key = 0;
    if (!keyOf(record, key))
        hlx::raise<CDBException<14>>(HLX_SITE(where),
                                     HLX_MSG("Cannot write record %1 of table '%2'.")
                                         .push(record.get(PRIMARY_KEY_NAME()))
                                         .push(table.name()),
                                     HLX_MSG("Its key is not a number."));
    // A transient record is never written.
    if (key == 0)
        return;
    // Whatever this write changes of the record, a roll-back of the transaction gives back.
    if (m_writeOpen)
        m_journal->note(record);
    const Row row = CSQLiteRecord::rowOf(record);
    CSQLiteTableWriter& writer = _writer(table, where);
    const auto checkFields = [&] {
        if (const std::string* unknown = writer.unknownField(record))
            hlx::raise<CDBException<14>>(HLX_SITE(where),
                                         HLX_MSG("Table '%1' has no column '%2'.").push(table.name()).push(*unknown),
                                         HLX_MSG("No such column."));
    };
    const auto rowGone = [&] {
        hlx::raise<CDBException<14>>(
            HLX_SITE(where), HLX_MSG("Cannot write record %1 of table '%2'.").push(key).push(table.name()),
            HLX_MSG("The table has no row of that key."));
    };

    if (record.isDeleted()) {
        // A record never inserted, or deleted already, has no row to delete.
        if (row == Row::stored) {
            if (!writer.remove(key))
                rowGone();
            CSQLiteRecord::setRowOf(record, Row::removed);
        }
    } else if (row == Row::unstored) {
        checkFields();
        writer.insert(record, key);
        CSQLiteRecord::setRowOf(record, Row::stored);
    } else if (record.isModified()) {
        checkFields();
        if (!writer.update(record, key))
            rowGone();
    } else {
        return;
    }
    record.setHasData(true);
    record.setModified(false);
}

bool CSQLiteFacade::refreshRecord(CDBResultPtr& record, int32_t dbMode) {
    const char* where = "CSQLiteFacade::refreshRecord";
    CDBResultClone* target = record.get();
    const std::string key = target != nullptr ? target->get(PRIMARY_KEY_NAME()) : std::string();
    const std::string table = target != nullptr ? target->tableName() : std::string();
    const auto failed = [&] { return HLX_MSG("Cannot read record %1 of table '%2'.").push(key).push(table); };
    return _runOrFalse(where, failed, [&] {
        _database(where);
        if (target == nullptr)
            return false;
        int64_t number = 0;
        const CSQLiteTable& known = _table(table, where);
        // A record never stored has no row to read: it stays as it is.
        if (!keyOf(*target, number) || number == 0 || CSQLiteRecord::rowOf(*target) == Row::unstored)
            return true;
        if (!_writer(known, where).read(number, *target))
            hlx::raise<CDBException<14>>(
                HLX_SITE(where), HLX_MSG("Record %1 of table '%2' is not in the database.").push(key).push(table),
                HLX_MSG("The table has no row of that key."));
        CSQLiteRecord::setRowOf(*target, Row::stored);
        return true;
    });
}

bool CSQLiteFacade::rollbackRecord(CDBResultPtr& record, int32_t dbMode) {
    const char* where = "CSQLiteFacade::rollbackRecord";
    CDBResultClone* target = record.get();
    if (target == nullptr || target->prototype() == nullptr)
        return refreshRecord(record, dbMode);
    int64_t number = 0;
    if (keyOf(*target, number) && number != 0 && CSQLiteRecord::rowOf(*target) != Row::unstored)
        return refreshRecord(record, dbMode);
    // A record never stored goes back to a new record's values under its own key.
    const auto reset = [&] {
        _database(where);
        CDBResultPtr fresh(target->prototype()->newClone(0));
        for (const auto& field : *fresh)
            if (field.first != PRIMARY_KEY_NAME())
                target->set(field.first, field.second);
        CDBLargeBlobMap* blobs = target->largeObjects();
        if (blobs != nullptr && fresh->largeObjects() != nullptr)
            for (const auto& [column, blob] : *fresh->largeObjects())
                if (CDBLargeBlobPtr own = blobs->find(column); !own.isNull() && !blob.isNull())
                    own->write(blob->segment().data(), blob->segment().length());
        target->setModified(false);
        return true;
    };
    const std::string key = target->get(PRIMARY_KEY_NAME());
    return _runOrFalse(where, HLX_MSG("Cannot reset record %1 of table '%2'.").push(key).push(target->tableName()),
                       reset);
}

void CSQLiteFacade::setAccess(const std::string& table, int32_t access, bool flag) {
    const char* where = "CSQLiteFacade::setAccess";
    _run(where, HLX_MSG("Cannot begin a database transaction on table '%1'.").push(table), [&] {
        CSQLiteConnection& database = _database(where);
        m_writeFailed = false;
        // Reads need no transaction; 0 begins the write transaction.
        if (access != 0)
            return;
        // A snapshot open here ends, and its reads go on in the write transaction.
        _endOwnRead();
        if (m_writeOpen) {
            // The new command would otherwise commit another command's half-written rows.
            const std::string earlier = m_writeTable;
            _rollbackWrite();
            if (CLog* log = m_host != nullptr ? m_host->logger() : nullptr)
                log->log(hlx::CException::warning,
                         HLX_MSG("A database transaction left open by an earlier command on table '%1' was rolled "
                                 "back.")
                             .push(earlier),
                         0);
        }
        // IMMEDIATE takes the write lock at once, waiting up to the busy time-out. The savepoint lets a
        // roll-back undo the writes and still keep the keys, under the same lock.
        database.beginWrite();
        try {
            database.executeKept("SAVEPOINT " + std::string(kWriteSavepoint));
        } catch (const CSQLiteError&) {
            sqlite3_exec(database.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        m_writeOpen = true;
        m_writeTable = table;
    });
}

void CSQLiteFacade::setAccessMode(const std::string& table, int32_t mode) {
    const char* where = "CSQLiteFacade::setAccessMode";
    // 5 ends nothing; 2 commits the write transaction, whatever table it names.
    if (mode != 2)
        return;
    _run(where, [&] {
        if (m_writeFailed)
            hlx::raise<CDBException<14>>(HLX_SITE(where), HLX_MSG(kTransactionFailed),
                                         HLX_MSG("A write of the transaction failed."));
        if (!m_writeOpen || !m_connection)
            return;
        m_writeOpen = false;
        std::map<std::string, int32_t> issued;
        issued.swap(m_issuedKeys);
        try {
            m_connection->executeKept("COMMIT");
            m_journal->forget();
        } catch (const CSQLiteError& e) {
            // A commit that fails is not taken for done, and leaves no transaction behind.
            _rollBack(issued);
            hlx::raise<CDBException<14>>(HLX_SITE(where),
                                         HLX_MSG("Cannot commit the database transaction: %1").push(e.what()),
                                         hlx::CMessage(e.what()));
        }
    });
}

void CSQLiteFacade::beginRead() {
    const char* where = "CSQLiteFacade::beginRead";
    _run(where, HLX_MSG("Cannot begin a read of the database '%1'.").push(m_file), [&] {
        CSQLiteConnection& database = _database(where);
        if (m_readDepth > 0) {
            ++m_readDepth;
            return;
        }
        // The write transaction was checked when it began, and its reads are the snapshot.
        if (!database.inTransaction()) {
            database.beginRead();
            m_ownRead = true;
        }
        m_readDepth = 1;
    });
}

void CSQLiteFacade::endRead() {
    if (m_readDepth == 0 || --m_readDepth > 0)
        return;
    _run("CSQLiteFacade::endRead", HLX_MSG("Cannot end a read of the database '%1'.").push(m_file),
         [&] { _endOwnRead(); });
}

void CSQLiteFacade::_endOwnRead() {
    if (!m_ownRead)
        return;
    m_ownRead = false;
    if (m_connection)
        m_connection->endRead();
}

void CSQLiteFacade::cancelAccess(const std::string& table) {
    // Without a write transaction there is nothing to roll back.
    m_writeFailed = false;
    _rollbackWrite();
}

int64_t CSQLiteFacade::changes() const {
    return m_connection ? sqlite3_total_changes64(m_connection->handle()) : 0;
}

void CSQLiteFacade::setBusyTimeout(int milliseconds) {
    if (m_connection)
        m_connection->setBusyTimeout(milliseconds);
}

size_t CSQLiteFacade::journalSize() const {
    return m_journal->size();
}

void CSQLiteFacade::setCommitFault(std::function<bool()> fault) {
    m_commitFault = std::move(fault);
    if (m_connection)
        sqlite3_commit_hook(m_connection->handle(), m_commitFault ? commitHook : nullptr, &m_commitFault);
}

CSQLiteTableWriter& CSQLiteFacade::_writer(const CSQLiteTable& table, const char* where) {
    auto found = m_writers.find(&table);
    if (found == m_writers.end())
        found = m_writers.emplace(&table, std::make_unique<CSQLiteTableWriter>(_database(where), table)).first;
    return *found->second;
}

void CSQLiteFacade::_rollbackWrite() {
    const bool open = m_writeOpen;
    m_writeOpen = false;
    m_writeTable.clear();
    std::map<std::string, int32_t> issued;
    issued.swap(m_issuedKeys);
    if (open)
        _rollBack(issued);
}

void CSQLiteFacade::_rollBack(const std::map<std::string, int32_t>& issuedKeys) noexcept {
    // None of the transaction's rows is in the file: its records are as they were before it.
    m_journal->restore();
    if (!m_connection)
        return;
    const auto keep = [&] {
        for (const auto& [table, key] : issuedKeys)
            CSQLiteGenerators(*m_connection).raise(table, key);
    };
    // The new records keep the keys that the transaction issued, for their next commit: the generators
    // stay past them. Under the transaction's own lock no other connection can take one meanwhile.
    if (m_connection->inTransaction()) {
        if (issuedKeys.empty()) {
            sqlite3_exec(m_connection->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            return;
        }
        try {
            m_connection->execute("ROLLBACK TO " + std::string(kWriteSavepoint));
            keep();
            m_connection->execute("COMMIT");
            return;
        } catch (...) {
            if (m_connection->inTransaction())
                sqlite3_exec(m_connection->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    // SQLite ended the transaction itself, or the step above failed: in a transaction of their own.
    if (issuedKeys.empty())
        return;
    std::string failure;
    try {
        CSQLiteTransaction own(*m_connection);
        keep();
        own.commit();
        return;
    } catch (const CSQLiteError& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    // Such a key may be issued again, and the next commit of its record then fails on the key.
    try {
        if (CLog* log = m_host != nullptr ? m_host->logger() : nullptr)
            log->log(hlx::CException::warning,
                     HLX_MSG("The key generators could not keep the keys of a rolled-back database transaction: %1")
                         .push(failure),
                     0);
    } catch (...) {
    }
}

void CSQLiteFacade::_closeWrites() {
    _rollbackWrite();
    m_writeFailed = false;
    m_writers.clear();
}
