#pragma once

#include "tftp_server/CDatagramIO.h"

#include <cstddef>
#include <memory>
#include <sys/socket.h>

// The datagrams waiting at a socket, taken in one system call. The first lands in the caller's buffer,
// the others in buffers of the same size that the batch keeps (allocated when the size changes). A batch
// that comes back short of its capacity emptied the socket, which saves the receive that would only
// have found nothing.
class CDatagramBatch {
public:
    static constexpr int kCapacity = 32;
    // The bytes that the buffers of a full batch hold together, the caller's included: at most kCapacity
    // datagrams of a small size, eight of the largest. A buffer that a datagram once filled stays resident.
    static constexpr size_t kBytes = 512 * 1024;

    CDatagramBatch();
    CDatagramBatch(const CDatagramBatch&) = delete;
    CDatagramBatch& operator=(const CDatagramBatch&) = delete;
    ~CDatagramBatch();

    // Up to capacity() datagrams without waiting, each with its arrival address where the socket reports
    // it; -1 with errno set when there is none or it failed.
    int receive(int handle, char* first, size_t size);
    // What a full batch of datagrams of this size holds: kCapacity or as many as kBytes allows, 1 when the
    // extra buffers could not be had.
    static int capacityFor(size_t size);
    // What the last receive could take.
    int capacity() const { return m_capacity; }
    // The bytes of a datagram of the last receive (the caller's buffer for the first).
    const char* data(int index) const { return static_cast<const char*>(m_vectors[index].iov_base); }
    const CDatagramInfo& info(int index) const { return m_infos[index]; }

private:
    bool _prepare(size_t size);

    int m_capacity = 1;
    size_t m_size = 0;
    std::unique_ptr<char[]> m_buffers;
    CDatagramInfo m_infos[kCapacity];
    iovec m_vectors[kCapacity]{};
    mmsghdr m_headers[kCapacity]{};
    alignas(cmsghdr) char m_control[kCapacity][CDatagramIO::kControlBytes];
};
