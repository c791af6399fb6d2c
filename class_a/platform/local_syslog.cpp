#include "platform/local_syslog.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hlx::platform {

CLocalSyslog::CLocalSyslog(std::string path) : m_path(std::move(path)) {}

CLocalSyslog::~CLocalSyslog() {
    close();
}

void CLocalSyslog::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_stalled = false;
}

std::string CLocalSyslog::format(int32_t priority, std::time_t when, const std::string& ident, int pid,
                                 const std::string& text) {
    struct tm local {};
    char stamp[32] = "Jan  1 00:00:00";
    if (::localtime_r(&when, &local) != nullptr)
        std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    std::string datagram =
        "<" + std::to_string(priority) + ">" + stamp + " " + ident + "[" + std::to_string(pid) + "]: " + text;
    return datagram;
}

bool CLocalSyslog::send(int32_t priority, const std::string& ident, const std::string& text) {
    const std::string datagram = format(priority, std::time(nullptr), ident, static_cast<int>(::getpid()), text);
    int error = m_fd < 0 ? _connect() : 0;
    if (error == 0) {
        error = _sendOnce(datagram);
        // A restarted daemon leaves the old connection refusing; one fresh connection is worth a try.
        if (error != 0 && error != EAGAIN && error != EWOULDBLOCK && error != ENOBUFS && error != EMSGSIZE) {
            close();
            error = _connect();
            if (error == 0)
                error = _sendOnce(datagram);
        }
    }
    if (error == 0) {
        m_stalled = false;
        return true;
    }
    m_lastError = error;
    ++m_dropped;
    return false;
}

int CLocalSyslog::_connect() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_path.empty())
        return EINVAL;
    if (m_path.size() >= sizeof address.sun_path)
        return ENAMETOOLONG;
    std::memcpy(address.sun_path, m_path.data(), m_path.size());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return errno;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    m_fd = fd;
    return 0;
}

int CLocalSyslog::_sendOnce(const std::string& datagram) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::send(m_fd, datagram.data(), datagram.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
            return 0;
        const int error = errno;
        if (error == EINTR)
            continue;
        if ((error != EAGAIN && error != EWOULDBLOCK) || attempt > 0 || m_stalled)
            return error;
        pollfd wait{m_fd, POLLOUT, 0};
        if (::poll(&wait, 1, kSendWaitMilliseconds) <= 0) {
            m_stalled = true;
            return error;
        }
    }
    return EAGAIN;
}

} // namespace hlx::platform
