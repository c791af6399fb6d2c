/*
 * Drains a socket with recvmmsg. Each receive makes sure of the spare buffers, points one header
 * per datagram at its buffer, address and control space, and after the call turns what the kernel
 * wrote there into the info records. Results stay valid until the next receive reuses them.
 */
#include "tftp_server/CDatagramBatch.h"

#include <cerrno>
#include <new>

CDatagramBatch::CDatagramBatch() = default;

CDatagramBatch::~CDatagramBatch() = default;

// For 65536 bytes 524288 / 65536 gives 8; for 1500 the quotient 349 is cut to 32; above 524288 it
// is 0 and is raised to 1. Size 0 is caught before the division.
int CDatagramBatch::capacityFor(size_t size) {
    const size_t fits = size == 0 ? kCapacity : kBytes / size;
    return fits >= kCapacity ? kCapacity : fits < 1 ? 1 : static_cast<int>(fits);
}

bool CDatagramBatch::_prepare(size_t size) {
    if (size == m_size && m_buffers)
        return true;
    // The old block goes first, so the two never take up memory together. The size stays 0 after a
    // failed allocation, and the next call tries again.
    m_buffers.reset();
    m_size = 0;
    const int capacity = capacityFor(size);
    if (capacity > 1) {
        m_buffers.reset(new (std::nothrow) char[size * static_cast<size_t>(capacity - 1)]);
        m_size = m_buffers ? size : 0;
    }
    return m_buffers != nullptr;
}

int CDatagramBatch::receive(int handle, char* first, size_t size) {
    m_capacity = _prepare(size) ? capacityFor(size) : 1;
    for (int i = 0; i < m_capacity; ++i) {
        m_vectors[i].iov_base = i == 0 ? first : m_buffers.get() + size * static_cast<size_t>(i - 1);
        m_vectors[i].iov_len = size;
        msghdr& message = m_headers[i].msg_hdr;
        // The kernel overwrites the address length, control length and flags, so each header is
        // filled afresh for every call.
        message = msghdr{};
        message.msg_name = &m_infos[i].from;
        message.msg_namelen = sizeof m_infos[i].from;
        message.msg_iov = &m_vectors[i];
        message.msg_iovlen = 1;
        message.msg_control = m_control[i];
        message.msg_controllen = sizeof m_control[i];
        m_headers[i].msg_len = 0;
    }
    int received;
    do
        received = ::recvmmsg(handle, m_headers, static_cast<unsigned>(m_capacity), MSG_DONTWAIT, nullptr);
    while (received < 0 && errno == EINTR);
    for (int i = 0; i < received; ++i) {
        CDatagramInfo& info = m_infos[i];
        msghdr& message = m_headers[i].msg_hdr;
        info.length = static_cast<ssize_t>(m_headers[i].msg_len);
        info.fromLength = message.msg_namelen;
        info.truncated = (message.msg_flags & MSG_TRUNC) != 0;
        CDatagramIO::readArrival(message, info);
    }
    return received;
}
