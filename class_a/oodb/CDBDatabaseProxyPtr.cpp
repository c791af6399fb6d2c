#include "oodb/CDBDatabaseProxyPtr.h"

CDBDatabaseProxyPtrI::~CDBDatabaseProxyPtrI() = default;
