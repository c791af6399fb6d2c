#include "extended/CNullTarget.h"

namespace hlx {

CNullTarget::~CNullTarget() = default;

} // namespace hlx
