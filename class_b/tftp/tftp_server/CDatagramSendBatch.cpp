#include "tftp_server/CDatagramSendBatch.h"

#include <cerrno>
#include <cstring>
#include <new>

std::atomic<CDatagramSendBatch::send_call_t> CDatagramSendBatch::s_sendCall{&::sendmmsg};

void CDatagramSendBatch::replaceSendCall(send_call_t call) {
    s_sendCall = call != nullptr ? call : &::sendmmsg;
}

CDatagramSendBatch::CDatagramSendBatch() = default;

CDatagramSendBatch::~CDatagramSendBatch() = default;

bool CDatagramSendBatch::prepare(size_t size) {
    if (m_count != 0)
        return size <= m_slotSize;
    if (size <= m_space && m_buffers) {
        m_slotSize = size;
        return true;
    }
    // Uninitialised on purpose: space that is never written to is never touched.
    const size_t space = size > kBytes ? size : kBytes;
    m_buffers.reset(new (std::nothrow) char[space]);
    m_space = m_buffers ? space : 0;
    m_slotSize = m_buffers ? size : 0;
    return m_buffers != nullptr;
}

char* CDatagramSendBatch::next() {
    if (full())
        return nullptr;
    return m_buffers.get() + m_used;
}

int CDatagramSendBatch::add(size_t length, const sockaddr* to, socklen_t toLength, const void* control,
                            size_t controlLength) {
    const int index = m_count++;
    m_vectors[index].iov_base = m_buffers.get() + m_used;
    m_vectors[index].iov_len = length;
    // The next datagram starts at the next multiple of eight.
    m_used += (length + 7) & ~size_t{7};
    msghdr& message = m_headers[index].msg_hdr;
    message = msghdr{};
    if (to != nullptr && toLength > 0 && toLength <= static_cast<socklen_t>(sizeof m_to[index])) {
        std::memcpy(&m_to[index], to, toLength);
        message.msg_name = &m_to[index];
        message.msg_namelen = toLength;
    }
    message.msg_iov = &m_vectors[index];
    message.msg_iovlen = 1;
    if (controlLength > 0 && controlLength <= kControlBytes) {
        std::memcpy(m_control[index], control, controlLength);
        message.msg_control = m_control[index];
        message.msg_controllen = controlLength;
    }
    m_headers[index].msg_len = 0;
    m_errors[index] = 0;
    return index;
}

int CDatagramSendBatch::send(int handle) {
    const send_call_t call = s_sendCall;
    int sent = 0;
    int at = 0;
    while (at < m_count) {
        const int result = call(handle, m_headers + at, static_cast<unsigned>(m_count - at), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (result > 0) {
            sent += result;
            at += result;
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        // The first datagram that did not go tells why; the ones after it are tried on their own.
        m_errors[at++] = result < 0 ? errno : EIO;
    }
    m_count = 0;
    m_used = 0;
    return sent;
}
