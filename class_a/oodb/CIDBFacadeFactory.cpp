#include "oodb/CIDBFacadeFactory.h"

CIDBFacadeFactory::~CIDBFacadeFactory() = default;
