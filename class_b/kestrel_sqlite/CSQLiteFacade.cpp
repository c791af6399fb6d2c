#include "kestrel_sqlite/CSQLiteFacade.h"

#include "extended/CLog.h"
#include "extended/CMasterController.h"
#include "kestrel_sqlite/CSQLiteConditionSelect.h"
#include "kestrel_sqlite/CSQLiteGenerators.h"
#include "kestrel_sqlite/CSQLiteLayout.h"
#include "kestrel_sqlite/CSQLiteLogLines.h"
#include "kestrel_sqlite/CSQLiteSchema.h"
#include "kestrel_sqlite/CSQLiteTableWriter.h"
#include "kestrel_sqlite/CSQLiteWriteJournal.h"

#include <chrono>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace {
// How long a connection waits for another one's write lock.
constexpr int kBusyTimeoutMs = 10000;
// PRAGMA synchronous reads FULL as 2.
constexpr int64_t kSynchronousFull = 2;

bool isFileName(const std::string& name) {
    return name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
} // namespace

std::string CSQLiteFacade::fileOf(const std::string& database, const std::string& path) {
    const std::string name = database.empty() ? "kestrel" : database;
    if (!isFileName(name))
        return std::string();
    if (path.empty())
        return name + ".db";
    return path + (path.back() == '/' ? "" : "/") + name + ".db";
}

CSQLiteFacade::CSQLiteFacade(CMasterController* host)
    : m_host(host), m_journal(std::make_shared<CSQLiteWriteJournal>()) {}

CSQLiteFacade::~CSQLiteFacade() {
    close();
}

void CSQLiteFacade::close() {
    m_readDepth = 0;
    m_ownRead = false;
    m_selectCursors.clear();
    m_selectCache.clear();
    _closeWrites();
    m_fastCursors.clear();
    m_statements.clear();
    m_connection.reset();
}

bool CSQLiteFacade::open(const std::string& database, const std::string& path, int32_t schemaVersion, bool flag) {
    const char* where = "CSQLiteFacade::open";
    close();
    m_file.clear();
    m_fileMoved = false;
    return _runOrFalse(where, [&] {
        if (schemaVersion != CSQLiteSchema::kVersion)
            hlx::raise<CDBException<14>>(HLX_SITE(where),
                                         HLX_MSG("This database plug-in has no schema version %1.").push(schemaVersion),
                                         HLX_MSG("The schema version is unknown."));
        m_file = fileOf(database, path);
        if (m_file.empty())
            hlx::raise<CDBException<14>>(HLX_SITE(where), HLX_MSG("The database name '%1' is not a file name.").push(database),
                                         HLX_MSG("The name is not a file name."));
        try {
            m_connection = _connect(schemaVersion, flag);
        } catch (const CSQLiteError& e) {
            hlx::raise<CDBException<14>>(HLX_SITE(where),
                                         HLX_MSG("Cannot open the database '%1': %2").push(m_file).push(e.what()),
                                         hlx::CMessage(e.what()));
        }
        return true;
    });
}

std::unique_ptr<CSQLiteConnection> CSQLiteFacade::_connect(int32_t schemaVersion, bool create) {
    // Held until the connection has made its own log and index: a connection opening meanwhile, or the
    // last one of a file moved away, would otherwise rename or read them while they are half made.
    std::unique_lock<std::recursive_mutex> opening = CSQLitePathLogs::forPath(m_file)->lockOpening();
    // The file is made here, so that SQLite never makes it with the process's umask. Only a file made
    // here gets a new layout: one that was there empty is what a failed copy leaves.
    const bool made = create && createPrivateFile(m_file);
    auto connection = std::make_unique<CSQLiteConnection>(m_file, false, _logReport());
    connection->setBusyTimeout(kBusyTimeoutMs);
    // The keys are metadata: -1 marks an empty reference, and an owned target is written after its
    // source. A commit is on disk when it returns. The write savepoint's journal spans the whole
    // transaction and would otherwise spill into a new temporary file at nearly every commit.
    connection->execute("PRAGMA foreign_keys = OFF; PRAGMA synchronous = FULL; PRAGMA temp_store = MEMORY");
    // Read back: a build of SQLite that kept another level would lose commits to a crash unseen.
    if (connection->integer("PRAGMA synchronous") != kSynchronousFull)
        throw CSQLiteError(SQLITE_ERROR, "the database cannot be written with synchronous FULL");
    // Closing the last connection would otherwise fold a refused file's write-ahead log into it.
    sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    try {
        CSQLiteLayout(*connection, m_file).prepare(schemaVersion, made);
    } catch (...) {
        // Log files that the connection's first read made beside a file in WAL mode hold nothing:
        // SQLite's close removes them again, unless another program has the file open meanwhile.
        if (!connection->foundLogs())
            sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        throw;
    }
    sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    // Another program may restore a copy of another layout into the file while it is open.
    connection->setLayoutCheck([database = connection.get(), file = m_file, schemaVersion] {
        CSQLiteLayout(*database, file).check(schemaVersion);
    });
    // While another connection reads a file that has no write-ahead log yet, SQLite answers the old
    // journal mode, or that the database is locked, at once instead of waiting: ask again within the
    // busy time-out.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        try {
            // Asked first: a file in WAL mode already is not written to, and may be read-only.
            if (connection->text("PRAGMA journal_mode") == "wal" ||
                connection->text("PRAGMA journal_mode = WAL") == "wal")
                break;
        } catch (const CSQLiteError& e) {
            if ((e.code() & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > giveUp)
                throw;
        }
        if (std::chrono::steady_clock::now() > giveUp)
            throw CSQLiteError(SQLITE_ERROR, "the database cannot keep a write-ahead log");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A file that was not in WAL mode has no log before its next read.
    connection->noteLogs();
    opening.unlock();
    CSQLiteGenerators(*connection).raiseToLargestKeys();
    return connection;
}

