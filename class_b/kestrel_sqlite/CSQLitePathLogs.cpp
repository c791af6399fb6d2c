#include "kestrel_sqlite/CSQLitePathLogs.h"

#include "kestrel_sqlite/CSQLiteError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// Names aside that a folder full of earlier ones still leaves free.
constexpr int kAsideNames = 1000;

// Renames without replacing a file at the new name; 0 or the error.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a link refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

void tell(const CSQLiteLogReport& report, const CSQLiteLogEvent& event) noexcept {
    if ((event.moves.empty() && event.fold == CSQLiteLogFold::none) || !report)
        return;
    try {
        report(event);
    } catch (...) {
        // A log that fails loses the line, never the rename.
    }
}

// The refusal of a rename aside that failed.
std::string refusalOf(const CSQLiteLogMove& failed) {
    return "the log file '" + failed.from + "' of a database file that was moved or removed cannot be renamed " +
           (failed.to.empty() ? std::string("aside") : "to '" + failed.to + "'") + ": " + failed.failure;
}

struct CRegistry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<CSQLitePathLogs>> paths;
};
CRegistry& registry() {
    // Never destroyed: a settler that a host did not stop may still read it while the statics go.
    static CRegistry* const kept = new CRegistry;
    return *kept;
}
} // namespace

CSQLitePathLogs::CPin CSQLitePathLogs::CPin::at(const std::string& path) {
    CPin pin;
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return pin;
    struct stat file {};
    if (::fstat(fd, &file) != 0) {
        ::close(fd);
        return pin;
    }
    pin.m_fd = fd;
    pin.m_id = CFileId{static_cast<uint64_t>(file.st_dev), static_cast<uint64_t>(file.st_ino)};
    return pin;
}

CSQLitePathLogs::CPin::CPin(CPin&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_id(other.m_id) {}

CSQLitePathLogs::CPin& CSQLitePathLogs::CPin::operator=(CPin&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_id = other.m_id;
    }
    return *this;
}

CSQLitePathLogs::CPin::~CPin() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CSQLitePathLogs::CPin::isAt(const std::string& path) const {
    return pinned() && identify(path) == m_id;
}

std::optional<CSQLitePathLogs::CFileId> CSQLitePathLogs::identify(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0)
        return std::nullopt;
    return CFileId{static_cast<uint64_t>(file.st_dev), static_cast<uint64_t>(file.st_ino)};
}

std::shared_ptr<CSQLitePathLogs> CSQLitePathLogs::forPath(const std::string& path) {
    std::error_code failed;
    std::string database = std::filesystem::weakly_canonical(path, failed).string();
    if (failed || database.empty())
        database = path;
    CRegistry& known = registry();
    std::lock_guard<std::mutex> guard(known.lock);
    std::shared_ptr<CSQLitePathLogs>& logs = known.paths[database];
    if (!logs) {
        // Paths that no connection holds and that wait for no rename go when a new one comes. Only
        // this map hands them out, so one that it alone holds stays so.
        std::erase_if(known.paths, [](auto& entry) {
            return entry.second && entry.second.use_count() == 1 && entry.second->_idle();
        });
        logs = std::make_shared<CSQLitePathLogs>(database);
    }
    return logs;
}

std::vector<std::shared_ptr<CSQLitePathLogs>> CSQLitePathLogs::paths() {
    CRegistry& known = registry();
    std::lock_guard<std::mutex> guard(known.lock);
    std::vector<std::shared_ptr<CSQLitePathLogs>> all;
    for (const auto& entry : known.paths)
        if (entry.second)
            all.push_back(entry.second);
    return all;
}

void CSQLitePathLogs::settle(const std::optional<CFileId>& current, const CSQLiteLogReport& report) {
    std::vector<CSQLiteLogEvent> events;
    std::string refusal;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Thrown, not reported: the open's or the write's failure is logged with it.
        refusal = _settle(current, events, false);
    }
    for (const CSQLiteLogEvent& event : events)
        tell(report, event);
    if (!refusal.empty())
        throw CSQLiteError(SQLITE_CANTOPEN, refusal);
}

void CSQLitePathLogs::settleNow(const CSQLiteLogReport& report) noexcept {
    std::vector<CSQLiteLogEvent> events;
    try {
        const std::unique_lock<std::recursive_mutex> opening = tryLockOpening();
        if (!opening.owns_lock())
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_files.empty())
            return;
        _settle(identify(m_database), events, true);
    } catch (...) {
        // Out of memory: the next tick tries again.
    }
    for (const CSQLiteLogEvent& event : events)
        tell(report, event);
}

