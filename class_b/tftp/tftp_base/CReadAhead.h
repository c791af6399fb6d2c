#pragma once

#include "tftp_base/CFileHandle.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// The reads of a download, served from one chunk of the file read ahead: small blocks cost one system
// call per chunk instead of one each. A chunk holds whole blocks of the size the transfer reads: a few
// at first, more at each refill while the downloads open at the time leave room in a shared budget, so
// that one download reads 16 KiB at a time and a thousand downloads at once hold four blocks each.
// Larger reads go to the file directly.
class CReadAhead {
public:
    // The fewest blocks a chunk holds, and the bytes that all chunks together aim at.
    static constexpr size_t kBlocks = 4;
    static constexpr size_t kBudget = 1024 * 1024;
    // The smallest and the largest chunk: tiny blocks still share a call, large ones are read directly.
    static constexpr size_t kMinChunk = 1024;
    static constexpr size_t kChunk = 16 * 1024;

    // The count of open descriptors shares the budget; without one the download counts as alone.
    explicit CReadAhead(const CFileHandle& file, const std::atomic<int64_t>* open = nullptr)
        : m_file(file), m_open(open) {}
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    // As CFileHandle::readAt: until the length is reached or the file ends; the count read, or -errno.
    int64_t read(void* buffer, size_t length, int64_t offset);
    // The chunk's present size; 0 while there is none.
    size_t chunkSize() const { return m_size; }

private:
    bool _holds(size_t length, int64_t offset) const;
    // A chunk for reads of this length before a refill, grown or shrunk to its share of the budget;
    // false when there is none (the read then goes to the file).
    bool _prepare(size_t length);
    // The size the budget gives a chunk for reads of this length now.
    size_t _share(size_t length) const;

    const CFileHandle& m_file;
    const std::atomic<int64_t>* m_open;
    std::unique_ptr<char[]> m_chunk;
    size_t m_size = 0;
    // File bytes from m_start to m_end.
    bool m_valid = false;
    int64_t m_start = 0;
    int64_t m_end = 0;
};
