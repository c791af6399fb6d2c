#include "oodb_persistence/CIPrstAttr.h"

CIPrstAttr::~CIPrstAttr() = default;
