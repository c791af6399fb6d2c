#include "oodb_persistence/CPrstException.h"

CPrstBaseException::~CPrstBaseException() = default;