std::string CSQLitePathLogs::_settle(const std::optional<CFileId>& current, std::vector<CSQLiteLogEvent>& events,
                                     bool reportFailures) {
    std::string refusal;
    std::vector<CFileId> unsettled;
    // Every other file's first: bringing back needs the path free.
    for (CFile& file : m_files) {
        if (current && file.pin.id() == *current)
            continue;
        CSQLiteLogEvent event = _event();
        if (_moveAside(file, event.moves)) {
            file.reported.clear();
        } else {
            unsettled.push_back(file.pin.id());
            const std::string text = refusalOf(event.moves.back());
            if (refusal.empty())
                refusal = text;
            if (!reportFailures || file.reported == text)
                event.moves.pop_back();
            else
                file.reported = text;
        }
        events.push_back(std::move(event));
    }
    if (CFile* here = current ? _find(*current) : nullptr) {
        if (refusal.empty()) {
            CSQLiteLogEvent event = _event();
            refusal = _bringBack(*here, event.moves);
            events.push_back(std::move(event));
        }
        if (!refusal.empty())
            unsettled.push_back(here->pin.id());
    }
    // A file that no connection holds is kept only for a rename that has still to be made.
    std::erase_if(m_files, [&](const CFile& file) {
        return file.connections == 0 && file.passing == 0 && !file.reporting &&
               std::find(unsettled.begin(), unsettled.end(), file.pin.id()) == unsettled.end();
    });
    return refusal;
}

void CSQLitePathLogs::joining(const CFileId& id) {
    std::lock_guard<std::mutex> guard(m_lock);
    CFile* file = _find(id);
    if (file == nullptr) {
        CPin pin = CPin::at(m_database);
        if (!pin.pinned() || pin.id() != id)
            throw CSQLiteError(SQLITE_READONLY_DBMOVED, "the database file was moved or removed");
        m_files.emplace_back();
        file = &m_files.back();
        file->pin = std::move(pin);
    }
    ++file->passing;
    file->fold = CSQLiteLogFold::none;
    file->foldFailure.clear();
}

void CSQLitePathLogs::joined(const CFileId& id) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (CFile* file = _find(id)) {
        _noteJoined(*file);
        --file->passing;
        ++file->connections;
    }
}

void CSQLitePathLogs::_noteJoined(CFile& file) {
    // The first connection made or found the log files at the path; the others share its index,
    // whatever is at the path.
    _note(file, file.connections == 0 && file.passing == 1);
}

void CSQLitePathLogs::noteLogs(const CFileId& id) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (CFile* file = _find(id))
        _note(*file, false);
}

bool CSQLitePathLogs::ownLogAtPath(const CFileId& id) {
    std::lock_guard<std::mutex> guard(m_lock);
    const CFile* file = _find(id);
    return file == nullptr || !file->logs[0].pin.pinned() || file->logs[0].pin.isAt(m_database + file->logs[0].suffix);
}

CSQLiteLeaving CSQLitePathLogs::leaving(const CFileId& id, bool joined) {
    std::lock_guard<std::mutex> guard(m_lock);
    CFile* file = _find(id);
    if (file == nullptr)
        return CSQLiteLeaving::notLast;
    if (joined) {
        --file->connections;
        ++file->passing;
    } else {
        _noteJoined(*file);
    }
    if (file->connections > 0)
        return CSQLiteLeaving::notLast;
    return file->pin.isAt(m_database) && _logsAtPath(*file) ? CSQLiteLeaving::lastAtPath : CSQLiteLeaving::lastMoved;
}

void CSQLitePathLogs::left(const CFileId& id, const std::function<void(bool keepLogs)>& close, CSQLiteLogFold fold,
                           const std::string& foldFailure, const CSQLiteLogReport& report) noexcept {
    CSQLiteLogEvent event = _event();
    bool atPath = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        CFile* file = _find(id);
        atPath = file != nullptr && file->pin.isAt(m_database);
        bool logsAtPath = atPath && _logsAtPath(*file);
        // SQLite folds the log of a file still at its path into it through its own descriptors, and
        // then removes the log files at the path by name: only when they are the file's own.
        close(!logsAtPath);
        if (file == nullptr)
            return;
        // A swap during the close: SQLite removed nothing, and the log files left at the path go aside.
        if (atPath && !file->pin.isAt(m_database))
            atPath = logsAtPath = false;
        --file->passing;
        if (fold != CSQLiteLogFold::none) {
            file->fold = fold;
            file->foldFailure = foldFailure;
        }
        if (file->connections > 0 || file->passing > 0)
            return;
        if (!logsAtPath) {
            event.fold = file->fold;
            event.foldFailure = file->foldFailure;
        }
        if (atPath) {
            event.keptLog = file->logs[0].aside;
            event.keptIndex = file->logs[1].aside;
            _erase(id);
        } else {
            // A settling before the renames below would otherwise drop the record, and the fold with it.
            file->reporting = true;
        }
    }
    if (!atPath) {
        // The renames must not cross those of a connection that opens meanwhile.
        std::lock_guard<std::recursive_mutex> opening(m_opening);
        std::lock_guard<std::mutex> guard(m_lock);
        CFile* file = _find(id);
        if (file == nullptr)
            return;
        file->reporting = false;
        if (file->connections > 0 || file->passing > 0)
            return;
        // Kept when a rename failed, for the next settling to try again.
        if (file->pin.isAt(m_database) || _moveAside(*file, event.moves)) {
            event.keptLog = file->logs[0].aside;
            event.keptIndex = file->logs[1].aside;
            _erase(id);
        } else if (const std::string text = refusalOf(event.moves.back()); file->reported == text) {
            // The settler has logged it.
            event.moves.pop_back();
        } else {
            file->reported = text;
        }
    }
    tell(report, event);
}

