#include "extended/CLogCommands.h"

#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CExtFileTarget.h"
#include "extended/CLocalSyslogTarget.h"
#include "extended/CLog.h"
#include "extended/CLogTarget.h"
#include "extended/CMasterController.h"
#include "extended/CNullTarget.h"
#include "extended/CRemoteSyslogTarget.h"
#include "extended/CStdOutTarget.h"
#include "platform/thread_id.h"
#include "standard/CMessageStore.h"
#include "standard/CStringMap.h"
#include "standard/hlx_text.h"

#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

const char* const kUnregistered = "unregistered-task";

void translate(CMasterController* controller, hlx::CMessage& message) {
    if (controller == nullptr)
        return;
    hlx::CMessageStore& store = controller->messageStore();
    // An unknown text keeps the number it has.
    if (store.records().count(message.format()) != 0)
        store.translate(message);
}

void log(CMasterController* controller, hlx::CException::severity_t severity, const hlx::CMessage& message) {
    CLog* logger = controller != nullptr ? controller->logger() : nullptr;
    if (logger != nullptr)
        logger->log(severity, message, 0);
}

// Writes a line that the levels log to the targets; while errors are held, an error line that no
// standard-output target showed is kept for standard error as well.
void writeLine(CLogTLS* context, bool logged, uint32_t threadId, const std::string& taskName, const std::string& module,
               uint32_t severity, int32_t number, int32_t reasonNumber, const std::string& text) {
    const bool onStandardOutput =
        logged && writeToTargets(context, threadId, taskName, module, severity, number, reasonNumber, text);
    if (!context->holdsErrors() || onStandardOutput || (severity & static_cast<uint32_t>(hlx::CException::error)) == 0)
        return;
    context->keepError(
        hlx::CLogTarget::commonLine(severity, taskName, threadId, module, hlx::CLogTarget::escapeText(text)));
}

} // namespace

std::string logTaskName(CMasterController* controller, uint32_t threadId) {
    if (controller == nullptr)
        return kUnregistered;
    return controller->taskRegistry()->taskName(threadId);
}

template <class T>
void CLogCommand<T>::_fail(hlx::CException& e) {
    CMasterController* controller = _controller();
    if (controller == nullptr) {
        CExceptionFacade local(nullptr);
        e.addToStack(&local);
        m_result.setException(local);
        m_result.setSucceeded(false);
        return;
    }
    CExceptionFacade* facade = controller->exceptionFacade();
    e.addToStack(facade);
    m_result.setException(*facade);
    m_result.setSucceeded(false);
    facade->clear();
}

template class CLogCommand<bool>;
template class CLogCommand<int32_t>;
template class CLogCommand<std::vector<std::string>>;

bool writeToTargets(CLogTLS* context, uint32_t threadId, const std::string& taskName, const std::string& module,
                    uint32_t severity, int32_t number, int32_t reasonNumber, const std::string& text) {
    CMasterController* controller = context->controller();
    const std::string hostName = controller != nullptr ? controller->hostName() : std::string();
    const std::string shown = hlx::CLogTarget::escapeText(text);
    const uint32_t facility = static_cast<uint32_t>(context->facility().value());
    std::unique_ptr<CExceptionFacade> local;
    CExceptionFacade* failures = nullptr;
    bool taken = false;
    bool onStandardOutput = false;
    for (const auto& entry : context->targets()) {
        hlx::CLogTarget* target = entry.second;
        if (!target->enabled())
            continue;
        try {
            target->output(hostName, context->appName(), threadId, taskName, module, facility, severity, number,
                           reasonNumber, shown);
            taken = taken || target->showsLines();
            onStandardOutput = onStandardOutput || target->showsOnStandardOutput();
        } catch (hlx::CException& e) {
            if (!target->keepsEnabledAfter(e))
                target->setEnabled(false);
            if (failures == nullptr) {
                if (controller != nullptr) {
                    failures = controller->exceptionFacade();
                } else {
                    local.reset(new CExceptionFacade(nullptr));
                    failures = local.get();
                }
            }
            e.addToStack(failures);
        }
    }
    if (failures == nullptr)
        return onStandardOutput;
    if (taken) {
        failures->flush();
        return onStandardOutput;
    }
    // Logged, the report would reach only the targets that just failed.
    hlx::CMessageStore* store = controller != nullptr ? &controller->messageStore() : nullptr;
    const uint32_t loggerThread = hlx::platform::threadId();
    const std::string loggerTask = logTaskName(controller, loggerThread);
    std::string lines;
    for (const CExceptionFacade::pointer_t& failure : failures->stack())
        if (failure.get() != nullptr)
            lines += hlx::CLogTarget::commonLine(static_cast<uint32_t>(failure.get()->severity()), loggerTask,
                                                 loggerThread, failure.get()->module(),
                                                 hlx::CLogTarget::escapeText(failure.get()->text(store)));
    failures->clear();
    std::fputs(lines.c_str(), stderr);
    std::fflush(stderr);
    return onStandardOutput;
}

