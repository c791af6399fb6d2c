#pragma once

#include <cstddef>
#include <sys/types.h>

namespace hlx::security_detail {

// The write call that stores key files; tests replace it to reach the short-write path.
using write_fn = ssize_t (*)(int fd, const void* data, size_t count);
extern write_fn keyFileWrite;

} // namespace hlx::security_detail
