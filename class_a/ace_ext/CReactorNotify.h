#pragma once

#include "standard/CException.h"

#include <ace/Event_Handler.h>
#include <atomic>
#include <cstdint>

class ACE_Reactor_Impl;

namespace hlx {

// A notification that the pipe did not accept, so that callers can catch it by type: the pipe is
// full, or its reactor is gone.
class CExNotifyFull : public CException {
public:
    CExNotifyFull() = default;
    CExNotifyFull(const CExNotifyFull& other) = default;
    CExNotifyFull& operator=(const CExNotifyFull& other) = default;
    ~CExNotifyFull() override;
};

// The channel through which any thread wakes a reactor's thread and hands it a 64-bit value: an
// unnamed pair of datagram sockets, one record of 8 bytes per notification. The reader is registered
// with the reactor, so a record makes its wait return and dispatch handle_input on its own thread.
// The value 0 is a plain wake-up; other values mean something only to a subclass.
class CReactorNotify : public ACE_Event_Handler {
public:
    static constexpr size_t kRecordSize = sizeof(uint64_t);

    CReactorNotify();
    ~CReactorNotify() override;
    CReactorNotify(const CReactorNotify&) = delete;
    CReactorNotify& operator=(const CReactorNotify&) = delete;

    // Creates the pair and registers the reader for READ with the reactor; failures throw.
    void open(ACE_Reactor_Impl* reactor);

    // Any thread: writes one record and returns 8. A full pipe, or no reactor, throws CExNotifyFull
    // at once; the pipe accepts records again once the reactor's thread has read some.
    virtual int32_t notify(uint64_t value);

    // The reactor's thread: consumes one record; the reactor calls again while records remain.
    int handle_input(ACE_HANDLE handle) override;

    // Consumes the pending wake-ups; a record of another value throws and stays in the pipe.
    virtual void purge();

    // Unregisters the reader, consumes what is pending and closes both sockets. From then on notify
    // throws. Records that purge refuses are dropped with the sockets.
    void close();

    ACE_HANDLE readerHandle() const { return m_reader; }
    ACE_HANDLE writerHandle() const { return m_writer; }

protected:
    // Copies the next record into value without consuming it; false when none is waiting.
    bool _peekData(uint64_t& value);
    // Consumes the next record and returns its value.
    uint64_t _readData();

private:
    void _createSocketPair();
    void _closeSockets();

    std::atomic<ACE_Reactor_Impl*> m_reactor{nullptr};
    ACE_HANDLE m_reader = ACE_INVALID_HANDLE;
    ACE_HANDLE m_writer = ACE_INVALID_HANDLE;
    std::atomic<bool> m_closed{false};
};

} // namespace hlx
