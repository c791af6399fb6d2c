#include "platform/poll_wait.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace hlx::platform {

namespace {
constexpr uint32_t kInputEvents = kFdRead | kFdOob | kFdClose | kFdAccept;
constexpr uint32_t kOutputEvents = kFdWrite | kFdConnect;
} // namespace

int64_t monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

short toPollEvents(uint32_t networkEvents) {
    short events = 0;
    if ((networkEvents & kInputEvents) != 0)
        events |= POLLIN | POLLPRI | POLLRDHUP;
    if ((networkEvents & kOutputEvents) != 0)
        events |= POLLOUT;
    return events;
}

CNetworkEvents fromPollEvents(short revents, uint32_t waitedFor) {
    CNetworkEvents result;
    uint32_t events = 0;
    if ((revents & POLLIN) != 0)
        events |= kFdRead | kFdAccept;
    if ((revents & POLLPRI) != 0)
        events |= kFdOob;
    if ((revents & (POLLRDHUP | POLLHUP)) != 0)
        events |= kFdClose;
    if ((revents & POLLOUT) != 0)
        events |= kFdWrite;
    // Like WSAEnumNetworkEvents, report only what was asked for: poll() adds hang-ups uninvited.
    result.events = events & waitedFor;
    result.error = (revents & POLLERR) != 0;
    result.hangup = (revents & POLLHUP) != 0;
    result.invalid = (revents & POLLNVAL) != 0;
    return result;
}

int toPollTimeout(int64_t microseconds) {
    if (microseconds < 0)
        return -1;
    int64_t milliseconds = microseconds / 1000 + (microseconds % 1000 != 0 ? 1 : 0);
    return milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

int pollFor(pollfd* fds, size_t count, int64_t timeoutMicroseconds) {
    const bool limited = timeoutMicroseconds >= 0;
    const int64_t deadline = limited ? monotonicMicroseconds() + timeoutMicroseconds : 0;
    int64_t remaining = timeoutMicroseconds;
    for (;;) {
        int result = ::poll(fds, static_cast<nfds_t>(count), toPollTimeout(remaining));
        if (result >= 0 || errno != EINTR)
            return result;
        if (limited) {
            remaining = deadline - monotonicMicroseconds();
            if (remaining < 0)
                remaining = 0;
        }
    }
}

size_t CPollList::add(int fd, uint32_t networkEvents) {
    m_fds.push_back(pollfd{fd, toPollEvents(networkEvents), 0});
    m_waitedFor.push_back(networkEvents);
    return m_fds.size() - 1;
}

int prepareForWait(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    if (!S_ISSOCK(info.st_mode))
        return 0;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return errno;
    if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return errno;
    return 0;
}

} // namespace hlx::platform
