/*
 * Passes 64-bit values to a reactor's thread over a socket pair. A call to notify sends one
 * record, the reactor finds the reader readable and handle_input takes the record off, accepting
 * only the value 0. The reactor pointer and the closed flag are atomic because notify tests them
 * on other threads; open must have succeeded before notify can send. Teardown unregisters the
 * reader first, then drains it and closes both ends.
 */
#include "ace_ext/CReactorNotify.h"

#include "platform/system_error.h"

#include <ace/Reactor_Impl.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace hlx {

CExNotifyFull::~CExNotifyFull() = default;

CReactorNotify::CReactorNotify() : ACE_Event_Handler(nullptr, 0) {}

CReactorNotify::~CReactorNotify() {
    try {
        close();
    } catch (...) {
        // A reactor that refuses the removal is already gone; the sockets are closed regardless.
    }
}

void CReactorNotify::open(ACE_Reactor_Impl* reactor) {
    _createSocketPair();
    if (reactor->register_handler(m_reader, this, ACE_Event_Handler::READ_MASK) < 0) {
        // Saved before the sockets are closed, as that may overwrite the error.
        int32_t error = platform::lastError();
        _closeSockets();
        HLX_THROW_SYS("CReactorNotify::open", HLX_MSG("Failed to register a notification pipe."), error);
    }
    // Published last: until this store notify throws, and a thread that sees the pointer also sees
    // the writer socket.
    m_reactor = reactor;
}

void CReactorNotify::_createSocketPair() {
    int fds[2];
    // Datagrams keep the record boundaries, a full queue is reported instead of dropped, and an
    // unnamed pair cannot be written by any other process.
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        HLX_THROW_SYS("CReactorNotify::_createSocketPair", HLX_MSG("Failed to create a reader notification socket."),
                      platform::lastError());
    // Both ends could send and receive; the roles are fixed here. The members change only after
    // the call succeeded.
    m_reader = fds[0];
    m_writer = fds[1];
}

int32_t CReactorNotify::notify(uint64_t value) {
    if (m_reactor.load() == nullptr || m_closed.load())
        raise<CExNotifyFull>(HLX_SITE("CReactorNotify::notify"), HLX_MSG("Failed to accept reactor notification."),
                             HLX_MSG("The reactor does not exist."));
    // MSG_DONTWAIT keeps the caller from blocking on a full queue, and MSG_NOSIGNAL turns a broken
    // connection into an error return instead of SIGPIPE.
    ssize_t sent = ::send(m_writer, &value, kRecordSize, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent == static_cast<ssize_t>(kRecordSize))
        return static_cast<int32_t>(kRecordSize);
    if (sent < 0) {
        int32_t error = platform::lastError();
        if (platform::isTimeoutError(error))
            raise<CExNotifyFull>(HLX_SITE("CReactorNotify::notify"), HLX_MSG("Failed to accept reactor notification."),
                                 HLX_MSG("Notification pipe overflow."));
        HLX_THROW_SYS("CReactorNotify::notify", HLX_MSG("Cannot write to a reactor notification pipe."), error);
    }
    HLX_THROW("CReactorNotify::notify", HLX_MSG("Failed to notify the target thread's reactor."),
              HLX_MSG("Invalid amount of data written to the notification pipe."));
}

// Any receive failure counts as no record, not just an empty queue, and value is then left
// untouched.
bool CReactorNotify::_peekData(uint64_t& value) {
    uint64_t record = 0;
    if (::recv(m_reader, &record, kRecordSize, MSG_PEEK | MSG_DONTWAIT) <= 0)
        return false;
    value = record;
    return true;
}

// An empty queue throws here, so callers peek first.
uint64_t CReactorNotify::_readData() {
    uint64_t value = 0;
    ssize_t received = ::recv(m_reader, &value, kRecordSize, MSG_DONTWAIT);
    if (received == static_cast<ssize_t>(kRecordSize))
        return value;
    if (received < 0) {
        int32_t error = platform::lastError();
        if (platform::isTimeoutError(error))
            HLX_THROW("CReactorNotify::_readData", HLX_MSG("Failed to receive reactor notification."),
                      HLX_MSG("No data available."));
        HLX_THROW_SYS("CReactorNotify::_readData", HLX_MSG("Failed to receive reactor notification."), error);
    }
    HLX_THROW("CReactorNotify::_readData", HLX_MSG("Failed to receive a full reactor notification."),
              HLX_MSG("Invalid amount of data read from the notification pipe."));
}

int CReactorNotify::handle_input(ACE_HANDLE) {
    uint64_t value = 0;
    if (!_peekData(value))
        return 0;
    // Consumed before the value is judged: a refused record left in the queue would keep the
    // reader readable and be dispatched again. Returning 0 keeps the reader registered.
    _readData();
    if (value == 0)
        return 0;
    HLX_THROW("CReactorNotify::handle_input", HLX_MSG("Error reading a reactor notification pipe."),
              HLX_MSG("Specialized data received out of context."));
}

void CReactorNotify::purge() {
    uint64_t value = 0;
    if (!_peekData(value))
        return;
    // Each record is consumed only once the peek has shown it to be 0. With 0, 0, 5 queued, two
    // are read, then 5 throws and stays.
    while (value == 0) {
        _readData();
        if (!_peekData(value))
            return;
    }
    HLX_THROW("CReactorNotify::handle_input", HLX_MSG("Error reading a reactor notification pipe."),
              HLX_MSG("Specialized data received out of context."));
}

void CReactorNotify::close() {
    // Set first so that later notify calls are refused during the teardown. It is not cleared
    // again, not even by open.
    m_closed = true;
    // The exchange hands the pointer to one caller only, so a repeated close does not unregister
    // twice.
    if (ACE_Reactor_Impl* reactor = m_reactor.exchange(nullptr))
        reactor->remove_handler(m_reader, ACE_Event_Handler::ALL_EVENTS_MASK);
    if (m_reader == ACE_INVALID_HANDLE)
        return;
    try {
        // When close runs from this class's destructor, the virtual call reaches this class's
        // purge, not a subclass's.
        purge();
    } catch (const CException&) {
        // Closing must not fail; the refused records go with the sockets.
    }
    _closeSockets();
}

void CReactorNotify::_closeSockets() {
    if (m_writer != ACE_INVALID_HANDLE)
        ::close(m_writer);
    if (m_reader != ACE_INVALID_HANDLE)
        ::close(m_reader);
    // Marking both ends invalid keeps a second call from closing descriptor numbers that the
    // process has since reused.
    m_writer = ACE_INVALID_HANDLE;
    m_reader = ACE_INVALID_HANDLE;
}

} // namespace hlx
