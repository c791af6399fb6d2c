#pragma once

#include <string>

// Opening a file for reading only when it is a regular file, in place of the Win32 calls that open
// an existing file for reading: on Linux the same open may name a FIFO or a device node, where an
// open blocks or has side effects.
namespace hlx::platform {

// A descriptor of the regular file at path, opened read-only and close-on-exec, or -1 with the
// error in errno. Anything else fails without being opened: a directory with EISDIR, a FIFO,
// socket or device node with ENXIO. The open never blocks.
int openRegularFile(const std::string& path);

// Whether openRegularFile succeeds; the descriptor is closed at once.
bool canOpenRegularFile(const std::string& path);

} // namespace hlx::platform
