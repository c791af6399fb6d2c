#pragma once

#include "tftp_base/CFileHandle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Stores a netascii upload with the file's own line ends: CR LF becomes LF and CR NUL becomes CR; a CR
// followed by anything else is kept. Offsets count bytes of the received stream. A block written again
// (a repeated data packet) starts where it started before and stores the same bytes.
class CNetasciiWriter {
public:
    explicit CNetasciiWriter(const CFileHandle& file);

    // 0 or -errno; -ESPIPE when the offset is neither where the stream stands nor where a recent write
    // began. A failed write leaves the position where it was.
    int write(const char* data, int64_t offset, int32_t length);
    // Stores a CR still held back at the end of the stream and cuts the file to what the stream stored;
    // 0 or -errno.
    int finish();

private:
    struct CPosition {
        int64_t stream = 0;
        int64_t file = 0;
        // The stream's last byte was a CR whose meaning the next byte decides.
        bool cr = false;
    };

    const CFileHandle& m_file;
    CPosition m_cursor;
    std::array<CPosition, 4> m_recent{};
    size_t m_nextRecent = 0;
    std::vector<char> m_out;
};
