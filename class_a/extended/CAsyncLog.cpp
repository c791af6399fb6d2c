#include "extended/CAsyncLog.h"

#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CConfigReaders.h"
#include "extended/CMasterController.h"
#include "platform/thread_id.h"
#include "standard/CStringMap.h"

#include <ace/Reactor.h>
#include <ace/Time_Value.h>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Set by CAsyncLog::neverWaitOnThisThread.
thread_local bool t_neverWaits = false;

// Senders of a full queue give the logger thread a moment before they try again.
void pause(uint32_t attempt) {
    if (attempt < 16)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

} // namespace

class CAsyncLog::CCmdRunQueued : public CAsyncCommand {
public:
    explicit CCmdRunQueued(CAsyncLog* log) : CAsyncCommand("cmd-run-queued"), m_log(log) {}
    void execute(uint32_t) override { m_log->_runQueued(); }
    // Nobody waits for a wake-up; the commands it would have run are completed by the logger's destructor.
    void complete() override {}

private:
    CAsyncLog* m_log;
};

CAsyncLog::CAsyncLog(CMasterController* controller, const std::string& appName)
    : CCommandQueueTask<hlx::CDefaultReactor>(controller, "async-log", 1), m_appName(appName) {}

CAsyncLog::~CAsyncLog() {
    if (thr_count() > 0)
        stop();
    _discardQueued();
}

hlx::CStringMap* CAsyncLog::targetKinds() {
    auto* kinds = new hlx::CStringMap();
    kinds->set("null", "A log target that discards all messages it receives");
    kinds->set("stdout", "Displays log messages on the standard output device (stdout)");
    kinds->set("file", "Writes log messages to a file");
    kinds->set("eventlog", "Forwards log messages to the operating system's local event log");
    kinds->set("rsyslog", "Forwards messages across the network to a remote syslog server");
    return kinds;
}

void CAsyncLog::neverWaitOnThisThread() {
    t_neverWaits = true;
}

bool CAsyncLog::_onLoggerThread() const {
    return m_threadRunning.load() && m_loggerThread.load() == hlx::platform::threadId();
}

void CAsyncLog::log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t errorCode) {
    if (m_closed.load() && !_onLoggerThread())
        return;
    if ((severity & hlx::CException::debug) != 0 && !m_debug.load())
        return;
    if ((severity & hlx::CException::verbose) != 0 && !m_verbose.load())
        return;
    CResult result(new bool(false), host());
    const uint32_t threadId = hlx::platform::threadId();
    CAsyncCommandPtr command(new CCmdLogMsg(&m_contexts, static_cast<uint32_t>(severity), threadId,
                                            logTaskName(host(), threadId), errorCode, message, result));
    _deliver(command, result, queuedCost(message));
}

void CAsyncLog::logException(const CExceptionFacade::stack_t& stack) {
    if (m_closed.load() && !_onLoggerThread())
        return;
    std::vector<hlx::CException> copies;
    copies.reserve(stack.size());
    size_t cost = sizeof(CCmdLogException);
    for (const CExceptionFacade::pointer_t& exception : stack)
        if (exception.get() != nullptr) {
            copies.push_back(*exception.get());
            cost += sizeof(hlx::CException) + exception.get()->message().heapBytes();
        }
    CResult result(new bool(false), host());
    const uint32_t threadId = hlx::platform::threadId();
    CAsyncCommandPtr command(
        new CCmdLogException(&m_contexts, threadId, logTaskName(host(), threadId), std::move(copies), result));
    _deliver(command, result, cost);
}

size_t CAsyncLog::queuedCost(const hlx::CMessage& message) {
    return sizeof(CCmdLogMsg) + message.heapBytes();
}

void CAsyncLog::_deliver(CAsyncCommandPtr command, CResult result, size_t cost) {
    if (_onLoggerThread()) {
        // The only reader of the queue must never wait for its own messages; they are few (the
        // configuration's, the reports of failing targets), and none is dropped for the limit.
        if (m_closed.load() || !_enqueue(command, 0))
            _writeDirect(command);
        return;
    }
    ++m_inFlight;
    if (m_closed.load()) {
        --m_inFlight;
        return;
    }
    const bool queued = _enqueue(command, cost);
    --m_inFlight;
    if (queued && m_synchronous.load())
        result.wait();
}

