#include "extended/CReactorTask.h"
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Its thread waits at a gate before it enters the loop, so that a test can fill the pipe first.
class CGatedTask : public CReactorTask<hlx::test::CTestReactor> {
public:
    CGatedTask() : CReactorTask<hlx::test::CTestReactor>("reactor-task", 1) {}
    ~CGatedTask() override {
        gate.signal();
        stop();
    }
    int32_t threadMain() override {
        gate.wait();
        mainResult = CReactorTask<hlx::test::CTestReactor>::threadMain();
        return mainResult;
    }
    hlx::CMREvent gate;
    std::atomic<int32_t> mainResult{-99};
};

} // namespace

TEST(CReactorTask, StopEndsTheLoop) {
    CGatedTask task;
    ASSERT_NE(task.reactor(), nullptr);
    EXPECT_EQ(task.run(), 0);
    task.gate.signal();
    EXPECT_EQ(task.thr_count(), 1u);
    EXPECT_EQ(task.stop(), 0);
    EXPECT_EQ(task.thr_count(), 0u);
    EXPECT_EQ(task.mainResult.load(), 0);
}

TEST(CReactorTask, StopWhileThePipeIsFullStillEndsTheTask) {
    CGatedTask task;
    EXPECT_EQ(task.run(), 0);
    int sent = 0;
    bool full = false;
    while (!full && sent < 100000) {
        try {
            task.reactor()->notify(nullptr, ACE_Event_Handler::EXCEPT_MASK, nullptr);
            ++sent;
        } catch (const hlx::CExNotifyFull&) {
            full = true;
        }
    }
    ASSERT_TRUE(full);

    // The stop's own wake-ups find the pipe full; the loop still sees the flag once it runs.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        task.gate.signal();
    });
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(task.stop(), 0);
    const auto took = std::chrono::steady_clock::now() - begin;
    opener.join();
    EXPECT_EQ(task.thr_count(), 0u);
    EXPECT_EQ(task.mainResult.load(), 0);
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(CReactorTask, DestroyingARunningTaskStopsItFirst) {
    auto task = std::make_unique<CReactorTask<hlx::test::CTestReactor>>("reactor-task", 1);
    EXPECT_EQ(task->run(), 0);
    task.reset();
}
