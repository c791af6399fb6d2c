#pragma once

#include <ace/SOCK_Stream.h>
#include <cstddef>
#include <cstdint>

namespace hlx {

// The console's TCP stream socket: ACE's, with a send that waits out one full send buffer. The
// destructor does not close the socket.
class CSockStream : public ACE_SOCK_Stream {
public:
    // How long a send that would block waits for the socket to take data again.
    static constexpr int64_t kWritableWaitMicroseconds = 180 * 1000000LL;

    CSockStream() = default;
    explicit CSockStream(ACE_HANDLE handle) : ACE_SOCK_Stream(handle) {}

    // Sends once; when that would block, waits until the socket is writable (at most the wait above)
    // and sends once more. Returns the bytes the last attempt took, which may be fewer than the
    // length, or -1 with errno set. A peer that has gone gives -1, never SIGPIPE.
    int64_t send_blocked(const void* buffer, size_t length, int flags);
};

} // namespace hlx
