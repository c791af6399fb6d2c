/*
 * Gives the class its one out-of-line member, the virtual destructor.
 */
#include "security/CExtDomainID.h"

CExtDomainID::~CExtDomainID() = default;
