#pragma once

#include "extended/CMasterController.h"
#include "standard/CGeneralPtr.h"
#include "tftp_interfaces/CITFTPFDManager.h"
#include "tftp_interfaces/CIUDPPublisher.h"
#include "tftp_interfaces/CTFTPEventPublisher.h"

#include <cstdint>
#include <map>
#include <string>

class CTFTPConfigNames;

// Every call through the pointer locks the key-name table; copies never delete it.
using CTFTPConfigNamesPtr = hlx::CGeneralPtr<CTFTPConfigNames, hlx::CMTNotOwnerPolicy, hlx::CMethodLockPolicy>;
// Scheme text (compared byte by byte) to the manager serving it; the empty scheme serves plain names.
using CTFTPFDManagerMap = std::map<std::string, CTFTPFDManagerPtr>;

// What every plug-in and engine object of the TFTP service holds to reach the service. Plug-ins call the
// host's controller only through these virtual operations, so their order is part of the contract.
class CITFTPController : public CMasterController {
public:
    CITFTPController() = default;
    ~CITFTPController() override;

    virtual CTFTPConfigNamesPtr configNamesPtr() = 0;
    // The controller's own table, filled at start and emptied at shutdown on the controller's thread;
    // only read in between.
    virtual CTFTPFDManagerMap& fdManagers() = 0;
    // Empty when no publisher plug-in is loaded.
    virtual CUDPPublisherPtr udpPublisher() = 0;
    virtual CTFTPEventPublisherPtr eventPublisher() = 0;
    // True when a transfer with that number was active and is now marked for abortion.
    virtual bool abortTransfer(uint32_t transferId) = 0;
    // The product's name, as the console's banner shows it.
    virtual std::string productName() = 0;
};
