#pragma once

#include "extended/CAsyncCommand.h"
#include "extended/CExtAsyncResult.h"
#include "extended/CLogTLS.h"
#include "standard/CException.h"
#include "standard/CMessage.h"
#include "standard/CMultiPtr.h"
#include "standard/CNRMutex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMasterController;

namespace hlx {
class CLogTarget;
class CStringMap;
} // namespace hlx

// The commands of the logger task. Each runs on the logger thread, where it finds the thread's log
// context in the table; an exception that leaves its work travels back in the result's exception chain.
using CLogContextTable = hlx::CMultiPtr<CLogTLS*, hlx::CNRMutex>;

template <class T>
class CLogCommand : public CAsyncCommand {
public:
    using result_t = CExtAsyncResult<T>;

    CLogCommand(const std::string& name, CLogContextTable* table, result_t result)
        : CAsyncCommand(name), m_table(table), m_result(result) {}

    void execute(uint32_t threadIndex) override {
        try {
            _execute();
        } catch (hlx::CException& e) {
            _fail(e);
        }
    }
    void complete() override { m_result.signal(); }

    result_t& result() { return m_result; }

protected:
    virtual void _execute() = 0;

    CLogTLS* _context() { return m_table->get(); }
    CMasterController* _controller() const { return m_result.exception().get()->controller(); }

private:
    void _fail(hlx::CException& e);

    CLogContextTable* m_table;
    result_t m_result;
};

// The task name of a thread for its log lines: "unregistered-task" without a controller or registration.
std::string logTaskName(CMasterController* controller, uint32_t threadId);

// Writes one line to every enabled target of the context. A target that throws is disabled (unless its
// failure passes), and its failure is reported through the logger once the others have the line; when
// no other target took the line, the failure goes to standard error instead, where someone may read it.
// True when a target on standard output took the line.
bool writeToTargets(CLogTLS* context, uint32_t threadId, const std::string& taskName, const std::string& module,
                    uint32_t severity, int32_t number, int32_t reasonNumber, const std::string& text);

class CCmdNull : public CLogCommand<bool> {
public:
    explicit CCmdNull(result_t result) : CLogCommand("cmd-null", nullptr, result) {}

protected:
    void _execute() override { result().setSucceeded(true); }
};

class CCmdLogMsg : public CLogCommand<bool> {
public:
    // The task name is the caller's, taken on its thread: by the time the logger thread writes the
    // line, a short-lived task may have left the registry.
    CCmdLogMsg(CLogContextTable* table, uint32_t severity, uint32_t threadId, const std::string& taskName,
               uint32_t errorCode, const hlx::CMessage& message, result_t result)
        : CLogCommand("cmd-log-message", table, result), m_severity(severity), m_threadId(threadId),
          m_taskName(taskName), m_errorCode(errorCode), m_message(message) {}

protected:
    void _execute() override;

private:
    uint32_t m_severity;
    uint32_t m_threadId;
    std::string m_taskName;
    uint32_t m_errorCode;
    hlx::CMessage m_message;
};

class CCmdLogException : public CLogCommand<bool> {
public:
    // Copies of the exceptions, innermost first, so that the logger thread shares nothing with the caller;
    // the task name as CCmdLogMsg takes it.
    CCmdLogException(CLogContextTable* table, uint32_t threadId, const std::string& taskName,
                     std::vector<hlx::CException> stack, result_t result)
        : CLogCommand("cmd-log-message", table, result), m_threadId(threadId), m_taskName(taskName),
          m_stack(std::move(stack)) {}

protected:
    void _execute() override;

private:
    uint32_t m_threadId;
    std::string m_taskName;
    std::vector<hlx::CException> m_stack;
};

// Applies the logging keys of the configuration, or of the settings given in its place; the result is
// the severity mask that was set. Every target is built before anything changes: when one cannot take
// its setting (or the levels or the list of targets do not read), the context keeps its targets, levels
// and facility, and the failure names the key of that setting.
class CCmdConfigureLog : public CLogCommand<int32_t> {
public:
    // Told the new severity mask on the logger thread as soon as it is in force.
    using levels_hook_t = std::function<void(int32_t)>;

    CCmdConfigureLog(CMasterController* controller, CLogContextTable* table, result_t result,
                     levels_hook_t onLevels = levels_hook_t(),
                     std::shared_ptr<const hlx::CStringMap> settings = std::shared_ptr<const hlx::CStringMap>(),
                     std::shared_ptr<std::string> failedKey = std::shared_ptr<std::string>())
        : CLogCommand("cmd-configure-log", table, result), m_controller(controller), m_onLevels(std::move(onLevels)),
          m_settings(std::move(settings)), m_failedKey(std::move(failedKey)) {}

    // A new target of the kind; an unknown kind throws.
    virtual hlx::CLogTarget* _createTarget(const std::string& kind);

    // The kinds that a system.log.targets text names, in its order: the fields between commas (quotes
    // keep a field together), blanks around them dropped, empty ones skipped.
    static std::vector<std::string> targetKinds(const std::string& list);
    // Whether _createTarget makes a target of the kind.
    static bool knownKind(const std::string& kind);

protected:
    void _execute() override;

private:
    CMasterController* m_controller;
    levels_hook_t m_onLevels;
    std::shared_ptr<const hlx::CStringMap> m_settings;
    std::shared_ptr<std::string> m_failedKey;
};

// Begins or ends the holding of the error lines (CLogTLS::holdErrors); the end gives the lines kept.
class CCmdHoldErrors : public CLogCommand<std::vector<std::string>> {
public:
    CCmdHoldErrors(CLogContextTable* table, bool hold, result_t result)
        : CLogCommand("cmd-hold-errors", table, result), m_hold(hold) {}

protected:
    void _execute() override;

private:
    bool m_hold;
};

// Gives each target's own files to the account that the process is about to take (CLog::giveCreatedFiles).
class CCmdGiveCreatedFiles : public CLogCommand<bool> {
public:
    CCmdGiveCreatedFiles(CLogContextTable* table, int64_t uid, int64_t gid, result_t result)
        : CLogCommand("cmd-give-created-files", table, result), m_uid(uid), m_gid(gid) {}

protected:
    void _execute() override;

private:
    int64_t m_uid;
    int64_t m_gid;
};

class CCmdRegisterLogTarget : public CLogCommand<bool> {
public:
    CCmdRegisterLogTarget(CLogContextTable* table, hlx::CLogTarget* target, result_t result)
        : CLogCommand("cmd-register-log-target", table, result), m_target(target) {}

protected:
    void _execute() override;

private:
    hlx::CLogTarget* m_target;
};

class CCmdDeregisterLogTarget : public CLogCommand<bool> {
public:
    CCmdDeregisterLogTarget(CLogContextTable* table, hlx::CLogTarget* target, result_t result)
        : CLogCommand("cmd-register-log-target", table, result), m_target(target) {}

protected:
    void _execute() override;

private:
    hlx::CLogTarget* m_target;
};

extern template class CLogCommand<bool>;
extern template class CLogCommand<int32_t>;
extern template class CLogCommand<std::vector<std::string>>;
