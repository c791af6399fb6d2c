#pragma once

#include "standard/CEndpoint.h"
#include "standard/CStringMap.h"
#include "tftp_interfaces/CStateEvent.h"

#include <cstdint>
#include <string>

// The optional publisher of transfer events that an outside plug-in supplies ("CIUDPPublisherFactory").
// What it does with an event, a subscription or its archive is its own affair; the engine only hands
// events over and the console only passes on what an administrator asked. The engine's thread calls
// publish while console sessions call the rest on threads of their own, so the publisher locks what
// they share. The order of the operations is part of the contract.
class CIUDPPublisher {
public:
    virtual ~CIUDPPublisher();

    // The publisher shares the event and may keep it past the call, releasing it on any thread. The
    // engine ignores the result.
    virtual bool publish(CAppEventPtr event, uint32_t transferId) = 0;
    // Events go to the endpoint from now on; the tag and the class are the publisher's to interpret.
    virtual void subscribe(const hlx::CEndpoint& endpoint, const std::string& tag, const std::string& eventClass) = 0;
    virtual void unsubscribe(const hlx::CEndpoint& endpoint) = 0;
    // Adds the publisher's own counts of its archive to the map.
    virtual void archiveCount(hlx::CStringMap& counts) = 0;
    // Keeps the place of an operation in the contract; the host never calls it.
    virtual void reserved() = 0;
    virtual void clearArchive() = 0;
};

// Held without ownership: the plug-in that made the publisher deletes it.
using CUDPPublisherPtr = hlx::CGeneralPtr<CIUDPPublisher, hlx::CSTNotOwnerPolicy, hlx::CNoMethodLockPolicy>;
