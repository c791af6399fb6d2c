#pragma once

#include <cstddef>
#include <cstdint>

// An open file descriptor, closed with its owner. Reads and writes name their file offset, so that
// nothing depends on a shared file position.
class CFileHandle {
public:
    CFileHandle() = default;
    explicit CFileHandle(int fd) : m_fd(fd) {}
    CFileHandle(CFileHandle&& other) noexcept : m_fd(other.release()) {}
    CFileHandle& operator=(CFileHandle&& other) noexcept;
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    ~CFileHandle() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    // Closes the one held, if any, and takes the new one.
    void reset(int fd = -1);

    // Reads until the length is reached or the file ends; the count read, or -errno.
    int64_t readAt(void* buffer, size_t length, int64_t offset) const;
    // Writes every byte; 0, or -errno.
    int writeAt(const void* data, size_t length, int64_t offset) const;

private:
    int m_fd = -1;
};
