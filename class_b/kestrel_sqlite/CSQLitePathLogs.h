#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A log file of a database file renamed: aside, away from a file that is no longer at its path, or
// back beside a file that is back at it. A failure holds the system's text; the file was not moved.
struct CSQLiteLogMove {
    std::string from;
    std::string to;
    bool back = false;
    std::string failure;
};
// Takes the renames of one database file's log files (the log before the index) at one step, to
// log them.
using CSQLiteLogReport = std::function<void(const std::vector<CSQLiteLogMove>& moves)>;

// The database files that this process's connections opened at one path, each with the device and
// inode of the write-ahead log ("-wal") and index ("-shm") they use. SQLite finds a file's log and
// index by the path alone, and a log names no database file: when the file at the path is replaced
// or removed while connections hold it, its log and index stay at the path, and the next connection
// opened there would read the new file through them, sharing the index with a connection still on
// the old file (a process's locks never conflict with its own). So the log and index at the path of
// a file that is no longer there are renamed aside, as NAME-wal.moved-N and NAME-shm.moved-N: when a
// connection opens on the path, before its first read, and when the last connection of that file
// closes. A log at the path that none of those connections used (one restored with its file, one a
// killed process left for its own file) is left as it is.
class CSQLitePathLogs {
public:
    struct CFileId {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const CFileId& other) const { return device == other.device && inode == other.inode; }
        bool operator!=(const CFileId& other) const { return !(*this == other); }
    };
    // The file at the path now; none when nothing is there.
    static std::optional<CFileId> identify(const std::string& path);

    // The one object of the database file's path in this process, named as SQLite names the file:
    // absolute, its links resolved.
    static std::shared_ptr<CSQLitePathLogs> forPath(const std::string& path);

    explicit CSQLitePathLogs(std::string database) : m_database(std::move(database)) {}
    CSQLitePathLogs(const CSQLitePathLogs&) = delete;
    CSQLitePathLogs& operator=(const CSQLitePathLogs&) = delete;

    const std::string& database() const { return m_database; }

    // Held from before a connection opens on the path until it has made its own log and index, and
    // while the last connection of a file that moved away renames its log and index. Only those take
    // it: the connections' work goes on meanwhile. The thread that holds it may open more connections
    // on the path (an upgrade's copy reads the file through a second one).
    std::unique_lock<std::recursive_mutex> lockOpening() {
        return std::unique_lock<std::recursive_mutex>(m_opening);
    }

    // Under the opening lock, once a connection has opened the file now at the path and before it
    // reads: renames aside the log and index at the path of every other file, and back those of that
    // file that were renamed aside while it was away. Throws CSQLiteError when the log at the path
    // belongs to another file and cannot be moved, or is not the one that the file's connections use:
    // the connection may not read then.
    void settle(const CFileId& current, const CSQLiteLogReport& report);
    // Under the opening lock: a connection of the file opened at the path and read it, and so holds
    // it and its log and index, which are those at the path.
    void joined(const CFileId& file);
    // Under the opening lock: the connection of the file that joined has made its log and index, which
    // are the file's.
    void noteLogs(const CFileId& file);
    // Closes a connection of the file and counts it out in one step: an opening in between would count
    // a connection that no longer holds the file, whose log another process may have removed. The
    // last one of a file that is no longer at the path then renames its log and index aside; a
    // failure is reported, and the next opening tries again.
    void left(const CFileId& file, const std::function<void()>& close, const CSQLiteLogReport& report) noexcept;

private:
    struct CLogFile {
        // "-wal" or "-shm".
        const char* suffix;
        bool known = false;
        CFileId id;
        // Where it was renamed to; empty while it is at the path.
        std::string aside;
    };
    struct CFile {
        CFileId id;
        int32_t connections = 0;
        // The log, then the index.
        CLogFile logs[2]{{"-wal", false, {}, {}}, {"-shm", false, {}, {}}};
    };

    CFile* _find(const CFileId& id);
    void _erase(const CFileId& id);
    bool _idle();
    void _note(CFile& file);
    // The file's log files still at the path, renamed aside; false when one could not be.
    bool _moveAside(CFile& file, std::vector<CSQLiteLogMove>& moves);
    // The file at the path gets its log files back; the refusal's text when a connection of it cannot
    // open, else empty.
    std::string _bringBack(CFile& file, std::vector<CSQLiteLogMove>& moves);

    const std::string m_database;
    std::recursive_mutex m_opening;
    // Guards the files, and is held while a connection closes; never held while waiting for the
    // opening lock.
    std::mutex m_lock;
    std::vector<CFile> m_files;
};
