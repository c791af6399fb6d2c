#pragma once

#include "oodb/CDBDataPtr.h"

// The data pointer that every record owns, a copy of the one it was made with. It differs from its
// base only in its type.
class CDBNoLockDataPtr : public CDBDataPtr {
public:
    explicit CDBNoLockDataPtr(const CDBDataPtr& other) : CDBDataPtr(other) {}
    CDBNoLockDataPtr(CDBAccessorI* accessor, bool flag, CDBTableInterfaceProxy* proxy)
        : CDBDataPtr(accessor, flag, proxy) {}
    ~CDBNoLockDataPtr() override;
};
