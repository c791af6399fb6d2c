/*
 * Defines the destructor out of line; the objects behind the context's pointers are left alone.
 */
#include "oodb_persistence/CPrstContext.h"

CPrstContext::~CPrstContext() = default;