CSQLitePathLogs::CFile* CSQLitePathLogs::_find(const CFileId& id) {
    const auto found =
        std::find_if(m_files.begin(), m_files.end(), [&](const CFile& file) { return file.pin.id() == id; });
    return found != m_files.end() ? &*found : nullptr;
}

void CSQLitePathLogs::_erase(const CFileId& id) {
    std::erase_if(m_files, [&](const CFile& file) { return file.pin.id() == id; });
}

bool CSQLitePathLogs::_idle() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_files.empty();
}

void CSQLitePathLogs::_note(CFile& file, bool all) {
    for (CLogFile& log : file.logs) {
        if (log.pin.pinned() && !all)
            continue;
        CPin at = CPin::at(m_database + log.suffix);
        if (!at.pinned())
            continue;
        if (!log.pin.pinned() || log.pin.id() != at.id())
            log.pin = std::move(at);
        log.aside.clear();
    }
}

bool CSQLitePathLogs::_logsAtPath(const CFile& file) const {
    return std::all_of(std::begin(file.logs), std::end(file.logs),
                       [&](const CLogFile& log) { return !log.pin.pinned() || log.pin.isAt(m_database + log.suffix); });
}

bool CSQLitePathLogs::_moveAside(CFile& file, std::vector<CSQLiteLogMove>& moves) {
    std::vector<CLogFile*> atPath;
    for (CLogFile& log : file.logs)
        if (log.aside.empty() && log.pin.isAt(m_database + log.suffix))
            atPath.push_back(&log);
    if (atPath.empty())
        return true;
    // One number for the log and the index of one file, free for both; otherwise the names of the one
    // whose names are all taken, or of both, are those the failure gives.
    std::string tail;
    bool someFree[2] = {false, false};
    for (int n = 1; n <= kAsideNames && tail.empty(); ++n) {
        const std::string candidate = ".moved-" + std::to_string(n);
        bool free[2] = {false, false};
        for (int which = 0; which < 2; ++which) {
            struct stat taken {};
            free[which] = ::lstat((m_database + file.logs[which].suffix + candidate).c_str(), &taken) != 0;
            someFree[which] = someFree[which] || free[which];
        }
        if (free[0] && free[1])
            tail = candidate;
    }
    for (CLogFile* log : atPath) {
        CSQLiteLogMove move{m_database + log->suffix, std::string(), false, std::string()};
        if (tail.empty()) {
            const auto names = [&](const CLogFile& of) {
                return "'" + m_database + of.suffix + ".moved-1' to '" + m_database + of.suffix + ".moved-" +
                       std::to_string(kAsideNames) + "'";
            };
            if (someFree[0] && someFree[1])
                move.failure = "no number is free in both the names from " + names(file.logs[0]) + " and from " +
                               names(file.logs[1]);
            else
                move.failure = "every name from " + names(file.logs[someFree[0] ? 1 : 0]) + " is taken";
            moves.push_back(move);
            return false;
        }
        move.to = move.from + tail;
        if (const int error = renameNoReplace(move.from, move.to); error != 0) {
            move.failure = std::strerror(error);
            moves.push_back(move);
            return false;
        }
        log->aside = move.to;
        moves.push_back(move);
    }
    return true;
}

std::string CSQLitePathLogs::_bringBack(CFile& file, std::vector<CSQLiteLogMove>& moves) {
    for (CLogFile& log : file.logs) {
        if (!log.pin.pinned())
            continue;
        const std::string name = m_database + log.suffix;
        if (log.pin.isAt(name)) {
            log.aside.clear();
            continue;
        }
        int error = 0;
        if (!identify(name) && !log.aside.empty()) {
            // Gone from its name aside (deleted, say), it is the file's no longer.
            error = log.pin.isAt(log.aside) ? renameNoReplace(log.aside, name) : ENOENT;
            if (error == 0) {
                moves.push_back({log.aside, name, true, {}});
                log.aside.clear();
                continue;
            }
        }
        // A new connection of a file that connections hold shares their index, whatever is at the
        // path, but opens the log by its name.
        if ((file.connections == 0 && file.passing == 0) || &log != &file.logs[0])
            continue;
        if (error != 0)
            return "the log file '" + log.aside + "' cannot be renamed back to '" + name + "': " + std::strerror(error);
        return "the log file '" + name + "' is not the one that the open connections of the database use";
    }
    return std::string();
}

CSQLiteLogEvent CSQLitePathLogs::_event() const {
    CSQLiteLogEvent event;
    event.database = m_database;
    return event;
}
