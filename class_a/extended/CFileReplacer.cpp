#include "extended/CFileReplacer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hlx {

CFileReplacer::~CFileReplacer() = default;

int CFileReplacer::_createTemp(std::string& pathTemplate) {
    return ::mkostemp(pathTemplate.data(), O_CLOEXEC);
}

int CFileReplacer::_openInPlace(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
}

ssize_t CFileReplacer::_write(int fd, const char* data, size_t size) {
    return ::write(fd, data, size);
}

int CFileReplacer::_fsync(int fd) {
    return ::fsync(fd);
}

int CFileReplacer::_rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}

bool CFileReplacer::_writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = _write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

CFileReplacer::result_t CFileReplacer::_rewriteInPlace(const std::string& path, const std::string& text) {
    const int fd = _openInPlace(path);
    if (fd < 0)
        return kFailed;
    const bool written = _writeAll(fd, text) && _fsync(fd) == 0;
    return (::close(fd) == 0 && written) ? kRewrittenInPlace : kFailed;
}

CFileReplacer::result_t CFileReplacer::replace(const std::string& path, const std::string& text) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return kFailed;
    const std::string target(resolved);
    struct stat before {};
    if (::stat(target.c_str(), &before) != 0)
        return kFailed;
    // Renaming over a device or a pipe would replace it by a plain file.
    if (!S_ISREG(before.st_mode))
        return _rewriteInPlace(target, text);

    const size_t slash = target.rfind('/');
    const std::string folder = target.substr(0, slash + 1);
    std::string temp = folder + "." + target.substr(slash + 1) + ".XXXXXX";
    const int fd = _createTemp(temp);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            return _rewriteInPlace(target, text);
        return kFailed;
    }
    // Owner first: a change of owner may clear mode bits.
    bool ok = ::geteuid() != 0 || ::fchown(fd, before.st_uid, before.st_gid) == 0;
    ok = ok && ::fchmod(fd, before.st_mode & 07777) == 0;
    ok = ok && _writeAll(fd, text) && _fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || _rename(temp, target) != 0) {
        ::unlink(temp.c_str());
        return kFailed;
    }
    // The rename itself lasts only once the folder is on disk.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return kReplaced;
}

} // namespace hlx
