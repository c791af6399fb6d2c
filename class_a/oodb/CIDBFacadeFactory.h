#pragma once

#include "extended/CPlugin.h"

class CIDBFacade;

// The plug-in object of a database plug-in, found by the interface name "CIDBFacadeFactory". Its one
// operation follows CPlugin's in the virtual table.
class CIDBFacadeFactory : public CPlugin {
public:
    ~CIDBFacadeFactory() override;

    // A new facade, owned by the caller and deleted through its virtual destructor while the
    // plug-in is still loaded.
    virtual CIDBFacade* createFacade() = 0;
};
