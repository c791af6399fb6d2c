#include "extended/CCommandQueueTask.h"
#include "extended/CExtAsyncResult.h"
#include "platform/thread_id.h"
#include "test_support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using hlx::test::caught;

namespace {

using CTestQueue = CCommandQueueTask<hlx::test::CTestReactor>;
using CResult = CExtAsyncResult<bool>;

struct CExecution {
    uint32_t threadId;
    uint32_t index;
    int sender;
    int sequence;
};

// What the commands of one test did, in the order they ran.
struct CJournal {
    std::mutex lock;
    std::vector<CExecution> runs;
    std::atomic<int> destroyed{0};

    std::vector<CExecution> copy() {
        std::lock_guard<std::mutex> guard(lock);
        return runs;
    }
};

// Records its run, optionally waits at a gate first or fails; completes its result.
class CTestCommand : public CAsyncCommand {
public:
    enum mode_t { kRecord, kThrow, kCatchAndReport };

    CTestCommand(const std::string& name, CJournal& journal, CResult result, int sender = 0, int sequence = 0,
                 mode_t mode = kRecord)
        : CAsyncCommand(name), m_journal(journal), m_result(result), m_sender(sender), m_sequence(sequence),
          m_mode(mode) {}
    ~CTestCommand() override { ++m_journal.destroyed; }

    void execute(uint32_t threadIndex) override {
        {
            std::lock_guard<std::mutex> guard(m_journal.lock);
            m_journal.runs.push_back({hlx::platform::threadId(), threadIndex, m_sender, m_sequence});
        }
        if (started != nullptr)
            started->signal();
        if (gate != nullptr)
            gate->wait();
        if (m_mode == kThrow)
            HLX_THROW("CTestCommand::execute", HLX_MSG("Command %1 failed.").push(m_sequence), HLX_MSG("Test."));
        if (m_mode == kCatchAndReport) {
            // The pattern of commands whose sender waits: the chain travels back in the result.
            CMasterController* host = m_result.exception()->controller();
            CExceptionFacade* facade = host->exceptionFacade();
            try {
                HLX_THROW("CTestCommand::execute", HLX_MSG("Cannot read '%1'.").push("x"), HLX_MSG("No such file."));
            } catch (hlx::CException& e) {
                e.addToStack(facade);
            }
            hlx::test::makeException("Cannot apply the command.").addToStack(facade);
            m_result.setException(*facade);
            m_result.setSucceeded(false);
            facade->clear();
            return;
        }
        m_result.setSucceeded(true);
    }
    void complete() override { m_result.signal(); }

    hlx::CMREvent* gate = nullptr;
    hlx::CMREvent* started = nullptr;

private:
    CJournal& m_journal;
    CResult m_result;
    int m_sender;
    int m_sequence;
    mode_t m_mode;
};

CAsyncCommandPtr makeCommand(CTestCommand* command) {
    return CAsyncCommandPtr(command);
}

} // namespace

TEST(CCommandQueueTask, CommandsFromTwoThreadsRunOnTheTaskThreadInOrder) {
    hlx::test::CTestController host;
    CJournal journal;
    CTestQueue task(&host, "cmd-task", 1);
    EXPECT_EQ(task.taskName(), "cmd-task");
    EXPECT_EQ(task.host(), &host);
    ASSERT_EQ(task.run(), 0);

    constexpr int kPerSender = 50;
    std::vector<CResult> results[2];
    uint32_t senderIds[2] = {};
    std::vector<std::thread> senders;
    for (int s = 0; s < 2; ++s) {
        senders.emplace_back([&, s] {
            senderIds[s] = hlx::platform::threadId();
            for (int i = 0; i < kPerSender; ++i) {
                CResult result(new bool(false), &host);
                results[s].push_back(result);
                task.sendCommand(makeCommand(new CTestCommand("cmd-record", journal, result, s, i)));
            }
        });
    }
    for (auto& sender : senders)
        sender.join();
    for (auto& list : results)
        for (auto& result : list) {
            EXPECT_EQ(result.wait(), 0);
            EXPECT_TRUE(result.succeeded());
        }

    auto runs = journal.copy();
    ASSERT_EQ(runs.size(), size_t(2 * kPerSender));
    const uint32_t taskThread = runs[0].threadId;
    EXPECT_NE(taskThread, senderIds[0]);
    EXPECT_NE(taskThread, senderIds[1]);
    EXPECT_NE(taskThread, hlx::platform::threadId());
    int next[2] = {0, 0};
    for (const CExecution& run : runs) {
        EXPECT_EQ(run.threadId, taskThread);
        EXPECT_EQ(run.index, 0u);
        EXPECT_EQ(run.sequence, next[run.sender]++);
    }
    EXPECT_EQ(host.taskRegistry()->taskName(taskThread), "cmd-task");

    EXPECT_EQ(task.stop(), 0);
    EXPECT_EQ(host.taskRegistry()->taskName(taskThread), "unregistered-task");
    for (auto& list : results)
        list.clear();
    EXPECT_EQ(journal.destroyed.load(), 2 * kPerSender);
    EXPECT_TRUE(host.log.chains().empty());
}

