#pragma once

#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <vector>

// The reactor's wait on Linux: one poll() per pass over the descriptors that have interest, in the
// order they were added. Interest is expressed in the Winsock network events the reactor computes;
// they are turned into poll() bits only here, and what poll() reports is turned back into them.
namespace hlx::platform {

enum network_event_t : uint32_t {
    kFdRead = 0x01,
    kFdWrite = 0x02,
    kFdOob = 0x04,
    kFdAccept = 0x08,
    kFdConnect = 0x10,
    kFdClose = 0x20,
    kFdQos = 0x40,
    kFdGroupQos = 0x80,
    kFdRoutingInterfaceChange = 0x100,
    kFdAddressListChange = 0x200,
};

// What poll() reported for one descriptor.
struct CNetworkEvents {
    // Among the network events that were waited for.
    uint32_t events = 0;
    // POLLERR: an error is pending on the descriptor.
    bool error = false;
    // POLLHUP.
    bool hangup = false;
    // POLLNVAL: the descriptor is not open.
    bool invalid = false;
};

// Read, out-of-band, close and accept wait for input; write and connect for output. The rest has
// no poll() counterpart.
short toPollEvents(uint32_t networkEvents);
CNetworkEvents fromPollEvents(short revents, uint32_t waitedFor);

// Milliseconds for poll(): -1 for a negative time (no limit); a started millisecond counts whole,
// so that a timer due in less than one does not make the wait spin; capped at INT_MAX.
int toPollTimeout(int64_t microseconds);

// The monotonic clock in microseconds, for the deadlines of waits.
int64_t monotonicMicroseconds();

// poll() that goes on after a signal with the time that remains. A negative time waits without
// limit; without descriptors it only sleeps. Returns the number of ready descriptors, 0 when the
// time ran out, or -1 with errno.
int pollFor(pollfd* fds, size_t count, int64_t timeoutMicroseconds);

// The descriptors of one wait, in the order they were added (their positions).
class CPollList {
public:
    size_t add(int fd, uint32_t networkEvents);
    // Empties the list and keeps its capacity for the next wait.
    void clear() {
        m_fds.clear();
        m_waitedFor.clear();
    }
    size_t size() const { return m_fds.size(); }
    bool empty() const { return m_fds.empty(); }
    int fd(size_t position) const { return m_fds[position].fd; }

    int wait(int64_t timeoutMicroseconds) { return pollFor(m_fds.data(), m_fds.size(), timeoutMicroseconds); }

    // After wait: whether poll() reported anything for the position, and what.
    bool ready(size_t position) const { return m_fds[position].revents != 0; }
    CNetworkEvents events(size_t position) const {
        return fromPollEvents(m_fds[position].revents, m_waitedFor[position]);
    }

private:
    std::vector<pollfd> m_fds;
    std::vector<uint32_t> m_waitedFor;
};

// Readies a descriptor for the reactor: a socket becomes non-blocking, as the Win32 event selection
// makes it, so that one handler cannot stall the thread; other descriptors are left as they are.
// Returns 0, or the error code (EBADF for a descriptor that is not open).
int prepareForWait(int fd);

} // namespace hlx::platform
