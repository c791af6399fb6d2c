/*
 * Wraps the socket calls for single datagrams: it prepares a socket, receives and sends without
 * waiting, and repeats calls that a signal interrupted. What the kernel reports beside the data,
 * the arrival address and time, is decoded by readArrival(), which works on any filled message
 * header. These details come only from sockets on which the matching enable call succeeded
 * beforehand; configure() asks for the address but not for the time.
 */
#include "tftp_server/CDatagramIO.h"

#include "tftp_server/CPeerAddress.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>

namespace {
// The least that the kernel charges a datagram against the receive buffer: the record of it that it
// keeps (a struct sk_buff takes some 230 bytes), whatever the datagram's size.
constexpr int kLeastCharge = 256;

// Gives 0 on failure, which matches neither address family, so the caller then sets no option.
int family(int handle) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return local.ss_family;
}

// A size that cannot be read counts as 0, which lets grow() go ahead with its request.
int currentSize(int handle, int option) {
    int value = 0;
    socklen_t length = sizeof value;
    return ::getsockopt(handle, SOL_SOCKET, option, &value, &length) == 0 ? value : 0;
}

void grow(int handle, int option) {
    // Linux reports twice what it was asked for; never shrink a buffer that is already larger.
    if (currentSize(handle, option) >= CDatagramIO::kBufferBytes)
        return;
    int wanted = CDatagramIO::kBufferBytes;
    ::setsockopt(handle, SOL_SOCKET, option, &wanted, sizeof wanted);
}
} // namespace

CDatagramIO::CBufferSizes CDatagramIO::configure(int handle) {
    // The present flags are read first so that adding O_NONBLOCK keeps the others.
    const int flags = ::fcntl(handle, F_GETFL, 0);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0)
        ::fcntl(handle, F_SETFL, flags | O_NONBLOCK);
    grow(handle, SO_RCVBUF);
    grow(handle, SO_SNDBUF);
    enableArrivalAddress(handle);
    // The sizes are read back because the kernel may limit a request to its configured maximum
    // without reporting an error.
    return {currentSize(handle, SO_RCVBUF), currentSize(handle, SO_SNDBUF)};
}