TEST(CCommandQueueTask, AFullQueueRefusesTheCommandAndKeepsItWithTheSender) {
    hlx::test::CTestController host;
    CJournal journal;
    CTestQueue task(&host, "cmd-task", 1);
    ASSERT_EQ(task.run(), 0);

    hlx::CMREvent gate;
    hlx::CMREvent started;
    auto* blocker = new CTestCommand("cmd-block", journal, CResult(new bool(false), &host));
    blocker->gate = &gate;
    blocker->started = &started;
    task.sendCommand(makeCommand(blocker));
    started.wait();

    std::vector<CResult> queued;
    CAsyncCommandPtr refused;
    for (int i = 0; i < 100000 && refused.isNull(); ++i) {
        CResult result(new bool(false), &host);
        CAsyncCommandPtr command = makeCommand(new CTestCommand("cmd-fill", journal, result, 0, i));
        try {
            task.sendCommand(command);
            queued.push_back(result);
        } catch (CExQueueFull& e) {
            EXPECT_EQ(e.text(), "Failed to send command 'cmd-fill' to task 'cmd-task'. (Command queue overflow.)");
            EXPECT_EQ(e.where(), "CCommandQueueTask::sendCommand");
            EXPECT_EQ(e.module(), "extended");
            EXPECT_EQ(e.severity(), hlx::CException::error);
            EXPECT_EQ(e.errorCode(), 0u);
            EXPECT_EQ(e.object(), static_cast<const void*>(&task));
            refused = command;
        }
    }
    ASSERT_FALSE(refused.isNull());
    ASSERT_FALSE(queued.empty());
    // The queue's holder went again: the sender holds the only reference.
    EXPECT_EQ(refused.count(), 1u);

    gate.signal();
    for (auto& result : queued)
        result.wait();
    CResult again(new bool(false), &host);
    task.sendCommand(makeCommand(new CTestCommand("cmd-again", journal, again)));
    again.wait();
    EXPECT_TRUE(again.succeeded());
    // The refused command never ran.
    EXPECT_EQ(journal.copy().size(), queued.size() + 2);
    task.stop();
}

TEST(CCommandQueueTask, AFailingCommandIsCompletedAndItsExceptionLogged) {
    hlx::test::CTestController host;
    CJournal journal;
    CTestQueue task(&host, "cmd-task", 1);
    ASSERT_EQ(task.run(), 0);

    CResult thrown(new bool(false), &host);
    task.sendCommand(makeCommand(new CTestCommand("cmd-throw", journal, thrown, 0, 7, CTestCommand::kThrow)));
    EXPECT_EQ(thrown.wait(), 0);
    EXPECT_FALSE(thrown.succeeded());
    auto chains = host.log.chains();
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0], std::vector<std::string>{"Command 7 failed. (Test.)"});

    // The chain of a command that reports into its result reaches the waiter.
    CResult reported(new bool(true), &host);
    task.sendCommand(
        makeCommand(new CTestCommand("cmd-report", journal, reported, 0, 8, CTestCommand::kCatchAndReport)));
    reported.wait();
    EXPECT_FALSE(reported.succeeded());
    CExceptionFacade* mine = host.exceptionFacade();
    *mine = *reported.exception().get();
    ASSERT_EQ(mine->size(), 2u);
    EXPECT_EQ(mine->inner().text(), "Cannot read 'x'. (No such file.)");
    EXPECT_EQ(mine->outer().text(), "Cannot apply the command.");
    mine->clear();
    EXPECT_EQ(host.log.chains().size(), 1u);

    // The loop goes on.
    CResult after(new bool(false), &host);
    task.sendCommand(makeCommand(new CTestCommand("cmd-after", journal, after)));
    after.wait();
    EXPECT_TRUE(after.succeeded());
    task.stop();
}

