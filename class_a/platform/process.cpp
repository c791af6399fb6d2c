#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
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

int32_t dropPrivileges(const int64_t* uid, const int64_t* gid, CPrivilegeStep& failed) {
    failed = CPrivilegeStep::none;
    if (uid == nullptr && gid == nullptr)
        return 0;
    // An unprivileged process that already has the ids could not drop its groups, and need not.
    const bool sameUser = uid == nullptr || (*uid == ::getuid() && *uid == ::geteuid());
    const bool sameGroup = gid == nullptr || (*gid == ::getgid() && *gid == ::getegid());
    if (::geteuid() != 0 && sameUser && sameGroup)
        return 0;
    if (::setgroups(0, nullptr) != 0) {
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

int32_t refusedFolderRights(const std::string& path, CFolderRights& refused) {
    refused = CFolderRights();
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    // The effective ids, which are the ones an open is judged by: access() alone would judge the real ones.
    const auto refuses = [&path](int mode, bool& flag) {
        if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0)
            return 0;
        if (errno != EACCES && errno != EPERM)
            return errno;
        flag = true;
        return 0;
    };
    int32_t error = refuses(X_OK, refused.search);
    if (error == 0)
        error = refuses(R_OK, refused.read);
    if (error == 0)
        error = refuses(W_OK, refused.write);
    if (error != 0)
        refused = CFolderRights();
    return error;
}

} // namespace hlx::platform
