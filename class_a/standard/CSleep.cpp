#include "standard/CSleep.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace hlx {

namespace {
// 64-bit throughout, so no argument can wrap into a long or negative pause.
void pauseMilliseconds(int64_t ms) {
    if (ms <= 0) {
        sched_yield();
        return;
    }
    timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
    }
}
} // namespace

void CSleep::sleep(int32_t seconds, int32_t nanoseconds) {
    pauseMilliseconds(static_cast<int64_t>(seconds) * 1000 + nanoseconds / 1000000);
}

void CSleep::msleep(int32_t milliseconds) {
    const int32_t seconds = milliseconds / 1000;
    pauseMilliseconds(static_cast<int64_t>(seconds) * 1000 + (milliseconds - seconds * 1000));
}

void CSleep::usleep(int32_t microseconds) {
    const int32_t seconds = microseconds / 1000000;
    pauseMilliseconds(static_cast<int64_t>(seconds) * 1000 + (microseconds - seconds * 1000000) / 1000);
}

void CSleep::nsleep(int32_t nanoseconds) {
    pauseMilliseconds(nanoseconds / 1000000);
}

} // namespace hlx
