/*
 * Opens paths beneath a held root directory without letting "..", links or renames lead above it.
 * split breaks a name into components, and open resolves the first count of them, through openat2
 * where that is enabled and works, otherwise through a walk in user space. Both ways return a
 * descriptor or a negative errno.
 */
#include "tftp_base/CVirtualRoot.h"

#include <deque>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The kernel's own limit of links in one resolution.
constexpr int kMaxLinks = 40;
// openat2 asks to retry when a rename raced with the walk.
constexpr int kMaxRetries = 16;

// Returns -1 and sets errno on failure, like the usual wrappers.
long openat2Call(int directory, const char* path, int flags, unsigned long long resolve) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags) | O_CLOEXEC;
    how.resolve = resolve;
    return ::syscall(SYS_openat2, directory, path, &how, sizeof how);
}
} // namespace

int CVirtualRoot::openDirectory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

// Empty and "." components vanish but ".." stays for the resolver to judge: "a\b//./../c" gives
// "a", "b", "..", "c".
CVirtualRoot::path_t CVirtualRoot::split(const std::string& name) {
    path_t parts;
    std::string part;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
        } else {
            part += name[i];
        }
    }
    return parts;
}

bool CVirtualRoot::kernelResolves() {
    static const bool available = [] {
        // Tried once per process and remembered. A real call also detects a system that has
        // openat2 but denies it.
        const long fd = openat2Call(AT_FDCWD, "/", O_PATH, RESOLVE_NO_MAGICLINKS);
        if (fd < 0)
            return false;
        ::close(static_cast<int>(fd));
        return true;
    }();
    return available;
}

CVirtualRoot::CVirtualRoot(CFileHandle directory, bool useKernel)
    : m_directory(std::move(directory)), m_useKernel(useKernel && kernelResolves()) {}

int CVirtualRoot::open(const path_t& path, size_t count, int flags) const {
    if (count > path.size())
        count = path.size();
    return m_useKernel ? _kernelOpen(path, count, flags) : _walkOpen(path, count, flags);
}

int CVirtualRoot::_kernelOpen(const path_t& path, size_t count, int flags) const {
    std::string joined(count == 0 ? "." : "");
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            joined += '/';
        joined += path[i];
    }
    for (int attempt = 0; attempt < kMaxRetries; ++attempt) {
        // RESOLVE_BENEATH fails with EXDEV when the path would leave the root, the code the walk
        // also returns.
        const long fd = openat2Call(m_directory.get(), joined.c_str(), flags, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
        if (fd >= 0)
            return static_cast<int>(fd);
        if (errno != EAGAIN && errno != EINTR)
            return -errno;
    }
    return -EAGAIN;
}

// Each directory on the way is held open, so that ".." goes back to where the walk came from, never
// above the root, whatever is renamed meanwhile.
int CVirtualRoot::_walkOpen(const path_t& path, size_t count, int flags) const {
    std::deque<std::string> pending(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<CFileHandle> held;
    auto current = [&] { return held.empty() ? m_directory.get() : held.back().get(); };
    int links = 0;
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        if (name.empty() || name == ".")
            continue;
        // In "a/../../b" the first ".." drops "a" and the second finds nothing held, so it is
        // refused.
        if (name == "..") {
            if (held.empty())
                return -EXDEV;
            held.pop_back();
            continue;
        }
        // Judged again in each round, because a link's target is put in front of the pending
        // names; the caller's flags then apply to the end of that target.
        const bool last = pending.empty();
        const int stepFlags = (last ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(current(), name.c_str(), stepFlags);
        int error = fd >= 0 ? 0 : errno;
        if (fd >= 0 && (stepFlags & (O_PATH | O_DIRECTORY)) == O_PATH) {
            // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
            struct stat st;
            if (::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
                ::close(fd);
                fd = -1;
                error = ELOOP;
            }
        }
        if (fd >= 0) {
            if (last)
                return fd;
            held.emplace_back(fd);
            continue;
        }
        // ENOTDIR can mean a link or a plain file, depending on the flags. readlinkat tells them
        // apart: if it fails, the first error is returned.
        if (error != ELOOP && error != ENOTDIR)
            return -error;
        char target[4096];
        const ssize_t length = ::readlinkat(current(), name.c_str(), target, sizeof target);
        if (length < 0)
            return -error;
        // readlinkat cuts off silently, so a full buffer may hold only part of the target.
        if (static_cast<size_t>(length) == sizeof target)
            return -ENAMETOOLONG;
        struct statfs fs;
        // Links in /proc may lead to objects their text does not describe, so they are refused, as
        // RESOLVE_NO_MAGICLINKS does.
        if (::fstatfs(current(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC)
            return -ELOOP;
        // Forty links pass and the next one fails, which also ends loops.
        if (++links > kMaxLinks)
            return -ELOOP;
        if (length == 0)
            return -ENOENT;
        if (target[0] == '/')
            return -EXDEV;
        // The link's own target is a kernel path: only "/" separates.
        path_t parts;
        std::string part;
        for (ssize_t i = 0; i <= length; ++i) {
            // Empty parts are kept: "dir/" gives "dir" and "", so "dir" is not last and must open
            // as a directory.
            if (i == length || target[i] == '/') {
                parts.push_back(part);
                part.clear();
            } else {
                part += target[i];
            }
        }
        pending.insert(pending.begin(), parts.begin(), parts.end());
    }
    // Nothing but "." and ".." after the last name: the directory where the walk stands.
    const int fd = ::openat(current(), ".", flags | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}
