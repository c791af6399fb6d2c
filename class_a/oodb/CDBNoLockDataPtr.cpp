/*
 * Defines the destructor out of line; the type adds no members to its base.
 */
#include "oodb/CDBNoLockDataPtr.h"

CDBNoLockDataPtr::~CDBNoLockDataPtr() = default;
