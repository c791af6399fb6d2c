/*
 * Places the virtual destructor out of line, in this one translation unit.
 */
#include "oodb/CDBRowRange.h"

CDBRowRange::~CDBRowRange() = default;
