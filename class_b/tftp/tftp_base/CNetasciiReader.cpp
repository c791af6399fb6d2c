/*
 * Converts a file to netascii on demand and serves any offset of the converted stream. A read
 * copies the closest known position at or before the offset, skips forward by converting without
 * output, then fills the buffer. Positions pair a stream offset with a file offset, since the two
 * drift apart by one at each CR or LF. The cursor and the recent starts change only after a
 * successful read.
 */
#include "tftp_base/CNetasciiReader.h"

#include <algorithm>

namespace {
constexpr int64_t kMinChunk = 512;
constexpr int64_t kMaxChunk = 65536;
} // namespace

CNetasciiReader::CNetasciiReader(const CFileHandle& file) : m_file(file) {}

int64_t CNetasciiReader::read(char* buffer, int64_t offset, int32_t length) {
    // What the file held at an earlier call is not trusted: it may have changed since.
    m_chunkValid = false;
    CPosition at = _nearest(offset);
    if (at.stream < offset) {
        const int64_t skipped = _produce(at, nullptr, offset - at.stream);
        if (skipped < 0)
            return skipped;
        // The stream ends before the offset.
        if (at.stream < offset)
            return 0;
    }
    // Kept with its pending byte, so a repeat that starts between CR and LF resumes exactly there.
    const CPosition start = at;
    const int64_t produced = _produce(at, buffer, length);
    if (produced < 0)
        return produced;
    m_recent[m_nextRecent] = start;
    m_nextRecent = (m_nextRecent + 1) % m_recent.size();
    m_cursor = at;
    return produced;
}

const CNetasciiReader::CPosition& CNetasciiReader::_nearest(int64_t offset) const {
    static const CPosition origin;
    const CPosition* best = &origin;
    for (const CPosition* candidate : {&m_cursor, &m_recent[0], &m_recent[1], &m_recent[2], &m_recent[3]}) {
        // Unused slots stand at 0 and never beat the origin. After reads at 0, 512, 1024 and 1536,
        // a repeat of 1536 finds its own start and skips nothing.
        if (candidate->stream <= offset && candidate->stream > best->stream)
            best = candidate;
    }
    return *best;
}

int64_t CNetasciiReader::_produce(CPosition& at, char* out, int64_t count) {
    int64_t produced = 0;
    while (produced < count) {
        char next;
        // NUL is a valid pending byte, hence the test against -1. For "a", LF, "b" and a count of
        // 2, this call gives "a", CR and the next begins with LF.
        if (at.pending >= 0) {
            next = static_cast<char>(at.pending);
            at.pending = -1;
        } else {
            unsigned char byte = 0;
            const int got = _byte(at.file, count - produced, byte);
            if (got < 0)
                return got;
            if (got == 0)
                break;
            next = static_cast<char>(byte);
            if (byte == '\n' || byte == '\r') {
                next = '\r';
                at.pending = byte == '\n' ? '\n' : '\0';
            }
            at.file += 1;
        }
        if (out != nullptr)
            out[produced] = next;
        ++produced;
        ++at.stream;
    }
    return produced;
}

int CNetasciiReader::_byte(int64_t offset, int64_t wanted, unsigned char& byte) {
    if (m_chunkValid && offset >= m_chunkStart) {
        if (offset < m_chunkEnd) {
            byte = m_chunk[static_cast<size_t>(offset - m_chunkStart)];
            return 1;
        }
        // A short chunk marked the end of the file, so no further read is made.
        if (m_chunkAtEnd)
            return 0;
    }
    // Each file byte yields at least one stream byte, so the wanted count is enough. Wanting 100
    // reads 512; a long skip reads 65536 at a time.
    const int64_t size = std::clamp<int64_t>(wanted, kMinChunk, kMaxChunk);
    m_chunk.resize(static_cast<size_t>(size));
    const int64_t got = m_file.readAt(m_chunk.data(), m_chunk.size(), offset);
    if (got < 0) {
        m_chunkValid = false;
        return static_cast<int>(got);
    }
    m_chunkValid = true;
    m_chunkStart = offset;
    m_chunkEnd = offset + got;
    m_chunkAtEnd = got < size;
    if (got == 0)
        return 0;
    byte = m_chunk[0];
    return 1;
}
