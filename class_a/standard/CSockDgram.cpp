#include "standard/CSockDgram.h"

#include "standard/CException.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hlx {

namespace {
// Closing must not replace the error that made us give up.
int failAndClose(ACE_SOCK_Dgram& socket) {
    const int error = errno;
    socket.close();
    errno = error;
    return -1;
}
} // namespace

int CSockDgram::_open(const CEndpoint& endpoint, int32_t protocol, bool reuse) {
    m_family = endpoint.protocol_family();
    const int handle = ::socket(m_family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    if (handle < 0) {
        m_family = 0;
        return -1;
    }
    set_handle(handle);
    int one = 1;
    int zero = 0;
    bool ok = !reuse || set_option(SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
    // Dual-stack whatever the system default (net.ipv6.bindv6only) says.
    if (ok && m_family == AF_INET6)
        ok = set_option(IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero) == 0;
    if (ok)
        ok = ::bind(handle, static_cast<const sockaddr*>(endpoint.raw_addr()),
                    static_cast<socklen_t>(endpoint.raw_len())) == 0;
    if (!ok) {
        m_family = 0;
        return failAndClose(*this);
    }
    return 0;
}

CEndpoint CSockDgram::open(uint16_t port) {
    CEndpoint endpoint;
    endpoint.clear(CIPAddress::kIPv6);
    endpoint.set_inaddr_any();
    endpoint.port(port);
    if (_open(endpoint, IPPROTO_UDP, false) == 0)
        return endpoint;
    endpoint.clear(CIPAddress::kIPv4);
    endpoint.set_inaddr_any();
    endpoint.port(port);
    if (_open(endpoint, IPPROTO_UDP, false) == 0)
        return endpoint;
    HLX_THROW_SYS("CSockDgram::open", HLX_MSG("Failed to open a datagram socket."), errno);
}

int CSockDgram::get_local_addr(CEndpoint& address) const {
    sockaddr_storage local;
    socklen_t length = sizeof local;
    if (::getsockname(get_handle(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -1;
    if (local.ss_family != AF_INET && local.ss_family != AF_INET6) {
        errno = EAFNOSUPPORT;
        return -1;
    }
    address = CEndpoint(reinterpret_cast<const sockaddr*>(&local));
    return 0;
}

void CSockDgram::_mapToFamily(CEndpoint& endpoint) const {
    if (m_family != AF_INET && m_family != AF_INET6)
        return;
    CIPAddress address = endpoint.ip_address();
    address.mapTo(m_family == AF_INET ? CIPAddress::kIPv4 : CIPAddress::kIPv6);
    endpoint.ip_address(address);
}

void CSockDgram::_takeSender(const sockaddr_storage& from, socklen_t length, CEndpoint& sender) const {
    if (length == 0 || (from.ss_family != AF_INET && from.ss_family != AF_INET6))
        return;
    sender = CEndpoint(reinterpret_cast<const sockaddr*>(&from));
    _mapToFamily(sender);
}

int64_t CSockDgram::_milliseconds(const ACE_Time_Value* timeout) {
    if (timeout == nullptr)
        return -1;
    const int64_t microseconds = static_cast<int64_t>(timeout->sec()) * 1000000 + timeout->usec();
    return microseconds <= 0 ? 0 : (microseconds + 999) / 1000;
}

int CSockDgram::_wait(short events, int64_t milliseconds) const {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    for (;;) {
        int wait = -1;
        if (milliseconds >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            wait = left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, INT32_MAX));
        }
        pollfd entry{get_handle(), events, 0};
        const int ready = ::poll(&entry, 1, wait);
        if (ready > 0)
            return 1;
        if (ready == 0) {
            errno = ETIME;
            return 0;
        }
        if (errno != EINTR)
            return -1;
    }
}

ssize_t CSockDgram::recv(void* buffer, size_t size, CEndpoint& sender, int flags) const {
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    const ssize_t received = ::recvfrom(get_handle(), buffer, size, flags, reinterpret_cast<sockaddr*>(&from), &length);
    if (received >= 0)
        _takeSender(from, length, sender);
    return received;
}

ssize_t CSockDgram::recv(void* buffer, size_t size, CEndpoint& sender, int flags, const ACE_Time_Value* timeout) const {
    if (_wait(POLLIN, _milliseconds(timeout)) <= 0)
        return -1;
    return recv(buffer, size, sender, flags | MSG_DONTWAIT);
}

ssize_t CSockDgram::recv(iovec vectors[], int count, CEndpoint& sender, int flags) const {
    sockaddr_storage from{};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = vectors;
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t received = ::recvmsg(get_handle(), &message, flags);
    if (received >= 0)
        _takeSender(from, message.msg_namelen, sender);
    return received;
}

ssize_t CSockDgram::recv(iovec* vector, CEndpoint& sender, int flags, const ACE_Time_Value* timeout) const {
    vector->iov_base = nullptr;
    vector->iov_len = 0;
    if (_wait(POLLIN, _milliseconds(timeout)) <= 0)
        return -1;
    int pending = 0;
    if (::ioctl(get_handle(), FIONREAD, &pending) != 0)
        return -1;
    if (pending <= 0) {
        // Consume the empty datagram, or the socket stays readable for ever.
        char scratch;
        return recv(&scratch, 0, sender, flags | MSG_DONTWAIT);
    }
    char* data = new char[static_cast<size_t>(pending)];
    const ssize_t received = recv(data, static_cast<size_t>(pending), sender, flags | MSG_DONTWAIT);
    if (received < 0) {
        const int error = errno;
        delete[] data;
        errno = error;
        return -1;
    }
    vector->iov_base = data;
    vector->iov_len = static_cast<size_t>(received);
    return received;
}

ssize_t CSockDgram::_sendOnce(const void* buffer, size_t size, const CEndpoint& destination, int flags) const {
    return ::sendto(get_handle(), buffer, size, flags | MSG_DONTWAIT,
                    static_cast<const sockaddr*>(destination.raw_addr()),
                    static_cast<socklen_t>(destination.raw_len()));
}

ssize_t CSockDgram::trySend(const void* buffer, size_t size, const CEndpoint& destination, int flags) const {
    CEndpoint to(destination);
    _mapToFamily(to);
    return _sendOnce(buffer, size, to, flags);
}

ssize_t CSockDgram::send(const void* buffer, size_t size, const CEndpoint& destination, int flags) const {
    CEndpoint to(destination);
    _mapToFamily(to);
    const ssize_t sent = _sendOnce(buffer, size, to, flags);
    if (sent >= 0 || !CErrorType::isTimeout(errno))
        return sent;
    // Writable or not once the wait is over, there is exactly one more attempt.
    if (_wait(POLLOUT, m_sendRetryWaitMs < 0 ? 0 : m_sendRetryWaitMs) < 0)
        return -1;
    return _sendOnce(buffer, size, to, flags);
}

ssize_t CSockDgram::send(const void* buffer, size_t size, const CEndpoint& destination, int flags,
                         const ACE_Time_Value* timeout) const {
    CEndpoint to(destination);
    _mapToFamily(to);
    if (_wait(POLLOUT, _milliseconds(timeout)) <= 0)
        return -1;
    return _sendOnce(buffer, size, to, flags);
}

} // namespace hlx
