#pragma once

#include "extended/CPlugin.h"
#include "tftp_interfaces/CIUDPPublisher.h"

// The plug-in object of an outside event-publisher plug-in, found by the interface name
// "CIUDPPublisherFactory". Its operations follow CPlugin's in the virtual table.
class CIUDPPublisherFactory : public CPlugin {
public:
    ~CIUDPPublisherFactory() override;

    // Keeps the place of an operation in the contract; the host never calls it.
    virtual void reservedPublisher() = 0;
    // The plug-in's publisher; the plug-in keeps it and deletes it when it is unloaded.
    virtual CUDPPublisherPtr publisher() = 0;
};
