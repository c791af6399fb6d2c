#include "extended/CFileTarget.h"

#include "platform/system_error.h"
#include "standard/CException.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace hlx {

namespace {

// The file target's failures carry the foundation's module word, as they always have.
constexpr const char* kFileTargetModule = "standard";

} // namespace

CFileTarget::~CFileTarget() = default;

void CFileTarget::reconfigure(std::string setting) {
    m_fileName = std::move(setting);
}

std::string CFileTarget::fileName() {
    return m_fileName;
}

void CFileTarget::output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName,
                         std::string module, uint32_t facility, uint32_t severity, int32_t number, int32_t reasonNumber,
                         std::string text) {
    const CThrowSite site{__FILE__, __LINE__, kFileTargetModule, typeNameOf(this), this, "CFileTarget::output"};
    const std::string name = fileName();
    if (name.empty())
        raise(site, CMessage("Cannot open log file target.", kFileTargetModule),
              CMessage("File name must be specified.", kFileTargetModule));
    const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
    if (fd < 0)
        raise(site, CMessage("Cannot open log file '%1'.", kFileTargetModule).push(name), CMessage(),
              static_cast<uint32_t>(platform::lastError()));
    const std::string line = _line(severity, taskName, threadId, module, text);
    size_t done = 0;
    int32_t error = 0;
    while (done < line.size()) {
        const ssize_t written = ::write(fd, line.data() + done, line.size() - done);
        if (written <= 0) {
            error = written < 0 ? platform::lastError() : EIO;
            if (error == EINTR)
                continue;
            break;
        }
        done += static_cast<size_t>(written);
    }
    ::close(fd);
    if (done < line.size())
        raise(site, CMessage("Cannot write to log file '%1'.", kFileTargetModule).push(name), CMessage(),
              static_cast<uint32_t>(error != 0 ? error : EIO));
}

} // namespace hlx
