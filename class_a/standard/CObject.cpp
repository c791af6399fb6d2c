#include "standard/CObject.h"

#include "standard/hlx_typename.h"

namespace hlx {

std::string CObject::className() const { return typeNameOf(static_cast<const CObject*>(this)); }

} // namespace hlx
