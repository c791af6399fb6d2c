#pragma once

#include "tftp_base/CFileHandle.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The reads of a download, served from one chunk of the file read ahead: blocks much smaller than the
// chunk cost one system call per chunk instead of one each. Larger reads go to the file directly.
class CReadAhead {
public:
    static constexpr size_t kChunk = 16 * 1024;

    explicit CReadAhead(const CFileHandle& file) : m_file(file) {}
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    // As CFileHandle::readAt: until the length is reached or the file ends; the count read, or -errno.
    int64_t read(void* buffer, size_t length, int64_t offset);

private:
    bool _holds(size_t length, int64_t offset) const;

    const CFileHandle& m_file;
    std::unique_ptr<char[]> m_chunk;
    // File bytes from m_start to m_end.
    bool m_valid = false;
    int64_t m_start = 0;
    int64_t m_end = 0;
};
