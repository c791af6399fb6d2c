#include "platform/event.h"

#include "platform/poll_wait.h"

#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

namespace hlx::platform {

CEvent::CEvent(bool manualReset, bool signalled) : m_manualReset(manualReset) {
    m_fd = ::eventfd(signalled ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_fd < 0)
        m_error = errno;
}

CEvent::~CEvent() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int CEvent::signal() {
    if (m_fd < 0)
        return m_error;
    uint64_t one = 1;
    // A full counter (EAGAIN) is still signalled.
    if (::write(m_fd, &one, sizeof one) < 0 && errno != EAGAIN)
        return errno;
    return 0;
}

int CEvent::reset() {
    if (m_fd < 0)
        return m_error;
    consume(m_fd);
    return 0;
}

bool CEvent::wait(int64_t timeoutMicroseconds) {
    if (m_fd < 0)
        return false;
    const bool limited = timeoutMicroseconds >= 0;
    const int64_t deadline = limited ? monotonicMicroseconds() + timeoutMicroseconds : 0;
    int64_t remaining = timeoutMicroseconds;
    for (;;) {
        pollfd entry{m_fd, POLLIN, 0};
        if (pollFor(&entry, 1, remaining) <= 0)
            return false;
        // Another waiter may take an auto-reset signal first; then wait for the next one.
        if (m_manualReset || consume(m_fd))
            return true;
        if (limited) {
            remaining = deadline - monotonicMicroseconds();
            if (remaining <= 0)
                return false;
        }
    }
}

bool CEvent::consume(int fd) {
    uint64_t count = 0;
    return ::read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

} // namespace hlx::platform
