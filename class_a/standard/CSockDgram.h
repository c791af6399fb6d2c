#pragma once

#include "standard/CEndpoint.h"

#include <ace/SOCK_Dgram.h>
#include <ace/Time_Value.h>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <sys/uio.h>

namespace hlx {

// A UDP socket for one family. IPv6 sockets are dual-stack, so IPv4 peers appear as
// ::ffff:a.b.c.d; every peer endpoint is brought to the socket's family on the way in and out.
// Copies share the socket; nothing closes it but close().
class CSockDgram : public ACE_SOCK_Dgram {
public:
    static constexpr int32_t kDefaultSendRetryWaitMs = 2000;

    CSockDgram() = default;
    CSockDgram(const CSockDgram& other) = default;
    CSockDgram& operator=(const CSockDgram& other) = default;
    ~CSockDgram() = default;

    // Creates and binds a socket for the endpoint's family; 0 or -1 with errno set.
    int _open(const CEndpoint& endpoint, int32_t protocol, bool reuse);
    // The wildcard address and the port, IPv6 (dual-stack) first, else IPv4. Returns the
    // endpoint bound (port 0: see get_local_addr for the chosen port); failure throws.
    CEndpoint open(uint16_t port);

    int get_local_addr(CEndpoint& address) const;
    // AF_INET, AF_INET6, or 0 before opening.
    int32_t family() const { return m_family; }

    // Bytes received or -1. A time limit (null: none) ends with -1 and errno ETIME.
    ssize_t recv(void* buffer, size_t size, CEndpoint& sender, int flags = 0) const;
    ssize_t recv(void* buffer, size_t size, CEndpoint& sender, int flags, const ACE_Time_Value* timeout) const;
    ssize_t recv(iovec vectors[], int count, CEndpoint& sender, int flags = 0) const;
    // Receives one whole datagram into a buffer made for it, handed back in the vector; the
    // caller frees it with delete[] (static_cast<char*>(vector->iov_base)). An empty datagram
    // gives 0 and a null buffer.
    ssize_t recv(iovec* vector, CEndpoint& sender, int flags, const ACE_Time_Value* timeout) const;

    // Never blocks in the kernel: a full send buffer is waited out for at most the retry wait,
    // then the datagram is sent once more. Bytes sent or -1.
    ssize_t send(const void* buffer, size_t size, const CEndpoint& destination, int flags = 0) const;
    // One attempt, without waiting.
    ssize_t trySend(const void* buffer, size_t size, const CEndpoint& destination, int flags = 0) const;
    // Waits at most the time limit (null: none) for the socket to become writable, then sends once.
    ssize_t send(const void* buffer, size_t size, const CEndpoint& destination, int flags,
                 const ACE_Time_Value* timeout) const;

    void setSendRetryWait(int32_t milliseconds) { m_sendRetryWaitMs = milliseconds; }
    int32_t sendRetryWait() const { return m_sendRetryWaitMs; }

    // The endpoint's address brought to the socket's family; an IPv6 address that is not
    // IPv4-mapped cannot reach an IPv4 socket and throws.
    void _mapToFamily(CEndpoint& endpoint) const;

private:
    ssize_t _sendOnce(const void* buffer, size_t size, const CEndpoint& destination, int flags) const;
    // 1 ready, 0 timed out (errno ETIME), -1 failed; a negative wait has no limit.
    int _wait(short events, int64_t milliseconds) const;
    static int64_t _milliseconds(const ACE_Time_Value* timeout);
    void _takeSender(const sockaddr_storage& from, socklen_t length, CEndpoint& sender) const;

    int32_t m_family = 0;
    int32_t m_sendRetryWaitMs = kDefaultSendRetryWaitMs;
};

} // namespace hlx
