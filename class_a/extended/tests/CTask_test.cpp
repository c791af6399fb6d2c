/*
 * Starts a small threaded task and checks how its start, its thread table and its end behave. The
 * run call starts the threads and returns once the first of them has initialised or failed to; the
 * hooks record what they saw, and threads that reach the main hook block there until the task is
 * stopped. Hooks run on the task's threads while the test reads from its own, so the lists are
 * guarded by a mutex and the counters are atomic.
 */
#include "extended/CTask.h"
#include "platform/thread_id.h"
#include "test_support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using hlx::test::caught;

namespace {

// Runs threadMain until released; records what each hook saw.
class CTestTask : public CTask<> {
public:
    // The table size goes to the base class, the thread count to the activation, so a test can
    // start more threads than the table holds.
    CTestTask(int32_t initResult, uint32_t tableSize = 1, int32_t threads = 1)
        : CTask<>("test-task", tableSize), m_initResult(initResult), m_threads(threads) {}
    // The threads use this class's event, mutex and lists, so they have to be gone before those
    // members are destroyed. Stopping in a base destructor would be too late.
    ~CTestTask() override { stop(); }

    int32_t stop() override {
        // One signal lets all threads blocked in threadMain go. It must come before the wait,
        // which would otherwise not end.
        m_release.signal();
        this->wait();
        return exitCode();
    }
    // A result of -1 without activating anything plays the case in which the system gives no
    // thread.
    int32_t startThreads() override {
        if (failStart)
            return -1;
        return this->activate(THR_NEW_LWP | THR_JOINABLE, m_threads);
    }
    int32_t threadInit() override {
        std::lock_guard<std::mutex> guard(m_lock);
        // Recorded before the throw, so a thread whose initialisation fails is still counted.
        initThreads.push_back(hlx::platform::threadId());
        if (throwInInit)
            HLX_THROW("CTestTask::threadInit", HLX_MSG("Cannot initialise."), HLX_MSG("Test."));
        // The chosen result applies to the first thread; later ones initialise with 0.
        return initThreads.size() == 1 ? m_initResult : 0;
    }
    int32_t threadMain() override {
        ++mainCalls;
        m_release.wait();
        // This value must not surface: after a normal run the exit code is still expected to be 0.
        return 7;
    }
    void threadExit() override { ++exitCalls; }

    // Returns a copy made under the lock, since other threads may be adding to the list.
    std::vector<uint32_t> initThreadsCopy() {
        std::lock_guard<std::mutex> guard(m_lock);
        return initThreads;
    }
    std::vector<std::string> reportedCopy() {
        std::lock_guard<std::mutex> guard(m_lock);
        return reported;
    }

    std::atomic<int> mainCalls{0};
    std::atomic<int> exitCalls{0};
    std::atomic<bool> failStart{false};
    std::atomic<bool> throwInInit{false};

protected:
    // Keeps the text of exceptions that end on a task thread, where the test could not catch them.
    void _reportException(hlx::CException& e) override {
        std::lock_guard<std::mutex> guard(m_lock);
        reported.push_back(e.text());
    }

private:
    int32_t m_initResult;
    int32_t m_threads;
    hlx::CMREvent m_release;
    std::mutex m_lock;
    std::vector<uint32_t> initThreads;
    std::vector<std::string> reported;
};

} // namespace

TEST(CTask, RunReturnsAfterTheFirstThreadInitialised) {
    CTestTask task(0);
    EXPECT_EQ(task.name(), "test-task");
    EXPECT_EQ(task.run(), 0);
    auto inits = task.initThreadsCopy();
    ASSERT_EQ(inits.size(), 1u);
    // Initialisation ran on the new thread, not on the one that called run.
    EXPECT_NE(inits[0], hlx::platform::threadId());
    EXPECT_EQ(task.threadIndex(inits[0]), 0u);
    EXPECT_EQ(task.thr_count(), 1u);

    // The first thread is still blocked in threadMain, so a second run is refused by an exception
    // and the task goes on undisturbed.
    hlx::CException e = caught([&] { task.run(); });
    EXPECT_EQ(e.text(), "Failed to start task. (Task is already running.)");
    EXPECT_EQ(e.where(), "CTask::run");
    EXPECT_EQ(e.module(), "extended");
    EXPECT_EQ(e.severity(), hlx::CException::error);

    EXPECT_EQ(task.stop(), 0);
    EXPECT_EQ(task.mainCalls.load(), 1);
    EXPECT_EQ(task.exitCalls.load(), 1);
    EXPECT_EQ(task.thr_count(), 0u);
}