void CSQLiteFacade::setStatus(int32_t status) {
    m_status = status;
}

void CSQLiteFacade::configure(hlx::CConfig* config) {
    m_config = config;
}

void CSQLiteFacade::setReady(bool ready) {
    m_ready = ready;
}

std::string* CSQLiteFacade::dbTableName(const std::string& path, const std::string& table) {
    return new std::string(table);
}

void CSQLiteFacade::setTableAliases(const hlx::CStringMap* aliases) {
    m_selectCache.clear();
    if (aliases != nullptr)
        m_tableAliases = *aliases;
    else
        m_tableAliases.clear();
}

CSQLiteConnection& CSQLiteFacade::_database(const char* where) {
    if (!m_connection)
        hlx::raise<CDBException<12>>(HLX_SITE(where), HLX_MSG("The database '%1' is not open.").push(m_file),
                                     HLX_MSG("The database is closed."));
    return *m_connection;
}

const CSQLiteTable& CSQLiteFacade::_table(const std::string& name, const char* where) {
    const CSQLiteTable* table = CSQLiteSchema::instance().table(name);
    if (table == nullptr)
        hlx::raise<CDBException<14>>(
            HLX_SITE(where), HLX_MSG("Table '%1' does not exist in the database '%2'.").push(name).push(m_file),
            HLX_MSG("No such table."));
    return *table;
}

hlx::CMessage CSQLiteFacade::_failedMessage() const {
    return HLX_MSG("The database '%1' failed.").push(m_file);
}

void CSQLiteFacade::_sqliteFailed(const char* where, const hlx::CMessage& message, const std::string& text) {
    hlx::raise<CDBException<14>>(HLX_SITE(where), message, hlx::CMessage(text));
}

void CSQLiteFacade::_moved(const char* where) {
    m_fileMoved = true;
    hlx::raise<CDBException<12>>(HLX_SITE(where), HLX_MSG("Cannot use the database '%1'.").push(m_file),
                                 HLX_MSG("The database file was moved or removed while the service ran."));
}

void CSQLiteFacade::_notSupported(const char* where) {
    _database(where);
    std::string operation = where;
    operation.erase(0, operation.rfind(':') + 1);
    hlx::raise<CDBException<14>>(HLX_SITE(where),
                                 HLX_MSG("The database plug-in does not carry out '%1' yet.").push(operation),
                                 HLX_MSG("Not supported."));
}

CSQLiteLogReport CSQLiteFacade::_logReport() const {
    return logLinesOf(m_host);
}

void CSQLiteFacade::_log(const CDBBaseException& e) {
    if (CLog* log = m_host != nullptr ? m_host->logger() : nullptr)
        log->logOne(e);
}

void CSQLiteFacade::_stack(CDBBaseException& e) {
    if (m_host != nullptr)
        e.addToStack(m_host->exceptionFacade());
}

std::string CSQLiteFacade::journalMode() {
    return _database("CSQLiteFacade::journalMode").text("PRAGMA journal_mode");
}

int64_t CSQLiteFacade::synchronousLevel() {
    return _database("CSQLiteFacade::synchronousLevel").integer("PRAGMA synchronous");
}
