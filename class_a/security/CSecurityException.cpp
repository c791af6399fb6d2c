/*
 * Lets code that holds just the base class copy the exception without losing its type.
 */
#include "security/CSecurityException.h"

CSecurityException::~CSecurityException() = default;

hlx::CException* CSecurityException::clone() const {
    return new CSecurityException(*this);
}
