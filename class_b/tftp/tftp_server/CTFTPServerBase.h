#pragma once

#include "standard/CEndpoint.h"
#include "standard/CNRMutex.h"
#include "tftp_interfaces/CITFTPController.h"
#include "tftp_interfaces/CIUDPPublisher.h"
#include "tftp_interfaces/CState.h"
#include "tftp_server/CTransferQueue.h"

#include <cstdint>
#include <map>
#include <string>

class CITFTPFDManager;

// The transfer bookkeeping of the TFTP engine, its base class: the deadline queue with its count, the
// table of running transfers, the engine lock, the publisher of transfer events and the manager for plain
// file names, with the routines that retire finished transfers, publish states, pick a file's manager and
// mark a transfer for abortion. Everything but abortTransfer runs on the engine thread, which holds the
// engine lock except while it waits for socket events.
class CTFTPServerBase {
public:
    // Running transfers by client endpoint.
    using transfer_map_t = std::map<hlx::CEndpoint, CStatePtr>;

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
    // The next transfer to service, out of the queue, or null when no running transfer is queued.
    // Complete transfers met on the way are retired: their state published, their descriptor closed
    // (a failing close is logged) and the count lowered.
    CStatePtr _nextTransfer();
    // Hands a copy of the state, as a transfer event, to the UDP publisher when there is one. Failures
    // are logged, never thrown; the transfer is left as it is.
    void _publishState(CStatePtr state);
    // The manager for the file name's scheme (the text before its first "://"): the default manager for
    // a name without one. A known scheme and its "://" are cut from the name; the protocol receives any
    // scheme found. Null when no manager serves the scheme.
    CITFTPFDManager* _managerForFile(std::string& fileName, std::string& protocol);

    CITFTPController* m_controller;
    CUDPPublisherPtr m_udpPublisher;
    CITFTPFDManager* m_defaultManager = nullptr;
    CTransferQueue m_deadlineQueue;
    transfer_map_t m_transfers;
    // Kept equal to the number of queued transfers.
    uint32_t m_activeCount = 0;
    hlx::CNRMutex m_transferLock;

private:
    void _retire(CStatePtr& transfer);
    void _report(hlx::CException& e);
};
