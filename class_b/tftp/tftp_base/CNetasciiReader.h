#pragma once

#include "tftp_base/CFileHandle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Sends a text file in netascii: every LF goes out as CR LF and every CR as CR NUL, the inverse of
// CNetasciiWriter, so that a client that stores netascii with LF line ends writes the file byte for byte.
// Offsets count bytes of the converted stream. The stream is a function of the file, so a block read
// again for a retransmission gives the same bytes; reading resumes from the nearest place already
// passed (where the stream stands, or where a recent read began), never from a guess.
class CNetasciiReader {
public:
    explicit CNetasciiReader(const CFileHandle& file);

    // Up to length bytes of the stream from the offset, fewer at its end; -errno on a failed read.
    int64_t read(char* buffer, int64_t offset, int32_t length);

private:
    struct CPosition {
        int64_t stream = 0;
        int64_t file = 0;
        // The second byte of a CR LF or CR NUL whose CR was the last byte given out; -1 for none.
        int pending = -1;
    };

    // Produces (or, with a null buffer, skips) up to count bytes from the position; -errno on failure.
    int64_t _produce(CPosition& at, char* out, int64_t count);
    // The file byte at the offset: 1, 0 at the end of the file, or -errno. Wanted tells how many bytes the
    // caller will produce, so that one read of the file serves a whole block.
    int _byte(int64_t offset, int64_t wanted, unsigned char& byte);
    const CPosition& _nearest(int64_t offset) const;

    const CFileHandle& m_file;
    CPosition m_cursor;
    std::array<CPosition, 4> m_recent{};
    size_t m_nextRecent = 0;
    // File bytes from m_chunkStart to m_chunkEnd; m_chunkAtEnd when the file ended there.
    std::vector<unsigned char> m_chunk;
    bool m_chunkValid = false;
    bool m_chunkAtEnd = false;
    int64_t m_chunkStart = 0;
    int64_t m_chunkEnd = 0;
};