bool CAsyncLog::_enqueue(CAsyncCommandPtr command, size_t cost) {
    bool wake = false;
    for (uint32_t attempt = 0;; ++attempt) {
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            if (cost == 0 || m_queuedLines == 0 || m_queuedBytes + cost <= kMaxQueuedBytes) {
                m_queue.push_back(command);
                if (cost != 0) {
                    ++m_queuedLines;
                    m_queuedBytes += cost;
                }
                wake = !m_woken;
                m_woken = true;
                break;
            }
        }
        if (t_neverWaits || !m_threadRunning.load()) {
            ++m_dropped;
            return false;
        }
        pause(attempt);
    }
    if (!wake)
        return true;
    // At most one wake-up is ever in the pipe, so the pipe has room for it.
    bool sent = false;
    try {
        sent = _sendRetrying(CAsyncCommandPtr(new CCmdRunQueued(this)));
    } catch (const hlx::CException&) {
        // A pipe that fails for another reason than a full queue cannot wake the thread.
    }
    if (sent)
        return true;
    // Nobody will run what is queued, this command included.
    _discardQueued();
    return false;
}

void CAsyncLog::_runQueued() {
    std::deque<CAsyncCommandPtr> taken;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        taken.swap(m_queue);
        m_queuedLines = 0;
        m_queuedBytes = 0;
        m_woken = false;
    }
    for (CAsyncCommandPtr& command : taken) {
        try {
            command->execute(0);
        } catch (hlx::CException& e) {
            _reportException(e);
        }
        command->complete();
    }
    const uint64_t dropped = m_dropped.load();
    if (dropped == m_droppedNoted)
        return;
    log(hlx::CException::warning,
        HLX_MSG("%1 log lines were dropped while the logger's queue was full.")
            .push(static_cast<unsigned long long>(dropped - m_droppedNoted)),
        0);
    m_droppedNoted = dropped;
}

void CAsyncLog::_discardQueued() {
    std::deque<CAsyncCommandPtr> taken;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        taken.swap(m_queue);
        m_dropped += m_queuedLines;
        m_queuedLines = 0;
        m_queuedBytes = 0;
        m_woken = false;
    }
    // Completing without executing leaves each result unsuccessful, and nobody waits in vain.
    for (CAsyncCommandPtr& command : taken)
        command->complete();
}

bool CAsyncLog::_sendRetrying(CAsyncCommandPtr command) {
    for (uint32_t attempt = 0;; ++attempt) {
        try {
            sendCommand(command);
            return true;
        } catch (const CExQueueFull&) {
        }
        if (!m_threadRunning.load())
            return false;
        pause(attempt);
    }
}

void CAsyncLog::_writeDirect(CAsyncCommandPtr command) {
    if (m_directDepth >= kMaxDirectDepth) {
        ++m_dropped;
        command->complete();
        return;
    }
    ++m_directDepth;
    command->execute(0);
    command->complete();
    --m_directDepth;
}

template <class T>
bool CAsyncLog::_runAndWait(CAsyncCommandPtr command, CExtAsyncResult<T>& result) {
    if (_onLoggerThread()) {
        command->execute(0);
        command->complete();
        return true;
    }
    if (!m_threadRunning.load() || !_enqueue(command, 0))
        return false;
    result.wait();
    return true;
}

void CAsyncLog::_takeChain(const CExceptionFacade& chain) {
    CMasterController* controller = host();
    if (controller != nullptr)
        controller->exceptionFacade()->stack() = chain.stack();
}

void CAsyncLog::configure() {
    _configure(std::shared_ptr<const hlx::CStringMap>(), nullptr);
}

void CAsyncLog::configure(const hlx::CStringMap& settings, std::string& failedKey) {
    _configure(std::make_shared<const hlx::CStringMap>(settings), &failedKey);
}

void CAsyncLog::_configure(std::shared_ptr<const hlx::CStringMap> settings, std::string* failedKey) {
    CMasterController* controller = host();
    if (controller == nullptr)
        HLX_THROW("CAsyncLog::configure", HLX_MSG("Cannot configure the system logger."),
                  HLX_MSG("The logger has no controller."));
    CExtAsyncResult<int32_t> result(new int32_t(0), controller);
    CCmdConfigureLog::levels_hook_t onLevels = [this](int32_t levels) {
        m_verbose.store((levels & hlx::CException::verbose) != 0);
        m_debug.store((levels & hlx::CException::debug) != 0);
    };
    auto failed = std::make_shared<std::string>();
    CAsyncCommandPtr command(new CCmdConfigureLog(controller, &m_contexts, result, onLevels, settings, failed));
    if (!_runAndWait(command, result))
        HLX_THROW("CAsyncLog::configure", HLX_MSG("Cannot configure the system logger."),
                  HLX_MSG("The logger is not running."));
    if (!result.succeeded()) {
        if (failedKey != nullptr)
            *failedKey = *failed;
        CExceptionFacade* facade = controller->exceptionFacade();
        facade->stack() = result.exception().get()->stack();
        hlx::CException outer(facade->outer());
        throw outer;
    }
    const int32_t levels = *result.get();
    m_verbose.store((levels & hlx::CException::verbose) != 0);
    m_debug.store((levels & hlx::CException::debug) != 0);
    const std::string& key = hlx::CConfigNames::systemLogSynchronous();
    const std::string text = settings ? settings->get(key) : controller->config()->get(key);
    const bool synchronous = hlx::CConfigReaders::of(*controller).boolean(key, text, false);
    m_synchronous.store(synchronous);
    if (synchronous)
        log(hlx::CException::warning, HLX_MSG("The system logger is in synchronous mode."), 0);
}