TEST(CCommandQueueTask, AnEmptyCommandIsDroppedAndLogged) {
    hlx::test::CTestController host;
    CJournal journal;
    CTestQueue task(&host, "cmd-task", 1);
    ASSERT_EQ(task.run(), 0);
    task.sendCommand(CAsyncCommandPtr());
    CResult result(new bool(false), &host);
    task.sendCommand(makeCommand(new CTestCommand("cmd-next", journal, result)));
    result.wait();
    EXPECT_TRUE(result.succeeded());
    auto chains = host.log.chains();
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0], std::vector<std::string>{"Cannot dereference pointer. (Pointee is null.)"});
    task.stop();
}

TEST(CCommandQueueTask, DestroyingTheTaskCompletesPendingCommandsUnexecuted) {
    hlx::test::CTestController host;
    CJournal journal;
    auto task = std::make_unique<CTestQueue>(&host, "cmd-task", 1);
    ASSERT_EQ(task->run(), 0);
    task->stop();

    std::vector<CResult> results;
    for (int i = 0; i < 3; ++i) {
        results.emplace_back(new bool(false), &host);
        task->sendCommand(makeCommand(new CTestCommand("cmd-late", journal, results.back(), 0, i)));
    }
    task.reset();

    for (auto& result : results) {
        EXPECT_EQ(result.wait(), 0);
        EXPECT_FALSE(result.succeeded());
    }
    EXPECT_TRUE(journal.copy().empty());
    EXPECT_EQ(journal.destroyed.load(), 3);
}

TEST(CCommandQueueTask, SendingBeforeRunThrows) {
    hlx::test::CTestController host;
    CJournal journal;
    CTestQueue task(&host, "cmd-task", 1);
    CAsyncCommandPtr command = makeCommand(new CTestCommand("cmd-early", journal, CResult(new bool(false), &host)));
    hlx::CException e = caught([&] { task.sendCommand(command); });
    EXPECT_EQ(e.text(), "Cannot send command 'cmd-early' to task 'cmd-task'. (The task has not been started.)");
    EXPECT_EQ(e.where(), "CCommandQueueTask::sendCommand");
    EXPECT_EQ(command.count(), 1u);
}

TEST(CCommandQueueTask, WithoutAHostFailuresGoToStandardError) {
    CJournal journal;
    hlx::test::CTestController resultHost;
    CTestQueue task(nullptr, "cmd-task", 1);
    ASSERT_EQ(task.run(), 0);
    CResult result(new bool(false), &resultHost);
    testing::internal::CaptureStderr();
    task.sendCommand(makeCommand(new CTestCommand("cmd-throw", journal, result, 0, 3, CTestCommand::kThrow)));
    result.wait();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Task 'cmd-task': Command 3 failed. (Test.)\n");
    task.stop();
}

TEST(CCommandQueueTask, AFailedRegistrationFailsTheStart) {
    // Registers its thread a second time under another name.
    class CDoubleRegistering : public CTestQueue {
    public:
        explicit CDoubleRegistering(CMasterController* host) : CTestQueue(host, "cmd-task", 1) {}
        uint32_t registerThread() override {
            const uint32_t id = CTestQueue::registerThread();
            threadId = id;
            host()->taskRegistry()->registerTask("again");
            return id;
        }
        std::atomic<uint32_t> threadId{0};
    };

    hlx::test::CTestController host;
    CDoubleRegistering task(&host);
    EXPECT_EQ(task.run(), -1);
    EXPECT_EQ(task.thr_count(), 0u);
    const uint32_t id = task.threadId.load();
    EXPECT_EQ(host.taskRegistry()->taskName(id), "cmd-task");
    auto chains = host.log.chains();
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0], std::vector<std::string>{"Failed to register thread " + std::to_string(id) +
                                                  " with name again in the task registry. (Task already registered.)"});
}

TEST(CCommandQueueTask, ATaskThreadGivesItsExceptionStackBackWhenItEnds) {
    hlx::test::CTestController host;
    host.exceptionFacade();
    const size_t before = host.exceptionFacadeCount();
    CJournal journal;
    CTestQueue task(&host, "cmd-task", 1);
    ASSERT_EQ(task.run(), 0);
    CResult thrown(new bool(false), &host);
    task.sendCommand(makeCommand(new CTestCommand("cmd-throw", journal, thrown, 0, 1, CTestCommand::kThrow)));
    thrown.wait();
    EXPECT_EQ(host.exceptionFacadeCount(), before + 1);
    task.stop();
    EXPECT_EQ(host.exceptionFacadeCount(), before);
    host.releaseExceptionFacade();
    EXPECT_EQ(host.exceptionFacadeCount(), before - 1);
    host.releaseExceptionFacade();
}
