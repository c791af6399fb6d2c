#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace hlx::platform {

namespace {
constexpr int64_t kWsaWouldBlock = 10035;
constexpr int64_t kWsaTimedOut = 10060;
} // namespace

int32_t lastError() {
    return errno;
}

void setLastError(int32_t code) {
    errno = code;
}

const char* errorDescription(int32_t code) {
    return strerrordesc_np(code);
}

bool isTimeoutError(int64_t code) {
    switch (code) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case ETIMEDOUT:
    case ETIME:
    case kWsaWouldBlock:
    case kWsaTimedOut:
        return true;
    default:
        return false;
    }
}

} // namespace hlx::platform
