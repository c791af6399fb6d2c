#include "oodb/CIDBTraverseService.h"

CIDBTraverseListener::~CIDBTraverseListener() = default;

CIDBTraverseService::~CIDBTraverseService() = default;
