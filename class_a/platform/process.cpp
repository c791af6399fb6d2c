#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace hlx::platform {

std::string executablePath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::string();
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string executableName() {
    const std::string path = executablePath();
    return path.substr(path.rfind('/') + 1);
}

std::string systemDescription() {
    utsname name;
    if (::uname(&name) != 0)
        return "Unknown";
    return std::string(name.sysname) + " " + name.release;
}

bool localHostName(std::string& name) {
    char buffer[512];
    if (::gethostname(buffer, sizeof buffer) != 0)
        return false;
    buffer[sizeof buffer - 1] = '\0';
    name = buffer;
    return true;
}

bool openFileLimits(uint64_t& soft, uint64_t& hard) {
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    soft = limit.rlim_cur;
    hard = limit.rlim_max;
    return true;
}

int32_t raiseOpenFileLimit(uint64_t wanted) {
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return errno;
    if (limit.rlim_cur == RLIM_INFINITY)
        return 0;
    rlim_t target = static_cast<rlim_t>(wanted);
    if (limit.rlim_max != RLIM_INFINITY && target > limit.rlim_max)
        target = limit.rlim_max;
    if (limit.rlim_cur >= target)
        return 0;
    limit.rlim_cur = target;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? 0 : errno;
}

int32_t accountPrimaryGroup(int64_t uid, int64_t& gid, std::string& name) {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
    for (;;) {
        passwd entry {};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // The lookup's back ends say "no such account" in more than one way.
        if (found == nullptr)
            return error == 0 || error == ENOENT || error == ESRCH || error == EBADF || error == EPERM ? ENOENT : error;
        gid = static_cast<int64_t>(entry.pw_gid);
        name = entry.pw_name != nullptr ? entry.pw_name : "";
        return 0;
    }
}

int32_t dropPrivileges(const int64_t* uid, const int64_t* gid, CPrivilegeStep& failed) {
    failed = CPrivilegeStep::none;
    if (uid == nullptr && gid == nullptr)
        return 0;
    // An unprivileged process that already has the ids could not drop its groups, and need not.
    const bool sameUser = uid == nullptr || (*uid == ::getuid() && *uid == ::geteuid());
    const bool sameGroup = gid == nullptr || (*gid == ::getgid() && *gid == ::getegid());
    if (::geteuid() != 0 && sameUser && sameGroup)
        return 0;
    // Only root may drop its groups; any other process keeps them.
    if (::geteuid() == 0 && ::setgroups(0, nullptr) != 0) {
        failed = CPrivilegeStep::groups;
        return errno;
    }
    if (gid != nullptr && ::setgid(static_cast<gid_t>(*gid)) != 0) {
        failed = CPrivilegeStep::gid;
        return errno;
    }
    if (uid != nullptr && ::setuid(static_cast<uid_t>(*uid)) != 0) {
        failed = CPrivilegeStep::uid;
        return errno;
    }
    return 0;
}

namespace {
// The effective ids, which are the ones an open is judged by: access() alone would judge the real ones.
int32_t judge(const std::string& path, int mode, bool& refused) {
    if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0)
        return 0;
    if (errno != EACCES && errno != EPERM)
        return errno;
    refused = true;
    return 0;
}
} // namespace

int32_t refusedFolderRights(const std::string& path, CFolderRights& refused) {
    refused = CFolderRights();
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    int32_t error = judge(path, X_OK, refused.search);
    if (error == 0)
        error = judge(path, R_OK, refused.read);
    if (error == 0)
        error = judge(path, W_OK, refused.write);
    if (error != 0)
        refused = CFolderRights();
    return error;
}

int32_t refusedFileRights(const std::string& path, CFolderRights& refused, bool& owned) {
    refused = CFolderRights();
    owned = false;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    owned = status.st_uid == ::geteuid();
    int32_t error = judge(path, R_OK, refused.read);
    if (error == 0)
        error = judge(path, W_OK, refused.write);
    if (error != 0)
        refused = CFolderRights();
    return error;
}

} // namespace hlx::platform
