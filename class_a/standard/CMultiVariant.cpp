#include "standard/CMultiVariant.h"

namespace hlx {

CMultiVariant::~CMultiVariant() = default;

} // namespace hlx