bool CDatagramIO::enableArrivalAddress(int handle) {
    int one = 1;
    const int socketFamily = family(handle);
    bool ok = true;
    if (socketFamily == AF_INET6) {
        // Only this call decides the result for an IPv6 socket; the IPv4 option below is an extra
        // whose outcome is not looked at.
        ok = ::setsockopt(handle, IPPROTO_IPV6, IPV6_RECVPKTINFO, &one, sizeof one) == 0;
        // IPv4 datagrams on a dual-stack socket report through the IPv4 option.
        ::setsockopt(handle, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    } else if (socketFamily == AF_INET) {
        ok = ::setsockopt(handle, IPPROTO_IP, IP_PKTINFO, &one, sizeof one) == 0;
    }
    return ok;
}

bool CDatagramIO::enableArrivalTime(int handle) {
    int one = 1;
    return ::setsockopt(handle, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one) == 0;
}

// Nanoseconds since the epoch on the real-time clock, the same scale as the arrival stamps, so the
// difference of the two is the time a datagram has waited.
int64_t CDatagramIO::realTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The seconds are widened before the multiplication, so the product is computed in 64 bits.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// An upper estimate, reached by the smallest datagrams: 212992 bytes give 212992 / 256 + 1 = 833.
// An unknown size counts as room for one.
int CDatagramIO::datagramsHeld(int receiveBytes) {
    // The kernel takes one more datagram than the buffer has room for.
    return receiveBytes <= 0 ? 1 : receiveBytes / kLeastCharge + 1;
}

ssize_t CDatagramIO::receive(int handle, char* buffer, size_t size, CDatagramInfo& info) {
    iovec vector{buffer, size};
    // The kernel writes cmsghdr records into this space, so it needs their alignment and not that
    // of plain char.
    alignas(cmsghdr) char control[kControlBytes];
    msghdr message{};
    message.msg_name = &info.from;
    message.msg_namelen = sizeof info.from;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Cleared before the call, because a failed receive returns without reaching readArrival().
    info.hasLocal = false;
    info.truncated = false;
    ssize_t received;
    do
        received = ::recvmsg(handle, &message, MSG_DONTWAIT);
    while (received < 0 && errno == EINTR);
    info.length = received;
    if (received < 0) {
        info.fromLength = 0;
        return received;
    }
    info.fromLength = message.msg_namelen;
    // Set when the datagram was larger than the buffer; the length then counts only the bytes that
    // fitted, and the rest is lost.
    info.truncated = (message.msg_flags & MSG_TRUNC) != 0;
    readArrival(message, info);
    return received;
}

void CDatagramIO::readArrival(msghdr& message, CDatagramInfo& info) {
    info.hasLocal = false;
    info.replyAddress = in_addr{};
    info.arrival = 0;
    // A dual-stack socket can report both entries for one IPv4 datagram. The IPv4 entry wins in
    // either order: it overwrites an earlier IPv6 one, and this flag keeps a later one out.
    bool ipv4 = false;
    for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level == SOL_SOCKET && entry->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp;
            // Copied out, since the data of a control entry need not be aligned for the structure.
            std::memcpy(&stamp, CMSG_DATA(entry), sizeof stamp);
            info.arrival = static_cast<int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
        } else if (entry->cmsg_level == IPPROTO_IP && entry->cmsg_type == IP_PKTINFO) {
            in_pktinfo packet;
            std::memcpy(&packet, CMSG_DATA(entry), sizeof packet);
            auto* local = reinterpret_cast<sockaddr_in*>(&info.local);
            std::memset(&info.local, 0, sizeof info.local);
            local->sin_family = AF_INET;
            local->sin_addr = packet.ipi_addr;
            // The destination in the header may be a broadcast address, which cannot serve as a
            // sender. This field holds the local address to answer from, so it is kept apart.
            info.replyAddress = packet.ipi_spec_dst;
            info.hasLocal = true;
            ipv4 = true;
        } else if (entry->cmsg_level == IPPROTO_IPV6 && entry->cmsg_type == IPV6_PKTINFO && !ipv4) {
            in6_pktinfo packet;
            std::memcpy(&packet, CMSG_DATA(entry), sizeof packet);
            std::memset(&info.local, 0, sizeof info.local);
            if (IN6_IS_ADDR_V4MAPPED(&packet.ipi6_addr)) {
                auto* local = reinterpret_cast<sockaddr_in*>(&info.local);
                local->sin_family = AF_INET;
                std::memcpy(&local->sin_addr, packet.ipi6_addr.s6_addr + 12, sizeof local->sin_addr);
            } else {
                auto* local = reinterpret_cast<sockaddr_in6*>(&info.local);
                local->sin6_family = AF_INET6;
                local->sin6_addr = packet.ipi6_addr;
                // A link-local address is unambiguous only together with its interface.
                local->sin6_scope_id = packet.ipi6_ifindex;
            }
            info.hasLocal = true;
        }
    }
}

ssize_t CDatagramIO::send(int handle, const void* data, size_t size, const sockaddr* to, socklen_t length,
                          const void* control, size_t controlLength) {
    ssize_t sent;
    if (controlLength == 0) {
        do
            sent = ::sendto(handle, data, size, MSG_DONTWAIT | MSG_NOSIGNAL, to, length);
        while (sent < 0 && errno == EINTR);
        return sent;
    }
    // The system structures take non-const pointers, but sendmsg only reads through them, so the
    // casts do not expose the caller's data to change.
    iovec piece{const_cast<void*>(data), size};
    msghdr message{};
    message.msg_name = const_cast<sockaddr*>(to);
    message.msg_namelen = length;
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = const_cast<void*>(control);
    message.msg_controllen = controlLength;
    do
        sent = ::sendmsg(handle, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent;
}

// These errors mean that a queue or buffer is full for the moment, so the same call can succeed
// later.
bool CDatagramIO::isTransient(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS;
}

// The kernel reports the arrival address without a port, so the caller supplies it. Needs an info
// with hasLocal set, since otherwise this datagram has not filled in the address.
hlx::CEndpoint CDatagramIO::localEndpoint(const CDatagramInfo& info, uint16_t port) {
    const socklen_t length =
        info.local.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : static_cast<socklen_t>(sizeof(sockaddr_in));
    CPeerAddress address(reinterpret_cast<const sockaddr*>(&info.local), length);
    hlx::CEndpoint endpoint = address.endpoint();
    endpoint.port(port);
    return endpoint;
}
