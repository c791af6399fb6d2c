#include "kestrel_sqlite/CSQLiteConnection.h"

#include "kestrel_sqlite/CSQLiteWriteQueue.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// How long the read of a connection that opens waits for another's lock.
constexpr int kOpeningReadWaitMs = 10000;
// How long the last connection of a moved file waits for another program to let its log be folded.
constexpr int kFoldWaitMs = 1000;

std::string quoted(const std::string& text, char quote) {
    std::string result(1, quote);
    for (char c : text) {
        result += c;
        if (c == quote)
            result += quote;
    }
    result += quote;
    return result;
}
} // namespace

CSQLiteStatement::CSQLiteStatement(sqlite3* db, const std::string& sql, bool persistent, size_t* used) : m_db(db) {
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()),
                                      persistent ? SQLITE_PREPARE_PERSISTENT : 0, &m_statement, &tail);
    if (rc != SQLITE_OK)
        _fail(rc);
    if (used != nullptr)
        *used = tail != nullptr ? static_cast<size_t>(tail - sql.data()) : sql.size();
    if (m_statement == nullptr)
        throw CSQLiteError(SQLITE_MISUSE, "the statement text is empty");
}

CSQLiteStatement::~CSQLiteStatement() {
    sqlite3_finalize(m_statement);
}

void CSQLiteStatement::bind(int index, const std::string& text) {
    const int rc = sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        _fail(rc);
}

void CSQLiteStatement::bind(int index, int64_t value) {
    const int rc = sqlite3_bind_int64(m_statement, index, value);
    if (rc != SQLITE_OK)
        _fail(rc);
}

