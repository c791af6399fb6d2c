#include "oodb/CDBException.h"

CDBBaseException::~CDBBaseException() = default;