TEST(CTask, FailedInitialisationIsReturnedAfterTheThreadEnded) {
    CTestTask task(5);
    EXPECT_EQ(task.run(), 5);
    // run waited for the thread: it has left, through threadExit, without threadMain.
    EXPECT_EQ(task.thr_count(), 0u);
    EXPECT_EQ(task.exitCalls.load(), 1);
    EXPECT_EQ(task.mainCalls.load(), 0);
    EXPECT_EQ(task.exitCode(), 5);

    // A further run starts a thread that leaves at once.
    EXPECT_EQ(task.run(), 5);
    // Both counts are unchanged: the second thread got neither to threadInit nor to threadExit,
    // and run gave back the earlier result 5.
    EXPECT_EQ(task.initThreadsCopy().size(), 1u);
    EXPECT_EQ(task.exitCalls.load(), 1);
}

// An exception counts as a failed start with -1. The thread was already registered, so threadExit
// is still called, and the exception reaches the report hook instead of the caller of run.
TEST(CTask, AnExceptionInTheFirstThreadsInitialisationFailsTheStart) {
    CTestTask task(0);
    task.throwInInit = true;
    EXPECT_EQ(task.run(), -1);
    EXPECT_EQ(task.thr_count(), 0u);
    EXPECT_EQ(task.exitCalls.load(), 1);
    EXPECT_EQ(task.mainCalls.load(), 0);
    EXPECT_EQ(task.reportedCopy(), std::vector<std::string>{"Cannot initialise. (Test.)"});
}

TEST(CTask, ThreadIndexOfAnUnknownThreadThrows) {
    CTestTask task(0);
    const uint32_t self = hlx::platform::threadId();
    // The task was never run, so the calling thread cannot be in its table. The isFirstThread
    // query throws for such a thread too, rather than answering false.
    hlx::CException e = caught([&] { task.threadIndex(self); });
    EXPECT_EQ(e.text(),
              "Failed to find index for thread " + std::to_string(self) + " in task 'test-task'. (No such index.)");
    EXPECT_EQ(e.where(), "CTask::threadIndex");
    EXPECT_EQ(e.module(), "extended");
    EXPECT_EQ(e.object(), static_cast<const void*>(&task));
    EXPECT_THROW(task.isFirstThread(), hlx::CException);
}

TEST(CTask, ThreadsRegisterInTurnAndAFullTableRefusesTheRest) {
    // In the second row three threads compete for two places: two initialise and one is reported,
    // which together make the three that the loop below waits for.
    struct {
        uint32_t tableSize;
        int32_t threads;
        size_t running;
    } cases[] = {{3, 3, 3}, {2, 3, 2}};
    for (auto& c : cases) {
        CTestTask task(0, c.tableSize, c.threads);
        EXPECT_EQ(task.run(), 0);
        // Each thread initialises under the start-up lock before it enters threadMain.
        while (task.initThreadsCopy().size() + task.reportedCopy().size() < size_t(c.threads))
            ACE_OS::sleep(ACE_Time_Value(0, 1000));
        auto inits = task.initThreadsCopy();
        ASSERT_EQ(inits.size(), c.running);
        // A set drops duplicates, so its size proves that no two threads share an index.
        std::set<uint32_t> indices;
        for (size_t i = 0; i < inits.size(); ++i)
            indices.insert(task.threadIndex(inits[i]));
        EXPECT_EQ(indices.size(), c.running);
        EXPECT_EQ(task.threadIndex(inits[0]), 0u);
        task.stop();
        // Read after the stop has waited for the threads; before that, one might have initialised
        // without having entered threadMain yet.
        EXPECT_EQ(task.mainCalls.load(), int(c.running));
        auto reported = task.reportedCopy();
        if (c.running < size_t(c.threads)) {
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_NE(reported[0].find("in task 'test-task'. (The thread table is full.)"), std::string::npos)
                << reported[0];
        } else {
            EXPECT_TRUE(reported.empty());
        }
    }
}

// Even the first thread finds no place. Unlike a thread whose threadInit threw, it was never
// registered, so threadExit is not called for it.
TEST(CTask, AThreadTableWithoutRoomFailsTheStart) {
    CTestTask task(0, 0);
    EXPECT_EQ(task.run(), -1);
    EXPECT_EQ(task.mainCalls.load(), 0);
    EXPECT_EQ(task.exitCalls.load(), 0);
    auto reported = task.reportedCopy();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("(The thread table is full.)"), std::string::npos) << reported[0];
}

TEST(CTask, RunFailsAtOnceWhenNoThreadStarts) {
    CTestTask task(0);
    task.failStart = true;
    // With no thread to report its initialisation, run has to throw instead of waiting for one.
    hlx::CException e = caught([&] { task.run(); });
    EXPECT_EQ(e.message().formatted(), "Failed to start the threads of task 'test-task'.");
    EXPECT_EQ(e.reason().formatted(), "No thread could be created.");
    EXPECT_EQ(e.where(), "CTask::run");
    EXPECT_EQ(task.mainCalls.load(), 0);
}
