#include "platform/random_bytes.h"

#include <cerrno>
#include <sys/random.h>

namespace hlx::platform {

int fillRandom(void* data, size_t size) {
    auto* bytes = static_cast<unsigned char*>(data);
    size_t filled = 0;
    while (filled < size) {
        const ssize_t n = getrandom(bytes + filled, size - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        filled += static_cast<size_t>(n);
    }
    return 0;
}

} // namespace hlx::platform