void CSQLiteStatement::bindBlob(int index, const char* bytes, size_t length) {
    // A null pointer would bind NULL; the columns are NOT NULL.
    static const char nothing = 0;
    const int rc = sqlite3_bind_blob64(m_statement, index, length != 0 ? bytes : &nothing, length, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        _fail(rc);
}

void CSQLiteStatement::bindStatic(int index, const std::string& text) {
    const int rc = sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        _fail(rc);
}

void CSQLiteStatement::bindBlobStatic(int index, const char* bytes, size_t length) {
    static const char nothing = 0;
    const int rc = sqlite3_bind_blob64(m_statement, index, length != 0 ? bytes : &nothing, length, SQLITE_STATIC);
    if (rc != SQLITE_OK)
        _fail(rc);
}

void CSQLiteStatement::bindReal(int index, double value) {
    const int rc = sqlite3_bind_double(m_statement, index, value);
    if (rc != SQLITE_OK)
        _fail(rc);
}

int CSQLiteStatement::parameters() const {
    return sqlite3_bind_parameter_count(m_statement);
}

int CSQLiteStatement::recompiled() const {
    return sqlite3_stmt_status(m_statement, SQLITE_STMTSTATUS_REPREPARE, 0);
}

bool CSQLiteStatement::readOnly() const {
    return sqlite3_stmt_readonly(m_statement) != 0;
}

std::string CSQLiteStatement::sql() const {
    const char* text = sqlite3_sql(m_statement);
    return text != nullptr ? text : "";
}

bool CSQLiteStatement::step() {
    if (m_refuseWrites != nullptr && *m_refuseWrites && sqlite3_stmt_readonly(m_statement) == 0)
        throw CSQLiteError(SQLITE_READONLY, sqlite3_errstr(SQLITE_READONLY));
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    _fail(rc);
}

void CSQLiteStatement::reset() noexcept {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

int CSQLiteStatement::columns() const {
    return sqlite3_column_count(m_statement);
}

std::string CSQLiteStatement::columnName(int column) const {
    const char* name = sqlite3_column_name(m_statement, column);
    return name != nullptr ? name : std::string();
}

int64_t CSQLiteStatement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string CSQLiteStatement::text(int column) const {
    std::string value;
    text(column, value);
    return value;
}

void CSQLiteStatement::text(int column, std::string& into) const {
    // An integer is printed here as SQLite would print it, without its turning the value into text.
    if (sqlite3_column_type(m_statement, column) == SQLITE_INTEGER) {
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(m_statement, column)).ptr;
        into.assign(digits, static_cast<size_t>(end - digits));
        return;
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (bytes == nullptr)
        into.clear();
    else
        into.assign(bytes, static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
}

bool CSQLiteStatement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

void CSQLiteStatement::_fail(int code) const {
    throw CSQLiteError(code, sqlite3_errmsg(m_db));
}

CSQLiteQuery::CSQLiteQuery(CSQLiteConnection& connection, const std::string& sql)
    : m_statement(connection.statement(sql)) {}

CSQLiteConnection::CSQLiteConnection(const std::string& path, bool create, CSQLiteLogReport report)
    : m_path(path), m_report(std::move(report)) {
    std::unique_lock<std::recursive_mutex> opening;
    if (!path.empty() && path != ":memory:") {
        m_logs = CSQLitePathLogs::forPath(path);
        opening = m_logs->lockOpening();
    }
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE |
                      (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string text = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw CSQLiteError(rc, text);
    }
    // SQL from outside runs on this connection: no function may replace a tokenizer's code, no
    // statement may write SQLite's own structures, and no value may grow past kMaxValueBytes.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    if (m_logs) {
        try {
            _joinFile();
        } catch (...) {
            _close();
            m_db = nullptr;
            throw;
        }
    }
    // A transaction that SQLite ends on a failed statement ends the turn as well.
    sqlite3_rollback_hook(m_db, rolledBack, this);
}

void CSQLiteConnection::_joinFile() {
    // SQLite names the file by its path with the links resolved, and sees a link replaced or
    // retargeted as no move: the path as given is followed too.
    m_followPath = m_path != m_logs->database();
    // SQLite opens the log and index at the first read: until then a file that is not the one at the
    // path would take those of another for its own.
    const std::optional<CSQLitePathLogs::CFileId> opened = CSQLitePathLogs::identify(m_logs->database());
    if (!opened || _moved(*opened))
        throw CSQLiteError(SQLITE_READONLY_DBMOVED, "the database file was moved or removed");
    m_logs->settle(*opened, m_report);
    struct stat taken {};
    m_foundLogs = ::lstat((m_logs->database() + "-wal").c_str(), &taken) == 0 ||
                  ::lstat((m_logs->database() + "-shm").c_str(), &taken) == 0;
    // Counted from before the read, which holds the file and the log files it opens: the last
    // connection of the file that closes meanwhile must not take itself for the last.
    m_logs->joining(*opened);
    m_file = *opened;
    m_holding = true;
    m_writers = CSQLiteWriteQueue::forFile(m_file.device, m_file.inode);
    // The read opens the log and index of a file in WAL mode and holds the file as long as the
    // connection is open, so that no other process removes them; another process's checkpoint may
    // hold it up for a moment.
    sqlite3_busy_timeout(m_db, kOpeningReadWaitMs);
    try {
        integer("SELECT count(*) FROM sqlite_schema");
    } catch (const CSQLiteError&) {
        // Not a database, say: the caller's first statement fails the same way and says so.
    }
    sqlite3_busy_timeout(m_db, 0);
    // Moved meanwhile, the file leaves with the log files it read, which are its own.
    if (_moved(m_file))
        throw CSQLiteError(SQLITE_READONLY_DBMOVED, "the database file was moved or removed");
    m_logs->joined(m_file);
    m_joined = true;
}

CSQLiteConnection::~CSQLiteConnection() {
    _close();
}

void CSQLiteConnection::_close() noexcept {
    m_statements.clear();
    m_schemaCookie.reset();
    // A statement left unfinalized would keep the connection open past the close, and SQLite would
    // fold and remove the log files later, out of the path's lock.
    const bool unfinalized = sqlite3_next_stmt(m_db, nullptr) != nullptr;
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    const auto close = [this, unfinalized](bool keepLogs) {
        if (keepLogs || unfinalized) {
            // SQLite still folds the log into a file at its path through its own descriptors, but
            // removes no log file by name, which may be another file's.
            int persist = 1;
            sqlite3_file_control(m_db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        }
        sqlite3_close_v2(m_db);
        _leaveWriters();
    };
    if (!m_holding) {
        close(false);
        return;
    }
    // Folded before the path's lock, which a wait for another program must not hold.
    const CSQLiteLeaving leaving = m_logs->leaving(m_file, m_joined);
    std::string failure;
    const CSQLiteLogFold fold = leaving == CSQLiteLeaving::notLast
                                    ? CSQLiteLogFold::none
                                    : _fold(leaving == CSQLiteLeaving::lastMoved, failure);
    m_logs->left(m_file, close, fold, failure, m_report);
}

CSQLiteLogFold CSQLiteConnection::_fold(bool moved, std::string& failure) noexcept {
    // SQLite checkpoints no file at close that is no longer at its path, nor one that a swap moves
    // while it closes: its last changes would stay in its log alone, at the path or renamed aside, and
    // a checkpoint cut short would leave the file unreadable without it. A truncating checkpoint has
    // no such check, and reads and writes through the connection's own descriptors wherever the files
    // lie now. Only a moved file's fold waits for another program's reader: the log of a file at its
    // path is that program's too. A connection told to fold nothing at its close (a refused file's)
    // folds nothing here either.
    int keepLog = 0;
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, -1, &keepLog);
    if (keepLog != 0)
        return CSQLiteLogFold::none;
    sqlite3_busy_timeout(m_db, moved ? kFoldWaitMs : 0);
    int logged = 0;
    int folded = 0;
    const int rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, &logged, &folded);
    // A reader that holds the newest state keeps the log from being truncated only: the file holds
    // it all the same.
    if (rc == SQLITE_OK || ((rc & 0xff) == SQLITE_BUSY && logged >= 0 && folded >= logged))
        return CSQLiteLogFold::folded;
    if ((rc & 0xff) == SQLITE_BUSY)
        return CSQLiteLogFold::held;
    try {
        failure = sqlite3_errmsg(m_db);
    } catch (...) {
        // Out of memory: the warning goes without the reason.
    }
    return CSQLiteLogFold::failed;
}

void CSQLiteConnection::rolledBack(void* connection) {
    static_cast<CSQLiteConnection*>(connection)->_leaveWriters();
}

void CSQLiteConnection::_afterStatement() noexcept {
    if (m_writerTurn && sqlite3_get_autocommit(m_db) != 0)
        _leaveWriters();
}

void CSQLiteConnection::_leaveWriters() noexcept {
    if (!m_writerTurn)
        return;
    m_writerTurn = false;
    m_writers->leave();
}

void CSQLiteConnection::beginWrite() {
    for (int attempt = 1;; ++attempt) {
        _beginImmediate();
        // A file back at its path may not have its log back yet, and another file's log may be
        // there: what this transaction commits would be acknowledged into a log that the path's next
        // reader never sees, and that a killed service leaves aside.
        if (!m_joined || m_logs->ownLogAtPath(m_file)) {
            _checkLayout();
            return;
        }
        {
            std::unique_lock<std::recursive_mutex> opening = m_logs->tryLockOpening();
            if (opening.owns_lock() && _settleOwnLog()) {
                opening.unlock();
                _checkLayout();
                return;
            }
        }
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        _afterStatement();
        if (attempt == 2)
            throw CSQLiteError(SQLITE_READONLY_DBMOVED, "the database file was moved or removed");
        // A connection that opens holds the lock while it may wait for the write lock held here.
        const std::unique_lock<std::recursive_mutex> opening = m_logs->lockOpening();
        _settleOwnLog();
    }
}

bool CSQLiteConnection::_settleOwnLog() noexcept {
    try {
        m_logs->settle(CSQLitePathLogs::identify(m_logs->database()), m_report);
    } catch (...) {
        // The refusal: the write naks as on a moved file.
    }
    return m_logs->ownLogAtPath(m_file);
}

void CSQLiteConnection::_beginImmediate() {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    if (m_writers && !m_writerTurn) {
        if (!m_writers->enter(start + std::chrono::milliseconds(m_busyTimeoutMs)))
            throw CSQLiteError(SQLITE_BUSY, sqlite3_errstr(SQLITE_BUSY));
        m_writerTurn = true;
    }
    // Another process may hold the lock still: SQLite waits for it within what is left of the time-out.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
    const bool shortened = waited > 0;
    if (shortened)
        sqlite3_busy_timeout(m_db, std::max<int>(0, m_busyTimeoutMs - static_cast<int>(waited)));
    try {
        executeKept("BEGIN IMMEDIATE");
    } catch (...) {
        if (shortened)
            sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
        _afterStatement();
        throw;
    }
    if (shortened)
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    // Checked under the write lock: what this transaction writes would go to a file nobody opens again.
    _refuseMoved();
}

void CSQLiteConnection::beginRead() {
    executeKept("BEGIN");
    m_readOnly = true;
    try {
        _refuseMoved();
        _checkLayout();
    } catch (...) {
        m_readOnly = false;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void CSQLiteConnection::setLayoutCheck(std::function<void()> check) {
    m_layoutCheck = std::move(check);
    m_checkedCookie = -1;
}

void CSQLiteConnection::_checkLayout() {
    if (!m_layoutCheck)
        return;
    try {
        // Read in the transaction, which the restore of a copy ended before or begins after.
        if (!m_schemaCookie)
            m_schemaCookie = std::make_unique<CSQLiteStatement>(m_db, "PRAGMA schema_version", true);
        const CSQLiteStatementReset reset(*m_schemaCookie);
        const int64_t cookie = m_schemaCookie->step() ? m_schemaCookie->integer(0) : 0;
        if (cookie == m_checkedCookie)
            return;
        m_layoutCheck();
        m_checkedCookie = cookie;
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        _afterStatement();
        throw;
    }
}

void CSQLiteConnection::endRead() {
    m_readOnly = false;
    try {
        // A failure may have ended the transaction already.
        if (inTransaction())
            executeKept("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool CSQLiteConnection::fileMoved() const {
    return _moved(m_file);
}

bool CSQLiteConnection::_moved(const CSQLitePathLogs::CFileId& file) const {
    int moved = 0;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0)
        return true;
    return m_followPath && CSQLitePathLogs::identify(m_path) != file;
}

void CSQLiteConnection::noteLogs() {
    integer("SELECT count(*) FROM sqlite_schema");
    if (m_joined)
        m_logs->noteLogs(m_file);
}

void CSQLiteConnection::_refuseMoved() {
    if (!fileMoved())
        return;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    _afterStatement();
    throw CSQLiteError(SQLITE_READONLY_DBMOVED, "the database file was moved or removed");
}

void CSQLiteConnection::execute(const std::string& sql) {
    if (m_readOnly)
        throw CSQLiteError(SQLITE_READONLY, sqlite3_errstr(SQLITE_READONLY));
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    _afterStatement();
    if (rc != SQLITE_OK) {
        const std::string text = error != nullptr ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        throw CSQLiteError(sqlite3_extended_errcode(m_db), text);
    }
}

void CSQLiteConnection::executeKept(const std::string& sql) {
    try {
        CSQLiteQuery query(*this, sql);
        while (query->step()) {
        }
    } catch (...) {
        _afterStatement();
        throw;
    }
    _afterStatement();
}

CSQLiteStatement& CSQLiteConnection::statement(const std::string& sql) {
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        it = m_statements.emplace(sql, std::make_unique<CSQLiteStatement>(m_db, sql, true)).first;
        it->second->refuseWritesWhile(&m_readOnly);
    }
    return *it->second;
}

int64_t CSQLiteConnection::integer(const std::string& sql) {
    CSQLiteStatement statement(m_db, sql);
    return statement.step() ? statement.integer(0) : 0;
}

std::string CSQLiteConnection::text(const std::string& sql) {
    CSQLiteStatement statement(m_db, sql);
    return statement.step() ? statement.text(0) : std::string();
}

bool CSQLiteConnection::inTransaction() const {
    return sqlite3_get_autocommit(m_db) == 0;
}

void CSQLiteConnection::setBusyTimeout(int milliseconds) {
    m_busyTimeoutMs = milliseconds;
    sqlite3_busy_timeout(m_db, milliseconds);
}

CSQLiteTransaction::CSQLiteTransaction(CSQLiteConnection& connection) : m_connection(connection) {
    m_connection.beginWrite();
}

CSQLiteTransaction::~CSQLiteTransaction() {
    // A failed statement may have ended the transaction already.
    if (m_open && m_connection.inTransaction())
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void CSQLiteTransaction::commit() {
    m_connection.execute("COMMIT");
    m_open = false;
}

bool createPrivateFile(const std::string& path) {
    // O_EXCL also refuses a symbolic link planted at the path.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw CSQLiteError(SQLITE_CANTOPEN, std::strerror(errno));
    }
    // The umask may have taken bits that the file needs.
    const bool moded = ::fchmod(fd, 0600) == 0;
    const int error = errno;
    ::close(fd);
    if (!moded) {
        ::unlink(path.c_str());
        throw CSQLiteError(SQLITE_CANTOPEN, std::strerror(error));
    }
    return true;
}

std::string quotedName(const std::string& name) {
    return quoted(name, '"');
}

std::string quotedText(const std::string& text) {
    return quoted(text, '\'');
}
