/*
 * Converts received netascii blocks and writes the result at the file offset that belongs to their
 * stream offset. Each write starts from the cursor or a remembered start, and records its own
 * start once the file write succeeds. Call finish() after the last block.
 */
#include "tftp_base/CNetasciiWriter.h"

#include <cerrno>
#include <unistd.h>

CNetasciiWriter::CNetasciiWriter(const CFileHandle& file) : m_file(file) {}

int CNetasciiWriter::write(const char* data, int64_t offset, int32_t length) {
    CPosition at = m_cursor;
    if (offset != at.stream) {
        bool found = offset == 0;
        at = CPosition();
        for (const CPosition& recent : m_recent) {
            // Unused slots also have stream 0, so offset 0 takes the fresh position instead.
            if (recent.stream == offset && offset != 0) {
                at = recent;
                found = true;
            }
        }
        if (!found)
            return -ESPIPE;
    }
    const CPosition start = at;
    m_out.clear();
    for (int32_t i = 0; i < length; ++i) {
        const char byte = data[i];
        // The CR may have ended the previous block: "a", CR then LF, "b" stores "a" first, then
        // LF, "b".
        if (at.cr) {
            at.cr = false;
            if (byte == '\n' || byte == '\0') {
                m_out.push_back(byte == '\n' ? '\n' : '\r');
                continue;
            }
            // The held CR stood alone; the current byte is still handled below and may itself be a
            // CR.
            m_out.push_back('\r');
        }
        if (byte == '\r')
            at.cr = true;
        else
            m_out.push_back(byte);
    }
    const int written = m_file.writeAt(m_out.data(), m_out.size(), at.file);
    if (written < 0)
        return written;
    at.file += static_cast<int64_t>(m_out.size());
    at.stream += length;
    m_recent[m_nextRecent] = start;
    m_nextRecent = (m_nextRecent + 1) % m_recent.size();
    m_cursor = at;
    return 0;
}

int CNetasciiWriter::finish() {
    if (m_cursor.cr) {
        const char cr = '\r';
        const int written = m_file.writeAt(&cr, 1, m_cursor.file);
        if (written < 0)
            return written;
        m_cursor.cr = false;
        ++m_cursor.file;
    }
    // A block written again may have stored fewer bytes than before.
    while (::ftruncate(m_file.get(), m_cursor.file) < 0) {
        if (errno != EINTR)
            return -errno;
    }
    return 0;
}
