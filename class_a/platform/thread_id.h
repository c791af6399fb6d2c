#pragma once

#include <cstdint>

// Identifiers of the calling thread, in place of the Win32 thread id.
namespace hlx::platform {

// A number given to the calling thread at its first call, unique for the life of the process and never
// reused, so tables of per-thread objects cannot hand a dead thread's entry to a new thread that the
// system gives the same id.
uint64_t threadSerial();

// The kernel's id of the calling thread (gettid), for showing in logs and messages.
uint32_t threadId();

} // namespace hlx::platform
