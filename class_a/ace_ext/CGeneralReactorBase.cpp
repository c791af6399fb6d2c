/*
 * Gives the abstract reactor base its out-of-line virtual destructor, with no cleanup of its own.
 */
#include "ace_ext/CGeneralReactorBase.h"

namespace hlx {

CGeneralReactorBase::~CGeneralReactorBase() = default;

} // namespace hlx
