#pragma once

#include <cstdint>

namespace hlx {

// Suspends the calling thread, to the millisecond (truncated). A pause below one millisecond only
// gives up the rest of the time slice; a negative pause counts as zero.
class CSleep {
public:
    CSleep() = default;
    virtual ~CSleep() = default;

    static void sleep(int32_t seconds, int32_t nanoseconds);
    static void sleep(int32_t seconds) { sleep(seconds, 0); }
    static void msleep(int32_t milliseconds);
    static void usleep(int32_t microseconds);
    static void nsleep(int32_t nanoseconds);

    // The console plug-in's names of the pauses above.
    static void sleepSeconds(int32_t seconds) { sleep(seconds); }
    static void sleepMilliseconds(int32_t milliseconds) { msleep(milliseconds); }
    static void sleepNanoseconds(int32_t nanoseconds) { nsleep(nanoseconds); }
};

} // namespace hlx
