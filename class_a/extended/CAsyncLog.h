#pragma once

#include "ace_ext/CGeneralReactor.h"
#include "extended/CCommandQueueTask.h"
#include "extended/CExtAsyncResult.h"
#include "extended/CLog.h"
#include "extended/CLogCommands.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CMasterController;

// The system's logger: a command-queue task "async-log" with one thread. A log call on any thread only
// queues the message; the logger thread filters it, formats it and writes it to every enabled target.
// Configuration and target registration travel the same way and wait for the logger thread. Only the
// logger thread touches targets.
//
// The logger's own queue holds the commands in the order they were given; the task's pipe only carries
// the wake-up of the thread. A line that finds the queue at kMaxQueuedBytes waits for room, but on a
// thread that never waits (outside synchronous mode): there it is dropped and counted, and the logger
// tells how many once it has caught up, so that the engine's thread goes on at its own pace whatever it
// logs (a flood of hostile datagrams at debug), and the queue's memory stays bounded whatever the lines
// hold.
//
// The controller creates it, calls run() before anything logs, configure() once the configuration is
// read, and stop() at shutdown, which returns once every message logged before it has been written.
class CAsyncLog : public CLog, public CCommandQueueTask<hlx::CDefaultReactor> {
public:
    // The memory that the lines waiting for the logger thread may take at most, as queuedCost counts it:
    // some 330 short lines, or fewer that carry long texts (a hostile file name can be 60 KiB).
    static constexpr size_t kMaxQueuedBytes = 1024 * 1024;
    // What a queued line of the message takes: the command, which holds the message whole, and its
    // long texts.
    static size_t queuedCost(const hlx::CMessage& message);
    // How deep the logger thread writes its own messages itself while its queue is full, before it drops
    // them.
    static constexpr uint32_t kMaxDirectDepth = 4;
    // Bounds the writing of what is left in the queue when the thread ends.
    static constexpr uint32_t kMaxDrainPasses = 100000;

    CAsyncLog(CMasterController* controller, const std::string& appName);
    // Stops the logger thread first, so that nothing queued is lost.
    ~CAsyncLog() override;

    void configure() override;
    void configure(const hlx::CStringMap& settings, std::string& failedKey) override;
    hlx::CStringMap* targetKinds() override;
    void logException(const CExceptionFacade::stack_t& stack) override;
    void log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t errorCode) override;
    bool verboseEnabled() override { return m_verbose.load(); }
    bool debugEnabled() override { return m_debug.load(); }
    void neverWaitOnThisThread() override;
    void giveCreatedFiles(int64_t uid, int64_t gid) override;
    // The application name, not the task's.
    std::string name() override { return m_appName; }
    void registerTarget(hlx::CLogTarget* target) override;
    void deregisterTarget(hlx::CLogTarget* target) override;

    // For a start that may yet be refused: from here on each error line that no standard-output target
    // shows is kept as well (also one that the levels leave out), and nothing else changes.
    void holdErrors();
    // Ends the holding once every message logged before has been written, and gives the lines kept,
    // each the common line with its line end; empty when the logger is not running.
    std::vector<std::string> releaseHeldErrors();

    // Closes the logger, waits until every message queued before has been written, then ends the thread.
    int32_t stop() override;
    int32_t threadInit() override;
    int32_t threadMain() override;

    bool synchronous() const { return m_synchronous.load(); }
    // Lines that were not written: beyond the queue's limit on a thread that never waits, the logger
    // thread's own that a direct write could not take either, and those left when the thread ended.
    uint64_t dropped() const { return m_dropped.load(); }

private:
    using CResult = CExtAsyncResult<bool>;
    // The wake-up that the first command of an empty queue sends through the task's pipe.
    class CCmdRunQueued;

    bool _onLoggerThread() const;
    // Hands a log command of the cost given to the logger thread, waiting for it in synchronous mode.
    void _deliver(CAsyncCommandPtr command, CResult result, size_t cost);
    // Queues the command behind those before it and wakes the logger thread for the first of an empty
    // queue. A line (a cost above 0) waits while it would take the queue beyond kMaxQueuedBytes, or is
    // dropped on a thread that never waits; an empty queue takes any line. False when it was dropped, and
    // when the thread cannot be woken, which discards the queue.
    bool _enqueue(CAsyncCommandPtr command, size_t cost);
    // On the logger thread: runs the commands queued so far, then notes the lines dropped meanwhile.
    void _runQueued();
    // Completes the queued commands without running them.
    void _discardQueued();
    // Sends the task a command, trying again while its pipe is full; false when the logger thread has
    // ended.
    bool _sendRetrying(CAsyncCommandPtr command);
    // The logger thread runs a command of its own at once.
    void _writeDirect(CAsyncCommandPtr command);
    // Runs a command on the logger thread and waits for it; false when there is no logger thread.
    template <class T>
    bool _runAndWait(CAsyncCommandPtr command, CExtAsyncResult<T>& result);
    // The caller's exception stack takes the failed command's chain.
    void _takeChain(const CExceptionFacade& chain);
    // Both configures: the settings given, or the configuration's when there are none.
    void _configure(std::shared_ptr<const hlx::CStringMap> settings, std::string* failedKey);

    CLogContextTable m_contexts;
    std::atomic<bool> m_verbose{false};
    std::atomic<bool> m_debug{false};
    std::atomic<bool> m_closed{true};
    std::atomic<bool> m_synchronous{false};
    std::atomic<uint32_t> m_loggerThread{0};
    std::string m_appName;
    std::atomic<bool> m_threadRunning{false};
    // Log calls of other threads between their closed test and their queueing, which stop waits out.
    std::atomic<int32_t> m_inFlight{0};
    std::mutex m_queueLock;
    std::deque<CAsyncCommandPtr> m_queue;
    size_t m_queuedLines = 0;
    size_t m_queuedBytes = 0;
    // A wake-up is on its way that the logger thread has not answered yet by taking the queue.
    bool m_woken = false;
    // Touched by the logger thread only.
    uint32_t m_directDepth = 0;
    uint64_t m_droppedNoted = 0;
    std::atomic<uint64_t> m_dropped{0};
};
