#include "platform/thread_id.h"

#include <atomic>
#include <unistd.h>

namespace hlx::platform {

namespace {
std::atomic<uint64_t> g_nextSerial{1};
} // namespace

uint64_t threadSerial() {
    thread_local const uint64_t serial = g_nextSerial.fetch_add(1, std::memory_order_relaxed);
    return serial;
}

uint32_t threadId() {
    return static_cast<uint32_t>(::gettid());
}

} // namespace hlx::platform
