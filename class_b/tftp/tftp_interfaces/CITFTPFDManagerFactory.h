#pragma once

#include "extended/CPlugin.h"
#include "tftp_interfaces/CITFTPFDManager.h"

class CITFTPController;

// The plug-in object of a descriptor-manager plug-in, found by the interface name
// "CITFTPFDManagerFactory". Its one operation follows CPlugin's in the virtual table.
class CITFTPFDManagerFactory : public CPlugin {
public:
    ~CITFTPFDManagerFactory() override;

    // A new manager that keeps the host's controller; the returned pointer owns it and deletes it, in the
    // plug-in's code, with its last copy. Empty when no manager can be made.
    virtual CTFTPFDManagerPtr createManager(CITFTPController* host) = 0;
};
