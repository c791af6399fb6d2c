/*
 * Supplies the destructor body that derived objects need although the class is abstract.
 */
#include "security/CISecuredObject.h"

CISecuredObject::~CISecuredObject() = default;
