#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>

// Datagrams to several addresses, collected and then handed to the system in as few calls as it allows
// (sendmmsg). Each datagram is written straight into the space the batch gives for it, just after the one
// before: the batch holds kCapacity datagrams or as many as fit into kBytes, and only the bytes written to
// take memory.
class CDatagramSendBatch {
public:
    static constexpr int kCapacity = 32;
    // The space of the datagrams of a batch (more when a single datagram needs more): kCapacity small ones,
    // four of the largest.
    static constexpr size_t kBytes = 256 * 1024;
    // The room for each datagram's control message: an IPv6 packet-info message.
    static constexpr size_t kControlBytes = CMSG_SPACE(sizeof(in6_pktinfo));

    CDatagramSendBatch();
    CDatagramSendBatch(const CDatagramSendBatch&) = delete;
    CDatagramSendBatch& operator=(const CDatagramSendBatch&) = delete;
    ~CDatagramSendBatch();

    // Room for datagrams of up to this many bytes each, for an empty batch; false (the batch takes nothing
    // then) when the memory cannot be had.
    bool prepare(size_t size);
    // The bytes that the buffer of each datagram holds; 0 before a successful prepare.
    size_t slotSize() const { return m_slotSize; }
    int size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // No room for another datagram of slotSize() bytes: full, or never prepared.
    bool full() const { return m_count >= kCapacity || m_slotSize == 0 || m_used + m_slotSize > m_space; }
    // The buffer of the next datagram (slotSize() bytes), or null when the batch is full.
    char* next();
    // Takes the datagram written into next(): its length, where it goes (null for a connected socket)
    // and the control message that names its source (none: the routing table picks it), which is copied
    // and may be at most kControlBytes long. Its index in the batch.
    int add(size_t length, const sockaddr* to, socklen_t toLength, const void* control = nullptr,
            size_t controlLength = 0);
    // Sends every datagram without waiting, on past one that fails; afterwards error(i) is 0 for each
    // one that went out and its errno for each that did not. The number sent. The batch is empty
    // again, but the errors stay readable until the next add.
    int send(int handle);
    int error(int index) const { return m_errors[index]; }

    // The system call that send() makes, sendmmsg's signature; tests put one in that fails on purpose
    // (null puts the system's back).
    using send_call_t = int (*)(int, mmsghdr*, unsigned int, int);
    static void replaceSendCall(send_call_t call);

private:
    static std::atomic<send_call_t> s_sendCall;

    size_t m_slotSize = 0;
    size_t m_space = 0;
    size_t m_used = 0;
    int m_count = 0;
    std::unique_ptr<char[]> m_buffers;
    mmsghdr m_headers[kCapacity]{};
    iovec m_vectors[kCapacity]{};
    sockaddr_storage m_to[kCapacity]{};
    alignas(cmsghdr) unsigned char m_control[kCapacity][kControlBytes]{};
    int m_errors[kCapacity]{};
};
