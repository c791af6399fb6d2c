#include "tftp_base/CReadAhead.h"

#include <algorithm>
#include <cstring>
#include <new>

bool CReadAhead::_holds(size_t length, int64_t offset) const {
    // A read that the chunk cannot fill is read anew, so that a file that grew since is served as it is now.
    return m_valid && offset >= m_start && offset + static_cast<int64_t>(length) <= m_end;
}

size_t CReadAhead::_share(size_t length) const {
    const int64_t open = m_open != nullptr ? std::max<int64_t>(1, m_open->load(std::memory_order_relaxed)) : 1;
    const size_t most = kChunk / length;
    size_t blocks = kBudget / (static_cast<size_t>(open) * length);
    blocks = std::clamp(blocks, std::min(kBlocks, most), most);
    // Powers of two below the largest, so that a count that moves by one does not resize every chunk.
    if (blocks < most) {
        size_t rounded = 1;
        while (rounded * 2 <= blocks)
            rounded *= 2;
        blocks = rounded;
    }
    return std::clamp(blocks * length, kMinChunk, kChunk);
}

bool CReadAhead::_prepare(size_t length) {
    if (length * 2 > kChunk)
        return false;
    const size_t first = std::clamp(length * kBlocks, kMinChunk, kChunk);
    const size_t share = _share(length);
    // A chunk grows by doubling, so that downloads that start together do not all take a large one.
    const size_t size = !m_chunk ? std::min(first, share) : std::min(share, m_size * 2);
    if (m_chunk && size == m_size)
        return true;
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[size]);
    if (!chunk)
        return m_chunk && length * 2 <= m_size;
    m_chunk = std::move(chunk);
    m_size = size;
    m_valid = false;
    return true;
}

int64_t CReadAhead::read(void* buffer, size_t length, int64_t offset) {
    if (length == 0)
        return m_file.readAt(buffer, length, offset);
    if (!_holds(length, offset)) {
        if (!_prepare(length) || length * 2 > m_size)
            return m_file.readAt(buffer, length, offset);
        const int64_t got = m_file.readAt(m_chunk.get(), m_size, offset);
        if (got < 0) {
            m_valid = false;
            return got;
        }
        m_valid = true;
        m_start = offset;
        m_end = offset + got;
    }
    const int64_t count = std::min<int64_t>(static_cast<int64_t>(length), m_end - offset);
    std::memcpy(buffer, m_chunk.get() + (offset - m_start), static_cast<size_t>(count));
    return count;
}
