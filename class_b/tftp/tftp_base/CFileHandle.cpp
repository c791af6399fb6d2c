/*
 * Owns one POSIX file descriptor, or -1 for none, and carries on after short or interrupted
 * transfers at explicit offsets.
 */
#include "tftp_base/CFileHandle.h"

#include <cerrno>
#include <unistd.h>

CFileHandle& CFileHandle::operator=(CFileHandle&& other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

int CFileHandle::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

// Descriptor 0 is valid, so only negative values count as empty. The old descriptor is closed
// before fd is stored, so fd must not be the one already held.
void CFileHandle::reset(int fd) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

// A result below length means end of file; an error gives the negative errno even after some bytes
// arrived. For 512 bytes at 1024, a first pread of 200 leaves 312 to read at 1224.
int64_t CFileHandle::readAt(void* buffer, size_t length, int64_t offset) const {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

// Returns 0, not a count, once the whole length is written. After a negative errno, part of the
// data may already be in the file.
int CFileHandle::writeAt(const void* data, size_t length, int64_t offset) const {
    const auto* in = static_cast<const char*>(data);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(m_fd, in + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        // A write that stores nothing would loop for ever.
        if (n == 0)
            return -EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}
