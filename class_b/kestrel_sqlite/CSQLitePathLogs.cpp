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

void tell(const CSQLiteLogReport& report, const std::vector<CSQLiteLogMove>& moves) noexcept {
    if (moves.empty() || !report)
        return;
    try {
        report(moves);
    } catch (...) {
        // A log that fails loses the line, never the rename.
    }
}
} // namespace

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
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<CSQLitePathLogs>> paths;
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<CSQLitePathLogs>& logs = paths[database];
    if (!logs) {
        // Paths that no connection holds and that wait for no rename go when a new one comes. Only
        // this map hands them out, so one that it alone holds stays so.
        std::erase_if(paths, [](auto& entry) {
            return entry.second && entry.second.use_count() == 1 && entry.second->_idle();
        });
        logs = std::make_shared<CSQLitePathLogs>(database);
    }
    return logs;
}

void CSQLitePathLogs::settle(const CFileId& current, const CSQLiteLogReport& report) {
    std::vector<std::vector<CSQLiteLogMove>> steps;
    std::string refusal;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto file = m_files.begin(); file != m_files.end() && refusal.empty();) {
            std::vector<CSQLiteLogMove> moves;
            if (file->id == current) {
                refusal = _bringBack(*file, moves);
            } else if (!_moveAside(*file, moves)) {
                // Thrown, not reported: the open's failure is logged with it.
                const CSQLiteLogMove& failed = moves.back();
                refusal = "the log file '" + failed.from +
                          "' of a database file that was moved or removed cannot be renamed to '" + failed.to +
                          "': " + failed.failure;
                moves.pop_back();
            }
            steps.push_back(std::move(moves));
            if (refusal.empty() && file->connections == 0)
                file = m_files.erase(file);
            else
                ++file;
        }
    }
    for (const auto& moves : steps)
        tell(report, moves);
    if (!refusal.empty())
        throw CSQLiteError(SQLITE_CANTOPEN, refusal);
}

void CSQLitePathLogs::joined(const CFileId& id) {
    std::lock_guard<std::mutex> guard(m_lock);
    CFile* file = _find(id);
    if (file == nullptr) {
        m_files.emplace_back();
        file = &m_files.back();
        file->id = id;
    }
    ++file->connections;
    _note(*file);
}

void CSQLitePathLogs::noteLogs(const CFileId& id) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (CFile* file = _find(id))
        _note(*file);
}

void CSQLitePathLogs::left(const CFileId& id, const std::function<void()>& close,
                           const CSQLiteLogReport& report) noexcept {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        close();
        CFile* file = _find(id);
        if (file == nullptr || --file->connections > 0)
            return;
        // SQLite has folded the log of a file still at its path into it and removed it, or left it
        // for that file.
        if (identify(m_database) == id) {
            _erase(id);
            return;
        }
    }
    // The renames must not cross those of a connection that opens meanwhile.
    std::vector<CSQLiteLogMove> moves;
    {
        std::lock_guard<std::recursive_mutex> opening(m_opening);
        std::lock_guard<std::mutex> guard(m_lock);
        CFile* file = _find(id);
        if (file == nullptr || file->connections > 0)
            return;
        // Kept when a rename failed, for the next opening to try again.
        if (identify(m_database) == id || _moveAside(*file, moves))
            _erase(id);
    }
    tell(report, moves);
}

CSQLitePathLogs::CFile* CSQLitePathLogs::_find(const CFileId& id) {
    const auto found = std::find_if(m_files.begin(), m_files.end(), [&](const CFile& file) { return file.id == id; });
    return found != m_files.end() ? &*found : nullptr;
}

void CSQLitePathLogs::_erase(const CFileId& id) {
    std::erase_if(m_files, [&](const CFile& file) { return file.id == id; });
}

bool CSQLitePathLogs::_idle() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_files.empty();
}

void CSQLitePathLogs::_note(CFile& file) {
    for (CLogFile& log : file.logs) {
        if (const std::optional<CFileId> at = identify(m_database + log.suffix)) {
            log.known = true;
            log.id = *at;
            log.aside.clear();
        }
    }
}

bool CSQLitePathLogs::_moveAside(CFile& file, std::vector<CSQLiteLogMove>& moves) {
    std::vector<CLogFile*> atPath;
    for (CLogFile& log : file.logs)
        if (log.known && log.aside.empty() && identify(m_database + log.suffix) == log.id)
            atPath.push_back(&log);
    if (atPath.empty())
        return true;
    // One number for the log and the index of one file, free for both.
    std::string tail;
    for (int n = 1; n <= kAsideNames && tail.empty(); ++n) {
        const std::string candidate = ".moved-" + std::to_string(n);
        if (std::none_of(std::begin(file.logs), std::end(file.logs), [&](const CLogFile& log) {
                struct stat taken {};
                return ::lstat((m_database + log.suffix + candidate).c_str(), &taken) == 0;
            }))
            tail = candidate;
    }
    for (CLogFile* log : atPath) {
        CSQLiteLogMove move{m_database + log->suffix, m_database + log->suffix + tail, false, {}};
        const int error = tail.empty() ? EEXIST : renameNoReplace(move.from, move.to);
        if (error != 0) {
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
        if (!log.known)
            continue;
        const std::string name = m_database + log.suffix;
        const std::optional<CFileId> at = identify(name);
        if (at == log.id) {
            log.aside.clear();
            continue;
        }
        int error = 0;
        if (!at && !log.aside.empty()) {
            error = renameNoReplace(log.aside, name);
            if (error == 0) {
                moves.push_back({log.aside, name, true, {}});
                log.aside.clear();
                continue;
            }
        }
        // A new connection of a file that connections hold shares their index, whatever is at the
        // path, but opens the log by its name.
        if (file.connections == 0 || &log != &file.logs[0])
            continue;
        if (error != 0)
            return "the log file '" + log.aside + "' cannot be renamed back to '" + name + "': " + std::strerror(error);
        return "the log file '" + name + "' is not the one that the open connections of the database use";
    }
    return std::string();
}
