#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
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
    // Takes the datagram written into next(): its length and where it goes (null for a connected
    // socket). Its index in the batch.
    int add(size_t length, const sockaddr* to, socklen_t toLength);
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
    int m_errors[kCapacity]{};
};
