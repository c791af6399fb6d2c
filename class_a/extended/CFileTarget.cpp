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

bool noDescriptorFree(uint32_t error) {
    return error == static_cast<uint32_t>(EMFILE) || error == static_cast<uint32_t>(ENFILE);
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

bool CFileTarget::keepsEnabledAfter(const CException& failure) const {
    return noDescriptorFree(failure.errorCode());
}

bool CFileTarget::_stillAt(const std::string& name) const {
    struct stat info {};
    return name == m_openName && ::stat(name.c_str(), &info) == 0 && info.st_dev == m_device &&
           info.st_ino == m_inode;
}

void CFileTarget::_close() noexcept {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_openName.clear();
}

void CFileTarget::output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName,
                         std::string module, uint32_t facility, uint32_t severity, int32_t number, int32_t reasonNumber,
                         std::string text) {
    const CThrowSite site{__FILE__, __LINE__, kFileTargetModule, typeNameOf(this), this, "CFileTarget::output"};
    const std::string name = fileName();
    if (name.empty())
        raise(site, CMessage("Cannot open log file target.", kFileTargetModule),
              CMessage("File name must be specified.", kFileTargetModule));
    // Closed first, so that the new open can take its descriptor when no other is free.
    if (m_fd >= 0 && !_stillAt(name))
        _close();
    if (m_fd < 0) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
        if (fd < 0) {
            const auto error = static_cast<uint32_t>(platform::lastError());
            if (noDescriptorFree(error)) {
                // Reported once; the lines until a descriptor is free again are lost.
                if (m_waitingForDescriptor)
                    return;
                m_waitingForDescriptor = true;
            }
            raise(site, CMessage("Cannot open log file '%1'.", kFileTargetModule).push(name), CMessage(), error);
        }
        struct stat info {};
        // Without its identity the file is opened again for the next line, as if it had moved.
        if (::fstat(fd, &info) != 0)
            info = {};
        m_fd = fd;
        m_openName = name;
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
    const std::string line = _line(severity, taskName, threadId, module, text);
    size_t done = 0;
    int32_t error = 0;
    while (done < line.size()) {
        const ssize_t written = ::write(m_fd, line.data() + done, line.size() - done);
        if (written <= 0) {
            error = written < 0 ? platform::lastError() : EIO;
            if (error == EINTR)
                continue;
            break;
        }
        done += static_cast<size_t>(written);
    }
    if (done < line.size()) {
        _close();
        raise(site, CMessage("Cannot write to log file '%1'.", kFileTargetModule).push(name), CMessage(),
              static_cast<uint32_t>(error != 0 ? error : EIO));
    }
    m_waitingForDescriptor = false;
}

} // namespace hlx