void CAsyncLog::registerTarget(hlx::CLogTarget* target) {
    CResult result(new bool(false), host());
    CAsyncCommandPtr command(new CCmdRegisterLogTarget(&m_contexts, target, result));
    const bool ran = _runAndWait(command, result);
    if (ran && result.succeeded())
        return;
    _takeChain(*result.exception().get());
    HLX_THROW("CAsyncLog::registerTarget", HLX_MSG("Failed to register a log target."),
              HLX_MSG("Registration command failed."));
}

void CAsyncLog::deregisterTarget(hlx::CLogTarget* target) {
    // Without a logger thread no context holds the target any more.
    if (!m_threadRunning.load())
        return;
    CResult result(new bool(false), host());
    CAsyncCommandPtr command(new CCmdDeregisterLogTarget(&m_contexts, target, result));
    if (!_runAndWait(command, result))
        return;
    if (result.succeeded())
        return;
    _takeChain(*result.exception().get());
    HLX_THROW("CAsyncLog::deregisterTarget", HLX_MSG("Failed to deregister a log target."),
              HLX_MSG("Deregistration command failed."));
}

void CAsyncLog::giveCreatedFiles(int64_t uid, int64_t gid) {
    CResult result(new bool(false), host());
    CAsyncCommandPtr command(new CCmdGiveCreatedFiles(&m_contexts, uid, gid, result));
    _runAndWait(command, result);
}

void CAsyncLog::holdErrors() {
    CExtAsyncResult<std::vector<std::string>> result(new std::vector<std::string>(), host());
    CAsyncCommandPtr command(new CCmdHoldErrors(&m_contexts, true, result));
    _runAndWait(command, result);
}

std::vector<std::string> CAsyncLog::releaseHeldErrors() {
    CExtAsyncResult<std::vector<std::string>> result(new std::vector<std::string>(), host());
    CAsyncCommandPtr command(new CCmdHoldErrors(&m_contexts, false, result));
    if (!_runAndWait(command, result) || !result.succeeded())
        return {};
    return *result.get();
}

int32_t CAsyncLog::threadInit() {
    auto context = std::make_unique<CLogTLS>(host(), m_appName, CLogFacility::kDaemon);
    m_contexts.insert(context.get());
    context.release();
    m_loggerThread.store(hlx::platform::threadId());
    m_threadRunning.store(true);
    m_closed.store(false);
    return CCommandQueueTask<hlx::CDefaultReactor>::threadInit();
}

int32_t CAsyncLog::threadMain() {
    const int32_t result = CCommandQueueTask<hlx::CDefaultReactor>::threadMain();
    m_closed.store(true);
    // What the logger thread queued for itself while the last messages were written comes after the
    // stop's flush; it is written before the context goes.
    for (uint32_t pass = 0; pass < kMaxDrainPasses; ++pass) {
        ACE_Time_Value noWait(ACE_Time_Value::zero);
        try {
            if (reactor()->handle_events(&noWait) <= 0)
                break;
        } catch (hlx::CException& e) {
            _reportException(e);
        }
    }
    m_threadRunning.store(false);
    delete m_contexts.remove();
    return result;
}

int32_t CAsyncLog::stop() {
    m_closed.store(true);
    // A call that passed its closed test before is queued before the flush below.
    while (m_inFlight.load() != 0)
        std::this_thread::yield();
    if (m_threadRunning.load() && !_onLoggerThread()) {
        CResult result(new bool(false), host());
        CAsyncCommandPtr command(new CCmdNull(result));
        if (_enqueue(command, 0))
            result.wait();
    }
    return CCommandQueueTask<hlx::CDefaultReactor>::stop();
}
