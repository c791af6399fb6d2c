#include "extended/CFileTarget.h"

#include "platform/system_error.h"
#include "standard/CException.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hlx {

namespace {

// The file target's failures carry the foundation's module word, as they always have.
constexpr const char* kFileTargetModule = "standard";

// Failures that pass: the disk gets room again, and descriptors are freed.
bool passes(uint32_t error) {
    return error == static_cast<uint32_t>(EMFILE) || error == static_cast<uint32_t>(ENFILE) ||
           error == static_cast<uint32_t>(ENOSPC) || error == static_cast<uint32_t>(EDQUOT);
}

} // namespace

CFileTarget::~CFileTarget() {
    _close();
}

void CFileTarget::reconfigure(std::string setting) {
    m_fileName = std::move(setting);
    _close();
}

std::string CFileTarget::fileName() {
    return m_fileName;
}

bool CFileTarget::keepsEnabledAfter(const CException&) const {
    return m_lost.keepsEnabled();
}

bool CFileTarget::_stillAt(const std::string& name) const {
    struct stat info {};
    return name == m_openName && ::stat(name.c_str(), &info) == 0 && info.st_dev == m_device &&
           info.st_ino == m_inode;
}

int32_t CFileTarget::giveCreatedTo(int64_t uid, int64_t gid, std::string& file) {
    if (m_fd < 0 || !m_created)
        return 0;
    file = m_openName;
    // The descriptor, not the name: the name may lead elsewhere by now.
    return ::fchown(m_fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid)) == 0 ? 0 : platform::lastError();
}

int CFileTarget::_open(const std::string& name, bool& created) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY;
    created = false;
    const int fd = ::open(name.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    const int made = ::open(name.c_str(), kFlags | O_CREAT | O_EXCL, 0640);
    if (made >= 0 || errno != EEXIST) {
        created = made >= 0;
        return made;
    }
    // Made by another process between the two opens, or a link to a file that is not there yet.
    return ::open(name.c_str(), kFlags | O_CREAT, 0640);
}

void CFileTarget::_close() noexcept {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_openName.clear();
}

ssize_t CFileTarget::_write(int fd, const char* bytes, size_t length) {
    return ::write(fd, bytes, length);
}

void CFileTarget::output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName,
                         std::string module, uint32_t facility, uint32_t severity, int32_t number, int32_t reasonNumber,
                         std::string text) {
    const CThrowSite site{__FILE__, __LINE__, kFileTargetModule, typeNameOf(this), this, "CFileTarget::output"};
    m_lost.beginLine();
    const std::string name = fileName();
    if (name.empty())
        raise(site, CMessage("Cannot open log file target.", kFileTargetModule),
              CMessage("File name must be specified.", kFileTargetModule));
    // Closed first, so that the new open can take its descriptor when no other is free.
    if (m_fd >= 0 && !_stillAt(name))
        _close();
    if (m_fd < 0) {
        bool created = false;
        const int fd = _open(name, created);
        if (fd < 0) {
            const auto error = static_cast<uint32_t>(platform::lastError());
            const CMessage failure = CMessage("Cannot open log file '%1'.", kFileTargetModule).push(name);
            if (!passes(error))
                raise(site, failure, CMessage(), error);
            m_lost.lose(site, failure, error);
            return;
        }
        struct stat info {};
        // Without its identity the file is opened again for the next line, as if it had moved.
        if (::fstat(fd, &info) != 0)
            info = {};
        m_fd = fd;
        m_created = created;
        m_openName = name;
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
    std::string lines;
    if (m_lost.count() > 0)
        lines = commonLine(CException::warning, taskName, threadId, kFileTargetModule,
                           m_lost.notice("%1 log lines were not written to this file.", kFileTargetModule).text());
    lines += commonLine(severity, taskName, threadId, module, text);
    if (const int32_t error = _append(lines); error != 0) {
        // The next line opens the file again, in case the descriptor went bad.
        _close();
        m_lost.lose(site, CMessage("Cannot write to log file '%1'.", kFileTargetModule).push(name),
                    static_cast<uint32_t>(error));
        return;
    }
    m_lost.end();
}

int32_t CFileTarget::_append(const std::string& text) {
    // Appended, the text begins at the end of the file as it is now.
    const off_t start = ::lseek(m_fd, 0, SEEK_END);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = _write(m_fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int32_t error = written < 0 ? platform::lastError() : EIO;
            if (done > 0 && start >= 0) {
                // A torn line would glue itself to the next one.
                const int cut = ::ftruncate(m_fd, start);
                static_cast<void>(cut);
            }
            return error != 0 ? error : EIO;
        }
        done += static_cast<size_t>(written);
    }
    return 0;
}

} // namespace hlx
