#include "kestrel_admin/CTFTPRConsoleHandler.h"

#include "extended/CLog.h"
#include "kestrel_admin/CTFTPDatabaseCommands.h"
#include "kestrel_admin/CTFTPServiceCommands.h"
#include "rconsole_base/session_key.h"
#include "security/CDomainID.h"
#include "security/CTableRights.h"
#include "standard/CHexStore.h"
#include "standard/hlx_text.h"
#include "tftp_connector/CConnectorProxyTask.h"
#include "tftp_interfaces/CITFTPController.h"

#include <cstring>
#include <new>
#include <vector>

CTFTPRConsoleHandler::CTFTPRConsoleHandler(CMasterController* controller, ACE_HANDLE handle,
                                           CIRConsoleMaster* master, const hlx::CBlowfish& keyFileCipher,
                                           bool secure)
    : CRConsoleHandler(controller, handle, master, keyFileCipher, secure) {
    _registerCommands();
}

CTFTPRConsoleHandler::~CTFTPRConsoleHandler() {
    // A handler that never ran its close still must not leave the task's thread behind.
    try {
        _endProxyTask();
    } catch (hlx::CException& e) {
        _report(e);
    }
}

void CTFTPRConsoleHandler::addTFTPCommand(const std::string& name, handler_function_t function) {
    addCommand(name, [function](CRConsoleHandler& handler, const hlx::CStringMap& arguments) {
        auto& session = static_cast<CTFTPRConsoleHandler&>(handler);
        function(session, arguments);
        session._afterCommand();
    });
}

void CTFTPRConsoleHandler::_registerCommands() {
    namespace service = kestrel_admin::service;
    namespace database = kestrel_admin::database;
    addTFTPCommand("help", &service::help);
    addTFTPCommand("info", &service::info);
    addTFTPCommand("get_properties", &service::getProperties);
    addTFTPCommand("set_properties", &service::setProperties);
    addTFTPCommand("get_plugins", &service::getPlugins);
    addTFTPCommand("fd_count", &service::fdCount);
    addTFTPCommand("subscribe", &service::subscribe);
    addTFTPCommand("subscribe_udp", &service::subscribe);
    addTFTPCommand("unsubscribe", &service::unsubscribe);
    addTFTPCommand("unsubscribe_udp", &service::unsubscribe);
    addTFTPCommand("archive_count", &service::archiveCount);
    addTFTPCommand("clear_archive", &service::clearArchive);
    addTFTPCommand("abort", &service::abort);

    addTFTPCommand("get_persistent_object_names", &database::getPersistentObjectNames);
    addTFTPCommand("set_session", &database::setSession);
    addTFTPCommand("get_session", &database::getSession);
    addTFTPCommand("get_aliases", &database::getAliases);
    addTFTPCommand("dump", &database::dump);
    for (const database::CRecordCommand& command : database::recordCommands())
        for (const std::string& name : command.names)
            addTFTPCommand(name, command.function);

    addTFTPCommand("disable_encryption", &service::disableEncryption);
}

CITFTPController* CTFTPRConsoleHandler::tftpController() const {
    return controller()->pluginController();
}

bool CTFTPRConsoleHandler::_authorize(hlx::CHexStore& challenge, hlx::CHexStore& response) {
    if (CRConsoleHandler::_authorize(challenge, response)) {
        m_sessionToken.grantAccess(CDomainID::administrators(), "*", 15);
        return true;
    }
    return _authorizeUser(challenge, response);
}

bool CTFTPRConsoleHandler::_authorizeUser(const hlx::CHexStore& challenge, hlx::CHexStore& response) {
    if (challenge.length() != kChallengeSize || response.length() != kChallengeSize)
        return false;
    response[kNameSize - 1] = 0;
    const char* name = reinterpret_cast<const char*>(response.data());
    const std::string user(name, ::strnlen(name, kNameSize - 1));
    // No name: an administrator's response that failed.
    if (user.empty())
        return false;

    CTableRights rights;
    std::vector<CDomainID> domains;
    std::string stored;
    proxyTask().findLoginCredentials(user, rights, domains, stored);
    std::string password;
    if (!_storedPassword(stored, password))
        return false;
    hlx::keySessionCipher(sessionCipher(), password);
    if (!_responseAnswers(challenge, response, kNameSize))
        return false;

    m_sessionToken.setTableRights(rights);
    m_sessionToken.setMinCreateRights(domains);
    _log(hlx::CException::audit, HLX_MSG("User %1, logged in with rights = '%2'")
                                     .push(hlx::escape_control_chars(user))
                                     .push(m_sessionToken.string()));
    return true;
}

bool CTFTPRConsoleHandler::_storedPassword(const std::string& stored, std::string& password) const {
    // What the key file's cipher did not write (empty, not hex, not whole blocks) keys nothing: the blank
    // password would let anyone in.
    hlx::CHexStore bytes(16, "-");
    try {
        bytes.fromString(stored);
        if (bytes.empty())
            return false;
        keyFileCipher().decrypt_string(bytes, password);
    } catch (hlx::CException&) {
        return false;
    }
    return !password.empty();
}

bool CTFTPRConsoleHandler::hostCheck() {
    if (controller()->applicationId() == 0 && tftpController() != nullptr)
        return true;
    _log(hlx::CException::error,
         HLX_MSG("This remote console plugin only functions with the Halcyra Labs TFTP service."));
    return false;
}

bool CTFTPRConsoleHandler::onClose() {
    _endProxyTask();
    return true;
}

void CTFTPRConsoleHandler::_endProxyTask() {
    if (!m_proxyTask)
        return;
    // The task's thread closes the session's database as its loop ends.
    m_proxyTask->stop();
    m_proxyTask.reset();
}

void CTFTPRConsoleHandler::_afterCommand() {
    if (m_proxyTask && m_proxyTask->databaseMoved())
        _endProxyTask();
}

std::string CTFTPRConsoleHandler::banner() {
    hlx::CStringMap info(true);
    controller()->hostInfo(info);
    return "Connected to " + tftpController()->productName() + " on " + info.get("name") +
           ".\nUse <exit> to disconnect.";
}

CConnectorProxyTask& CTFTPRConsoleHandler::proxyTask() {
    if (m_proxyTask)
        return *m_proxyTask;
    std::unique_ptr<CConnectorProxyTask> task;
    try {
        task.reset(new CConnectorProxyTask(tftpController()));
    } catch (const std::bad_alloc&) {
    }
    if (!task)
        HLX_THROW("CTFTPRConsoleHandler::proxyTask", HLX_MSG("Failed to start a proxy task."),
                  HLX_MSG("Not enough memory."));
    // The task's thread opens the session's database before run returns; when that fails the thread
    // has ended, and the next use tries again with a new task.
    if (task->run() != 0) {
        try {
            hlx::raise<CProxyTaskStartFailure>(HLX_SITE("CTFTPRConsoleHandler::proxyTask"),
                                               HLX_MSG("Failed to start the proxy task."),
                                               HLX_MSG("Task failed to run."));
        } catch (CProxyTaskStartFailure& e) {
            e.setCause(task->startFailure());
            throw;
        }
    }
    m_proxyTask = std::move(task);
    return *m_proxyTask;
}

bool CTFTPRConsoleHandler::sendText(const std::string& text, bool endOfTransmission) {
    return reply(text, endOfTransmission);
}

bool CTFTPRConsoleHandler::sendRecord(const hlx::CObject& record) {
    replyHeld(record.string());
    return replyHeld(std::string("-\n"));
}

bool CTFTPRConsoleHandler::sendReply(const CTextCommand& record) {
    return reply(record, true);
}
