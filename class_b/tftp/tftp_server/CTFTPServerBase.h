#pragma once

#include "standard/CException.h"
#include "standard/CNRMutex.h"
#include "tftp_interfaces/CITFTPController.h"
#include "tftp_interfaces/CIUDPPublisher.h"
#include "tftp_interfaces/CState.h"
#include "tftp_server/CPeerAddress.h"
#include "tftp_server/CTransferQueue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class CITFTPFDManager;

// The transfer bookkeeping of the TFTP engine, its base class: the deadline queue, the table of running
// transfers, the engine lock, the publisher of transfer events and the manager for plain file names, with
// the routines that retire finished transfers, publish states, pick a file's manager and mark a transfer
// for abortion. Everything but abortTransfer runs on the engine thread, which holds the engine lock except
// while it waits for socket events.
class CTFTPServerBase {
public:
    // Running transfers by client endpoint, found in one probe per datagram; the deadline queue owns them.
    using transfer_map_t = std::unordered_map<CPeerAddress, CTransfer*, CPeerAddressHash>;

    // The controller is not owned; its table of descriptor managers is read, never changed.
    explicit CTFTPServerBase(CITFTPController* controller);
    CTFTPServerBase(const CTFTPServerBase&) = delete;
    CTFTPServerBase& operator=(const CTFTPServerBase&) = delete;
    // Transfers still held are released; their descriptors are not closed.
    ~CTFTPServerBase();

    // Any thread: under the engine lock, marks the running transfer with that number as aborted (state
    // failed, error "undefined", status "Transfer aborted"), for the engine to finish at its next
    // servicing. False when no running transfer has the number.
    bool abortTransfer(uint32_t transferId);

    CITFTPController* controller() const { return m_controller; }

protected:
    // The first transfer of the queue when it is due at `now` and not complete; it stays queued, and
    // servicing gives it its next place. Complete transfers met on the way are retired: their state
    // published and their descriptor closed (a failing close is logged). Null when nothing is due.
    CTransfer* _nextTransfer(int64_t now);
    // Takes a transfer out for good: its final state published, its descriptor closed.
    void _retire(std::unique_ptr<CTransfer> transfer);
    // Hands a copy of the state, as a transfer event, to the UDP publisher when there is one. Failures
    // are logged, never thrown; the transfer is left as it is.
    void _publishState(const CStatePtr& state);
    // The manager for the file name's scheme (the text before its first "://"): the default manager for
    // a name without one. A known scheme and its "://" are cut from the name; the protocol receives any
    // scheme found. Null when no manager serves the scheme.
    CITFTPFDManager* _managerForFile(std::string& fileName, std::string& protocol);
    // Puts the exception on the thread's stack and logs the stack.
    void _report(hlx::CException& e);

    CITFTPController* m_controller;
    CUDPPublisherPtr m_udpPublisher;
    CITFTPFDManager* m_defaultManager = nullptr;
    CTransferQueue m_deadlineQueue;
    transfer_map_t m_transfers;
    hlx::CNRMutex m_transferLock;
};
