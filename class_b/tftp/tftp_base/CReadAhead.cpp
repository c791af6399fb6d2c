#include "tftp_base/CReadAhead.h"

#include <algorithm>
#include <cstring>
#include <new>

bool CReadAhead::_holds(size_t length, int64_t offset) const {
    // A read that the chunk cannot fill is read anew, so that a file that grew since is served as it is now.
    return m_valid && offset >= m_start && offset + static_cast<int64_t>(length) <= m_end;
}

bool CReadAhead::_prepare(size_t length) {
    if (m_chunk)
        return length * 2 <= m_size;
    if (length * 2 > kChunk)
        return false;
    const size_t size = std::clamp(length * kBlocks, kMinChunk, kChunk);
    m_chunk.reset(new (std::nothrow) char[size]);
    m_size = m_chunk ? size : 0;
    return m_chunk != nullptr;
}

int64_t CReadAhead::read(void* buffer, size_t length, int64_t offset) {
    if (length == 0 || !_prepare(length))
        return m_file.readAt(buffer, length, offset);
    if (!_holds(length, offset)) {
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
