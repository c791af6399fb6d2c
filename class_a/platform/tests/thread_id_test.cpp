#include "platform/recursive_mutex.h"
#include "platform/thread_id.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace hlx::platform;

TEST(ThreadId, SerialIsStablePerThreadAndNeverReused) {
    uint64_t mine = threadSerial();
    EXPECT_EQ(threadSerial(), mine);
    EXPECT_NE(mine, 0u);

    // Threads started one after the other often get the same kernel id; their serials differ.
    std::set<uint64_t> serials{mine};
    for (int i = 0; i < 20; ++i) {
        uint64_t serial = 0;
        std::thread([&] { serial = threadSerial(); }).join();
        EXPECT_TRUE(serials.insert(serial).second) << serial;
    }
}

TEST(ThreadId, ThreadIdIsTheKernelId) {
    EXPECT_EQ(threadId(), static_cast<uint32_t>(gettid()));
    uint32_t other = 0;
    std::thread([&] { other = threadId(); }).join();
    EXPECT_NE(other, threadId());
}

TEST(RecursiveMutex, OwnerLocksAgainOtherThreadWaits) {
    CRecursiveMutex mutex;
    ASSERT_EQ(mutex.lock(), 0);
    ASSERT_EQ(mutex.lock(), 0);
    EXPECT_EQ(mutex.unlock(), 0);
    bool locked = false;
    std::thread other([&] {
        mutex.lock();
        locked = true;
        mutex.unlock();
    });
    usleep(20000);
    EXPECT_FALSE(locked);
    EXPECT_EQ(mutex.unlock(), 0);
    other.join();
    EXPECT_TRUE(locked);
}
