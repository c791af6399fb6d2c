#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A log file of a database file renamed: aside, away from a file that is no longer at its path, or
// back beside a file that is back at it. A failure holds the system's text, or says that no name
// aside was free (to is then empty); the file was not moved.
struct CSQLiteLogMove {
    std::string from;
    std::string to;
    bool back = false;
    std::string failure;
};

// What the last connection of a database file that is no longer at its path, or whose log files
// are no longer there, did with its write-ahead log before it closed: folded it into the file, so
// that the file holds every change made to it wherever it lies now, could not since another
// program holds the file, or failed for another reason (a full file system, say), which SQLite gave.
enum class CSQLiteLogFold { none, folded, held, failed };
// Whether a connection that leaves its file is the process's last one of it, and whether the file
// or its log files are still where SQLite finds them by the path.
enum class CSQLiteLeaving { notLast, lastAtPath, lastMoved };

// One database file's log files at one step, to log them: the renames (the log before the index),
// and how its last connection ended, with the names its log and index are kept under (empty when
// they are not aside).
struct CSQLiteLogEvent {
    std::string database;
    std::vector<CSQLiteLogMove> moves;
    CSQLiteLogFold fold = CSQLiteLogFold::none;
    // SQLite's reason of a failed fold.
    std::string foldFailure;
    std::string keptLog;
    std::string keptIndex;
};
using CSQLiteLogReport = std::function<void(const CSQLiteLogEvent& event)>;

// The database files that this process's connections opened at one path, each with the write-ahead
// log ("-wal") and index ("-shm") they use. SQLite finds a file's log and index by the path alone,
// and a log names no database file: when the file at the path is replaced or removed while
// connections hold it, its log and index stay at the path, and the next connection or program that
// opened there would read the new file through them, sharing the index with a connection still on
// the old file. So the log and index at the path of a file that is no longer there are renamed
// aside, as NAME-wal.moved-N and NAME-shm.moved-N, and renamed back when the file comes back: when
// a connection opens on the path, before its first read; when a write finds its file's log away;
// when the last connection of that file closes; and on the settler's tick (CSQLiteLogSettler), with
// or without a request. A log at the path that none of those connections used (one restored with its
// file, one a killed process left for its own file) is left as it is.
//
// Each file, log and index recorded is pinned by a descriptor that keeps its inode, so that its
// device and inode name it alone while the record lives: a file system hands the number of a freed
// inode out again at once, and a new file at the path could otherwise pass for an old one back.
class CSQLitePathLogs {
public:
    struct CFileId {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const CFileId& other) const { return device == other.device && inode == other.inode; }
        bool operator!=(const CFileId& other) const { return !(*this == other); }
    };
    // The file at the path now, its links followed; none when nothing is there.
    static std::optional<CFileId> identify(const std::string& path);

    // The one object of the database file's path in this process, named as SQLite names the file:
    // absolute, its links resolved.
    static std::shared_ptr<CSQLitePathLogs> forPath(const std::string& path);
    // Every path's object that the process keeps, for the settler.
    static std::vector<std::shared_ptr<CSQLitePathLogs>> paths();

    explicit CSQLitePathLogs(std::string database) : m_database(std::move(database)) {}
    CSQLitePathLogs(const CSQLitePathLogs&) = delete;
    CSQLitePathLogs& operator=(const CSQLitePathLogs&) = delete;

    const std::string& database() const { return m_database; }

    // Held from before a connection opens on the path until it has made its own log and index, while
    // the last connection of a file that moved away renames its log and index, and while the logs of
    // the files are settled. Only those take it: the connections' work goes on meanwhile. The thread
    // that holds it may open more connections on the path (an upgrade's copy reads the file through a
    // second one).
    std::unique_lock<std::recursive_mutex> lockOpening() {
        return std::unique_lock<std::recursive_mutex>(m_opening);
    }
    std::unique_lock<std::recursive_mutex> tryLockOpening() {
        return std::unique_lock<std::recursive_mutex>(m_opening, std::try_to_lock);
    }

    // Under the opening lock, with the file now at the path (none when nothing is there): renames
    // aside the log and index at the path of every other file first, then back those of that file that
    // were renamed aside while it was away. Throws CSQLiteError when the log at the path belongs to
    // another file and cannot be moved, or is not the one that the file's connections use: a
    // connection may not read the file then.
    void settle(const std::optional<CFileId>& current, const CSQLiteLogReport& report);
    // The settler's tick: settles as above for the file at the path now, unless the opening lock is
    // taken; a failure is reported once, not thrown.
    void settleNow(const CSQLiteLogReport& report) noexcept;
    // Under the opening lock, before a connection that opened the file at the path first reads it:
    // it holds the file from now on, though it is not one of its open connections yet. Throws
    // CSQLiteError (moved) when the file at the path is no longer that one.
    void joining(const CFileId& file);
    // Under the opening lock: the connection read the file, and so holds it and its log and index,
    // which are those at the path; it is one of the file's open connections now.
    void joined(const CFileId& file);
    // Under the opening lock: the connection of the file that joined has made its log and index, which
    // are the file's.
    void noteLogs(const CFileId& file);
    // Whether the log at the path is the one that the file's connections use (or none is known, as
    // for a file not in WAL mode): what they commit is then what the path's next reader sees.
    bool ownLogAtPath(const CFileId& file);
    // A connection of the file is about to close: it no longer counts among the file's open ones,
    // though it holds the file until left(). Of connections that leave at once, exactly one is told
    // that it is the last: it folds the file's log into the file before it closes, so that the file
    // holds every change made to it whatever becomes of the log at the path, which may be renamed
    // aside meanwhile or, when a swap passes the close, not folded by SQLite. A connection that
    // joined no further than joining(), since the file moved while it read, leaves too: the log
    // files at the path, which it read, are the file's.
    CSQLiteLeaving leaving(const CFileId& file, bool joined);
    // Closes a connection that is leaving and counts it out in one step: an opening in between would
    // count a connection that no longer holds the file, whose log another process may have removed.
    // The close is told to keep the log files (SQLite removes them by name) unless the file and both
    // of its own log files are at the path. The fold is what the last one did before, with SQLite's
    // reason when it failed. Once the file
    // has no connection left, one that is no longer at the path has its log and index renamed aside
    // (a failure is reported, and the next settling tries again), and the fold is reported with the
    // names they are kept under, unless the file and its log files stayed at the path.
    void left(const CFileId& file, const std::function<void(bool keepLogs)>& close, CSQLiteLogFold fold,
              const std::string& foldFailure, const CSQLiteLogReport& report) noexcept;

