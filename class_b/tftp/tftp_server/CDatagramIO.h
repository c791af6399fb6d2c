#pragma once

#include "standard/CEndpoint.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

// One received datagram's facts beside its bytes.
struct CDatagramInfo {
    ssize_t length = -1;
    // The datagram did not fit the buffer; its tail is lost.
    bool truncated = false;
    sockaddr_storage from{};
    socklen_t fromLength = 0;
    // The local address the datagram was sent to, when the socket reports it.
    bool hasLocal = false;
    sockaddr_storage local{};
    // For an IPv4 datagram, the local address the system names for the replies: the address it was sent
    // to, or for a broadcast or multicast one an address of the interface it came in on. Zero when the
    // system did not say.
    in_addr replyAddress{};
    // When the kernel received it, in nanoseconds of the real-time clock (realTimeNow), when the socket
    // reports it; 0 when it does not.
    int64_t arrival = 0;
};

// The engine's UDP calls: non-blocking sockets with large buffers, receives that report truncation and
// the arrival address, sends that never wait. Nothing here allocates.
class CDatagramIO {
public:
    // What the engine asks of each socket's receive and send buffers; the system caps it.
    static constexpr int kBufferBytes = 4 * 1024 * 1024;
    // The control data of one received datagram: both forms of its arrival address (a dual-stack socket
    // reports both for an IPv4 datagram) and its arrival time.
    static constexpr size_t kControlBytes = 128;
    static_assert(kControlBytes >=
                  CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(in6_pktinfo)) + CMSG_SPACE(sizeof(timespec)));

    struct CBufferSizes {
        int receive = 0;
        int send = 0;
    };

    // Non-blocking mode and the buffers, and datagrams report their local address. Returns the buffer
    // sizes in force afterwards (as the system reports them).
    static CBufferSizes configure(int handle);
    // Asks for the local address of each datagram (IP_PKTINFO, IPV6_RECVPKTINFO); false when refused.
    static bool enableArrivalAddress(int handle);
    // Asks for the time at which the kernel received each datagram (SO_TIMESTAMPNS); false when refused.
    static bool enableArrivalTime(int handle);
    // The clock of the arrival times, in nanoseconds.
    static int64_t realTimeNow();
    // The most datagrams that a receive buffer of that many bytes (as SO_RCVBUF reports it) can hold: the
    // kernel charges each at least the size of its own record of it besides the bytes.
    static int datagramsHeld(int receiveBytes);
    // One datagram without waiting, with its arrival address where the socket reports it; length -1 and
    // errno set when there is none or the receive failed.
    static ssize_t receive(int handle, char* buffer, size_t size, CDatagramInfo& info);
    // One send without waiting, from the source that the control message names (none: the routing table
    // picks it): bytes sent, or -1 with errno set.
    static ssize_t send(int handle, const void* data, size_t size, const sockaddr* to, socklen_t length,
                        const void* control = nullptr, size_t controlLength = 0);
    // The arrival address and time from a received message's control data, when it carries them; IPv4
    // addresses in IPv4 form. An IPv4 datagram on a dual-stack socket reports both forms; the IPv4 one,
    // which names the reply address, is kept.
    static void readArrival(msghdr& message, CDatagramInfo& info);
    // A failure that only says "not now": the datagram may go through on a later try.
    static bool isTransient(int error);
    // The arrival address with the socket's port, IPv4-mapped addresses as IPv4.
    static hlx::CEndpoint localEndpoint(const CDatagramInfo& info, uint16_t port);
};
