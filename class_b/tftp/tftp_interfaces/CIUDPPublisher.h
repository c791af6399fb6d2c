#pragma once

#include "tftp_interfaces/CStateEvent.h"

#include <cstdint>

// The optional publisher of transfer events that an outside plug-in supplies ("CIUDPPublisherFactory").
// What it does with an event is its own affair; the engine only hands events over.
class CIUDPPublisher {
public:
    virtual ~CIUDPPublisher();

    // The publisher shares the event and may keep it past the call, releasing it on any thread. The
    // engine ignores the result.
    virtual bool publish(CAppEventPtr event, uint32_t transferId) = 0;
};

// Held without ownership: the plug-in that made the publisher deletes it.
using CUDPPublisherPtr = hlx::CGeneralPtr<CIUDPPublisher, hlx::CSTNotOwnerPolicy, hlx::CNoMethodLockPolicy>;
