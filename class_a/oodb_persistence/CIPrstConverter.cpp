#include "oodb_persistence/CIPrstConverter.h"

CIPrstConverter::~CIPrstConverter() = default;
