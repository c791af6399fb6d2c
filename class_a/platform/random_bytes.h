#pragma once

#include <cstddef>

namespace hlx::platform {

// Fills the bytes from the kernel's generator (getrandom), never from a time-seeded one, for keys
// and login challenges. 0, or the error code.
int fillRandom(void* data, size_t size);

} // namespace hlx::platform
