#include "oodb/CIDBFacade.h"

CIDBFacade::~CIDBFacade() = default;
