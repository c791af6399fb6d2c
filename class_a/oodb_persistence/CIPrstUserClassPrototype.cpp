#include "oodb_persistence/CIPrstUserClassPrototype.h"

CIPrstUserClassPrototypeBase::~CIPrstUserClassPrototypeBase() = default;