void CCmdLogMsg::_execute() {
    CLogTLS* context = _context();
    CMasterController* controller = context->controller();
    translate(controller, m_message);
    const bool logged = (m_severity & static_cast<uint32_t>(context->levels())) != 0;
    if (!logged && !context->holdsErrors()) {
        result().setSucceeded(true);
        return;
    }
    std::string text = m_message.text();
    if (m_errorCode != 0)
        text += " (" + hlx::CException::errorText(m_errorCode) + ")";
    writeLine(context, logged, m_threadId, m_taskName, m_message.module(), m_severity, m_message.number(), 0, text);
    result().setSucceeded(true);
}

void CCmdLogException::_execute() {
    CLogTLS* context = _context();
    CMasterController* controller = context->controller();
    for (hlx::CException& e : m_stack) {
        const uint32_t severity = static_cast<uint32_t>(e.severity());
        const bool logged = (severity & static_cast<uint32_t>(context->levels())) != 0;
        if (!logged && !context->holdsErrors())
            continue;
        hlx::CMessage message = e.message();
        translate(controller, message);
        hlx::CMessage reason = e.reason();
        if (e.errorCode() == 0)
            translate(controller, reason);
        std::string text = message.text();
        const std::string reasonText = reason.text();
        if (!reasonText.empty())
            text += " (" + reasonText + ")";
        writeLine(context, logged, m_threadId, m_taskName, e.module(), severity, message.number(), reason.number(),
                  text);
    }
    result().setSucceeded(true);
}

std::vector<std::string> CCmdConfigureLog::targetKinds(const std::string& list) {
    std::vector<std::string> kinds;
    std::string rest = list;
    std::string field;
    while (hlx::next_token(rest, ',', field, '"')) {
        hlx::ltrimSet(field, " \t");
        hlx::rtrimSet(field, " \t");
        if (!field.empty())
            kinds.push_back(field);
    }
    return kinds;
}

bool CCmdConfigureLog::knownKind(const std::string& kind) {
    return kind == "null" || kind == "stdout" || kind == "file" || kind == "syslog" || kind == "eventlog" ||
           kind == "rsyslog";
}

hlx::CLogTarget* CCmdConfigureLog::_createTarget(const std::string& kind) {
    if (!knownKind(kind))
        HLX_THROW("CCmdConfigureLog::_createTarget", HLX_MSG("Cannot create log target '%1'.").push(kind),
                  HLX_MSG("Unknown target name."));
    if (kind == "null")
        return new hlx::CNullTarget();
    if (kind == "stdout")
        return new hlx::CStdOutTarget();
    if (kind == "file")
        return new CExtFileTarget(m_controller != nullptr ? m_controller->evaluator() : nullptr);
    if (kind == "syslog" || kind == "eventlog")
        return new hlx::CLocalSyslogTarget(kind, m_controller != nullptr ? m_controller->programName() : std::string());
    return new hlx::CRemoteSyslogTarget();
}