private:
    // A descriptor that names a file without opening it for reading or writing (O_PATH): it keeps the
    // inode, and so its number, from being given to another file, and its close drops none of the
    // process's locks of the file, as closing any other descriptor of it would drop SQLite's.
    class CPin {
    public:
        CPin() = default;
        // The file at the path now; an empty pin when nothing is there.
        static CPin at(const std::string& path);
        CPin(CPin&& other) noexcept;
        CPin& operator=(CPin&& other) noexcept;
        CPin(const CPin&) = delete;
        CPin& operator=(const CPin&) = delete;
        ~CPin();

        bool pinned() const { return m_fd >= 0; }
        const CFileId& id() const { return m_id; }
        // Whether the file at the path is the pinned one.
        bool isAt(const std::string& path) const;

    private:
        int m_fd = -1;
        CFileId m_id;
    };
    struct CLogFile {
        // "-wal" or "-shm".
        const char* suffix;
        // Empty while unknown.
        CPin pin;
        // Where it was renamed to; empty while it is at the path.
        std::string aside;
    };
    struct CFile {
        CPin pin;
        // The open connections, and those that hold the file still or already without being open
        // ones: leaving, or not joined yet.
        int32_t connections = 0;
        int32_t passing = 0;
        // What the last connection that left did with the log, and whether it has still to report it
        // once the log files are renamed aside.
        CSQLiteLogFold fold = CSQLiteLogFold::none;
        std::string foldFailure;
        bool reporting = false;
        // The log, then the index.
        CLogFile logs[2]{{"-wal", {}, {}}, {"-shm", {}, {}}};
        // The last failure that the settler reported, which it does not report again.
        std::string reported;
    };

    CFile* _find(const CFileId& id);
    void _erase(const CFileId& id);
    bool _idle();
    // Pins the log files at the path as the file's: all of them, or only those not known yet.
    void _note(CFile& file, bool all);
    // The same for a connection that read the file: all of them when it is the file's only holder.
    void _noteJoined(CFile& file);
    // Whether each of the file's known log files is at the path.
    bool _logsAtPath(const CFile& file) const;
    // The settling, under the lock: the refusal's text (empty when none), with each file's event. A
    // failed rename is in its file's event only when reported is set and the settler has not reported
    // it before.
    std::string _settle(const std::optional<CFileId>& current, std::vector<CSQLiteLogEvent>& events,
                        bool reportFailures);
    // The file's log files still at the path, renamed aside; false when one could not be, the failure
    // last in the moves.
    bool _moveAside(CFile& file, std::vector<CSQLiteLogMove>& moves);
    // The file at the path gets its log files back; the refusal's text when a connection of it cannot
    // open, else empty.
    std::string _bringBack(CFile& file, std::vector<CSQLiteLogMove>& moves);
    CSQLiteLogEvent _event() const;

    const std::string m_database;
    std::recursive_mutex m_opening;
    // Guards the files, and is held while a connection closes; never held while waiting for the
    // opening lock.
    std::mutex m_lock;
    std::vector<CFile> m_files;
};
