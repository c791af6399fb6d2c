#pragma once

#include <cstdint>

// The last system error of the calling thread and its text, in place of the Win32 last-error calls.
namespace hlx::platform {

// The calling thread's last error code (errno).
int32_t lastError();

void setLastError(int32_t code);

// The system's description of an error code, or nullptr when the system has none.
const char* errorDescription(int32_t code);

// Whether a failed receive or send only means "no data now" rather than a failure. Besides the
// Linux codes, the two Winsock codes (would block, connection timed out) that stored values and
// peers may still carry count as time-outs.
bool isTimeoutError(int64_t code);

} // namespace hlx::platform
