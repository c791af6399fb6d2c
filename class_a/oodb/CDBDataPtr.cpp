#include "oodb/CDBDataPtr.h"

CDBDataPtr::~CDBDataPtr() = default;
