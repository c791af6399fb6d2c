#include "oodb/CIDBAbstractFactory.h"

CIDBFactoryEntry::~CIDBFactoryEntry() = default;

CIDBAbstractFactory::~CIDBAbstractFactory() = default;
