#include "oodb_persistence/CIPrstObjectPrototype.h"

CIPrstObjectPrototype::~CIPrstObjectPrototype() = default;