void CCmdConfigureLog::_execute() {
    CLogTLS* context = _context();
    std::shared_ptr<const hlx::CStringMap> settings = m_settings;
    if (!settings) {
        // A copy taken under the configuration's lock: the console's threads may change it meanwhile.
        CMasterController::config_ptr_t config = m_controller->config();
        auto locked = *config;
        settings = std::make_shared<const hlx::CStringMap>(*locked);
    }

    const std::string facilityText = settings->get(hlx::CConfigNames::systemLogFacility(), std::string("daemon"));
    CLogFacility facility = context->facility();
    const bool facilityKnown = facility.fromString(facilityText);
    int32_t levels = 0;
    try {
        levels = hlx::CException::severityMask(
            settings->get(hlx::CConfigNames::systemLogLevels(), std::string("error,warning,info,audit,debug")));
    } catch (hlx::CException&) {
        if (m_failedKey)
            *m_failedKey = hlx::CConfigNames::systemLogLevels();
        throw;
    }

    // A key that is there but empty asks for no target, and so for standard output.
    const std::string targetsKey = hlx::CConfigNames::systemLogTargets();
    const std::string list =
        settings->exists(targetsKey) ? settings->get(targetsKey) : std::string("stdout,eventlog");
    std::map<std::string, std::unique_ptr<hlx::CLogTarget>> created;
    std::vector<std::pair<std::string, std::string>> configured;
    for (const std::string& kind : targetKinds(list)) {
        std::unique_ptr<hlx::CLogTarget> target;
        try {
            target.reset(_createTarget(kind));
        } catch (hlx::CException&) {
            if (m_failedKey)
                *m_failedKey = targetsKey;
            throw;
        }
        const std::string name = target->name();
        const std::string key = "system.log.target." + name;
        const std::string setting = settings->get(key, std::string());
        try {
            target->reconfigure(setting);
        } catch (hlx::CException& e) {
            if (m_failedKey)
                *m_failedKey = key;
            e.addToStack(m_controller->exceptionFacade());
            HLX_THROW("CCmdConfigureLog::execute",
                      HLX_MSG("Failed to configured log target '%1' with setting '%2'.").push(name).push(setting),
                      HLX_MSG("Target failed to reconfigure."));
        }
        target->setEnabled(true);
        configured.emplace_back(name, setting);
        created[name] = std::move(target);
    }
    if (created.empty()) {
        std::unique_ptr<hlx::CLogTarget> target(new hlx::CStdOutTarget());
        target->reconfigure(std::string());
        target->setEnabled(true);
        created["stdout"] = std::move(target);
    }

    // Every target is built: from here on nothing fails.
    if (facilityKnown)
        context->setFacility(facility.value());
    else
        log(m_controller, hlx::CException::warning,
            HLX_MSG("The log facility '%1' is unknown; the logger goes on with the facility '%2'.")
                .push(facilityText)
                .push(facility.string()));
    context->setLevels(levels);
    if (m_onLevels)
        m_onLevels(levels);
    CLogTLS::targets_t targets;
    for (auto& entry : created)
        targets[entry.first] = entry.second.release();
    context->setTargets(targets);
    for (const auto& entry : configured)
        log(m_controller, hlx::CException::debug,
            HLX_MSG("Configuring log target '%1' with setting '%2'.").push(entry.first).push(entry.second));

    std::string names;
    for (const auto& entry : context->targets()) {
        if (!names.empty())
            names += ',';
        names += entry.first;
    }
    log(m_controller, hlx::CException::audit,
        HLX_MSG("The system is logging '%1' to '%2'.").push(hlx::CException::severityText(levels)).push(names));

    *result().get() = levels;
    result().setSucceeded(true);
}

void CCmdHoldErrors::_execute() {
    CLogTLS* context = _context();
    if (m_hold)
        context->holdErrors();
    else
        *result().get() = context->takeHeldErrors();
    result().setSucceeded(true);
}

void CCmdGiveCreatedFiles::_execute() {
    for (const auto& entry : _context()->targets()) {
        std::string file;
        const int32_t error = entry.second->giveCreatedTo(m_uid, m_gid, file);
        if (error == 0)
            continue;
        // Logged before the change: the file still takes the line.
        CLog* logger = _controller() != nullptr ? _controller()->logger() : nullptr;
        if (logger != nullptr)
            logger->log(hlx::CException::warning,
                        HLX_MSG("Cannot give the log file '%1' to user id %2, group id %3; the account may not "
                                "open it again.")
                            .push(file)
                            .push(std::to_string(m_uid))
                            .push(std::to_string(m_gid)),
                        static_cast<uint32_t>(error));
    }
    result().setSucceeded(true);
}

void CCmdRegisterLogTarget::_execute() {
    _context()->registerTarget(m_target, false);
    result().setSucceeded(true);
}

void CCmdDeregisterLogTarget::_execute() {
    _context()->deregisterTarget(m_target);
    result().setSucceeded(true);
}
