#pragma once

#include "tftp_base/CFileHandle.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The reads of a download, served from one chunk of the file read ahead: small blocks cost one system
// call per chunk instead of one each. The chunk holds a few blocks of the size the transfer reads, so
// that a thousand transfers at once do not hold a thousand large buffers; larger reads go to the file
// directly.
class CReadAhead {
public:
    // Blocks read ahead per system call.
    static constexpr size_t kBlocks = 4;
    // The smallest and the largest chunk: tiny blocks still share a call, large ones are read directly.
    static constexpr size_t kMinChunk = 1024;
    static constexpr size_t kChunk = 16 * 1024;

    explicit CReadAhead(const CFileHandle& file) : m_file(file) {}
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    // As CFileHandle::readAt: until the length is reached or the file ends; the count read, or -errno.
    int64_t read(void* buffer, size_t length, int64_t offset);
    // The chunk's size, set by the first read that it serves; 0 before.
    size_t chunkSize() const { return m_size; }

private:
    bool _holds(size_t length, int64_t offset) const;
    // A chunk for reads of this length; false when there is none (the read then goes to the file).
    bool _prepare(size_t length);

    const CFileHandle& m_file;
    std::unique_ptr<char[]> m_chunk;
    size_t m_size = 0;
    // File bytes from m_start to m_end.
    bool m_valid = false;
    int64_t m_start = 0;
    int64_t m_end = 0;
};
