/*
 * Defines the token's destructor, which leaves the borrowed controller alone.
 */
#include "oodb/CDBAccessorTimeOutACT.h"

CDBAccessorTimeOutACT::~CDBAccessorTimeOutACT() = default;
