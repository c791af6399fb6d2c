#pragma once

#include "kestrel_sqlite/CSQLiteError.h"
#include "kestrel_sqlite/CSQLitePathLogs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class CSQLiteWriteQueue;
struct sqlite3;
struct sqlite3_stmt;

// One prepared statement, finalized with the object. Parameters count from 1, result columns from 0,
// as in SQLite. Every failure throws CSQLiteError.
class CSQLiteStatement {
public:
    // A persistent statement is one that its connection keeps for many runs. Only the first statement
    // of the text is compiled; used, when given, receives the number of bytes it took.
    CSQLiteStatement(sqlite3* db, const std::string& sql, bool persistent = false, size_t* used = nullptr);
    CSQLiteStatement(const CSQLiteStatement&) = delete;
    CSQLiteStatement& operator=(const CSQLiteStatement&) = delete;
    ~CSQLiteStatement();

    void bind(int index, const std::string& text);
    void bind(int index, int64_t value);
    void bindBlob(int index, const char* bytes, size_t length);
    void bindReal(int index, double value);
    // As bind and bindBlob without a copy: the bytes must stay as they are until the next reset.
    void bindStatic(int index, const std::string& text);
    void bindBlobStatic(int index, const char* bytes, size_t length);
    // The number of parameters, the largest index of a numbered one.
    int parameters() const;
    // Whether running it writes nothing to the database file.
    bool readOnly() const;
    // The text it was compiled from.
    std::string sql() const;
    // True while a row is there, false once the statement has run to its end.
    bool step();
    // How often SQLite has compiled it again since it was prepared, as after a change of the layout.
    int recompiled() const;
    // While *flag holds, a run that would write fails as on a read-only database instead.
    void refuseWritesWhile(const bool* flag) { m_refuseWrites = flag; }
    // Ready to run again with nothing bound; a read that the statement held open ends here.
    void reset() noexcept;

    int columns() const;
    std::string columnName(int column) const;
    int64_t integer(int column) const;
    // The value as text; NULL reads as the empty text.
    std::string text(int column) const;
    // The same into a text that keeps its room.
    void text(int column, std::string& into) const;
    bool isNull(int column) const;

private:
    [[noreturn]] void _fail(int code) const;

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
    const bool* m_refuseWrites = nullptr;
};

// Resets the statement when it leaves scope, so that no run holds a read open past the call that ran it.
class CSQLiteStatementReset {
public:
    explicit CSQLiteStatementReset(CSQLiteStatement& statement) : m_statement(statement) {}
    CSQLiteStatementReset(const CSQLiteStatementReset&) = delete;
    CSQLiteStatementReset& operator=(const CSQLiteStatementReset&) = delete;
    ~CSQLiteStatementReset() { m_statement.reset(); }

private:
    CSQLiteStatement& m_statement;
};

class CSQLiteConnection;

// One run of one of the connection's kept statements, reset when it leaves scope, so that no
// statement holds a read open past the call that ran it.
class CSQLiteQuery {
public:
    CSQLiteQuery(CSQLiteConnection& connection, const std::string& sql);
    CSQLiteQuery(const CSQLiteQuery&) = delete;
    CSQLiteQuery& operator=(const CSQLiteQuery&) = delete;
    ~CSQLiteQuery() { m_statement.reset(); }

    CSQLiteStatement* operator->() { return &m_statement; }
    CSQLiteStatement& operator*() { return m_statement; }

private:
    CSQLiteStatement& m_statement;
};

// One SQLite connection, used by one thread at a time. It keeps the statements it has prepared by their
// text and finalizes them before it closes.
class CSQLiteConnection {
public:
    // The largest text or blob a statement may make or store, well above the largest value a console
    // request can carry.
    static constexpr int kMaxValueBytes = 16 * 1024 * 1024;

    // Opens the file for reading and writing; without create the file must exist, since SQLite would
    // make a missing one with the process's umask. ":memory:" is a private database in memory. A file
    // is opened under its path's opening lock: once it is open, the log files at the path of files no
    // longer there are renamed aside (CSQLitePathLogs), and it reads once before the lock goes, so
    // that a file in WAL mode has its own log and index. A file replaced meanwhile fails with
    // fileMoved(). The report gets those renames, and those of its own close.
    explicit CSQLiteConnection(const std::string& path, bool create = false, CSQLiteLogReport report = {});
    CSQLiteConnection(const CSQLiteConnection&) = delete;
    CSQLiteConnection& operator=(const CSQLiteConnection&) = delete;
    // An open transaction is rolled back. The file's last connection in the process folds its log
    // into it first, and the log files of a file that left its path go aside (CSQLitePathLogs).
    ~CSQLiteConnection();

