#include "standard/CSockStream.h"

#include "platform/poll_wait.h"
#include "platform/system_error.h"
#include "standard/CException.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace hlx {

int64_t CSockStream::send_blocked(const void* buffer, size_t length, int flags) {
    flags |= MSG_NOSIGNAL;
    const ssize_t sent = send(buffer, length, flags, nullptr);
    if (sent >= 0 || !platform::isTimeoutError(errno))
        return sent;
    const ACE_HANDLE handle = get_handle();
    if (handle == ACE_INVALID_HANDLE)
        HLX_THROW("CSockStream::send_blocked", HLX_MSG("Cannot transmit buffer."), HLX_MSG("Invalid handle."));
    // poll, not select: the daemon's descriptors go well beyond FD_SETSIZE.
    pollfd writable{handle, POLLOUT, 0};
    if (platform::pollFor(&writable, 1, kWritableWaitMicroseconds) < 0)
        return -1;
    return send(buffer, length, flags, nullptr);
}

} // namespace hlx