    sqlite3* handle() const { return m_db; }
    // The file's path as SQLite names it (absolute, its links resolved); empty for a database in memory.
    std::string database() const { return m_logs ? m_logs->database() : std::string(); }
    // Runs statements that return nothing, such as a script or a pragma that sets a value.
    void execute(const std::string& sql);
    // Runs one statement that returns nothing, prepared on first use and kept: for the transaction
    // statements that every command runs.
    void executeKept(const std::string& sql);
    // BEGIN IMMEDIATE, after the writers of this process that came earlier, within the busy time-out.
    // A file that is no longer the one at its path is never written: that fails with fileMoved(). Nor
    // is one whose log is not the one at the path: the log files are settled first, and when that
    // cannot bring the file's log back, that fails the same way. The layout check runs in it.
    void beginWrite();
    // A read transaction in which nothing can be written: every read until endRead sees the file as
    // the first of them found it, and the write-ahead log is held no longer than that. It fails as
    // beginWrite for a file that was moved, and runs the layout check too.
    void beginRead();
    // The check of the file's layout, run in the transaction that beginRead or beginWrite begins when
    // the file's schema cookie is not the one it last passed (at the first such transaction, and after
    // another program restored a copy into the file or changed its tables): what it throws ends that
    // transaction and fails the call, and the next transaction checks again.
    void setLayoutCheck(std::function<void()> check);
    void endRead();
    // Whether the file that the connection opened is still the one at its path; one stat of the path,
    // and one more of the path as given when it passes through a link.
    bool fileMoved() const;
    // Whether a -wal or -shm was at the path when the connection first read the file, those of files
    // no longer there renamed aside: when none was, the log files there now are those its read made.
    bool foundLogs() const { return m_foundLogs; }
    // Reads once, which opens the write-ahead log and index of a file in WAL mode, and notes those at
    // the path as the file's: for a connection that switched its file to WAL mode, under the opening
    // lock.
    void noteLogs();
    // The statement of the text, prepared on first use and kept.
    CSQLiteStatement& statement(const std::string& sql);
    // The first column of the first row of a statement run once; 0 or the empty text without a row.
    int64_t integer(const std::string& sql);
    std::string text(const std::string& sql);
    // Whether a transaction begun with BEGIN is open.
    bool inTransaction() const;
    void setBusyTimeout(int milliseconds);
    // The number of statements compiled from SQL that came from outside the plug-in, which the read
    // authorizer counts: a test's measure of what a repeated select compiles.
    int64_t outsideCompiles() const { return m_outsideCompiles; }
    void countOutsideCompile() { ++m_outsideCompiles; }

private:
    static void rolledBack(void* connection);
    // Under the path's opening lock: the file's log files settled and made, and the connection counted
    // among the file's.
    void _joinFile();
    bool _moved(const CSQLitePathLogs::CFileId& file) const;
    // Closes the connection and counts it out of its file's holders: the last one folds the file's
    // log into it first.
    void _close() noexcept;
    // BEGIN IMMEDIATE in the connection's turn, refused for a moved file.
    void _beginImmediate();
    // Under the opening lock: the path's log files settled; whether the file's own log is at the path.
    bool _settleOwnLog() noexcept;
    // The file's last connection in the process folds its log into the file before it closes; it
    // waits a moment for another program only when the file or its log files left the path.
    CSQLiteLogFold _fold(bool moved, std::string& failure) noexcept;
    // Ends the connection's turn among the file's writers once its transaction has ended.
    void _afterStatement() noexcept;
    void _leaveWriters() noexcept;
    // Rolls the open transaction back and throws when the file was moved.
    void _refuseMoved();
    // The layout check when the schema cookie changed; the transaction rolled back when it throws.
    void _checkLayout();

    sqlite3* m_db = nullptr;
    // The path as given, and whether it passes through a link that SQLite's own check does not follow.
    std::string m_path;
    bool m_followPath = false;
    int m_busyTimeoutMs = 0;
    // The files at the path, of which the connection's is one once it joined.
    std::shared_ptr<CSQLitePathLogs> m_logs;
    CSQLitePathLogs::CFileId m_file;
    // Counted among the file's holders from before its first read; among its open connections from
    // after it.
    bool m_holding = false;
    bool m_joined = false;
    bool m_foundLogs = true;
    CSQLiteLogReport m_report;
    // The file's writers in this process; none for a database in memory.
    std::shared_ptr<CSQLiteWriteQueue> m_writers;
    bool m_writerTurn = false;
    // Inside beginRead's transaction. Not PRAGMA query_only: setting it expires every prepared
    // statement, and each page would compile all of them again.
    bool m_readOnly = false;
    int64_t m_outsideCompiles = 0;
    std::function<void()> m_layoutCheck;
    std::unique_ptr<CSQLiteStatement> m_schemaCookie;
    // The schema cookie that the check last passed; none before the first check.
    int64_t m_checkedCookie = -1;
    // Hashed: the texts of one kind share long beginnings, which an ordered map compares again and
    // again for each of the many statements a record's write looks up.
    std::unordered_map<std::string, std::unique_ptr<CSQLiteStatement>> m_statements;
};

// A write transaction begun with BEGIN IMMEDIATE, which takes the write lock at once (waiting up to the
// busy time-out), so that what the transaction reads first is still true when it writes. Rolled back
// unless committed.
class CSQLiteTransaction {
public:
    explicit CSQLiteTransaction(CSQLiteConnection& connection);
    CSQLiteTransaction(const CSQLiteTransaction&) = delete;
    CSQLiteTransaction& operator=(const CSQLiteTransaction&) = delete;
    ~CSQLiteTransaction();

    void commit();

private:
    CSQLiteConnection& m_connection;
    bool m_open = true;
};

// Makes the file, empty and readable and writable by its owner only, for SQLite to open; SQLite gives
// the journals the file's mode. Never through the process's umask. False when the path exists
// already; another failure throws CSQLiteError with the system's text.
bool createPrivateFile(const std::string& path);

// The name as an SQL identifier in double quotes.
std::string quotedName(const std::string& name);
// The text as an SQL string literal in single quotes.
std::string quotedText(const std::string& text);
