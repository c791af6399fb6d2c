#include "kestrel_admin/CTFTPRConsoleHandler.h"

#include "extended/CLog.h"
#include "kestrel_admin/CTFTPDatabaseCommands.h"
#include "kestrel_admin/CTFTPServiceCommands.h"
#include "security/CDomainID.h"
#include "tftp_interfaces/CITFTPController.h"

CTFTPRConsoleHandler::CTFTPRConsoleHandler(CMasterController* controller, ACE_HANDLE handle,
                                           CIRConsoleMaster* master, const hlx::CBlowfish& keyFileCipher,
                                           bool secure)
    : CRConsoleHandler(controller, handle, master, keyFileCipher, secure) {
    _registerCommands();
}

CTFTPRConsoleHandler::~CTFTPRConsoleHandler() = default;

void CTFTPRConsoleHandler::addTFTPCommand(const std::string& name, handler_function_t function) {
    addCommand(name, [function](CRConsoleHandler& handler, const hlx::CStringMap& arguments) {
        function(static_cast<CTFTPRConsoleHandler&>(handler), arguments);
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
    // Database users log in once the console has its database; until then only the administrator does.
    return false;
}

bool CTFTPRConsoleHandler::hostCheck() {
    if (controller()->applicationId() == 0 && tftpController() != nullptr)
        return true;
    _log(hlx::CException::error,
         HLX_MSG("This remote console plugin only functions with the Halcyra Labs TFTP service."));
    return false;
}

bool CTFTPRConsoleHandler::onClose() {
    // The session's connector task comes with the database; there is none to stop yet.
    return true;
}

std::string CTFTPRConsoleHandler::banner() {
    hlx::CStringMap info(true);
    controller()->hostInfo(info);
    return "Connected to " + tftpController()->productName() + " on " + info.get("name") +
           ".\nUse <exit> to disconnect.";
}

CConnectorProxyTask& CTFTPRConsoleHandler::proxyTask() {
    // The connector task opens the session's database connection as it starts; without the database
    // layer that start fails, and no thread is started for it.
    HLX_THROW("CTFTPRConsoleHandler::proxyTask", HLX_MSG("Failed to start the proxy task."),
              HLX_MSG("Task failed to run."));
}

bool CTFTPRConsoleHandler::sendText(const std::string& text, bool endOfTransmission) {
    return reply(text, endOfTransmission);
}

bool CTFTPRConsoleHandler::sendRecord(const hlx::CObject& record) {
    reply(record.string(), false);
    return reply(std::string("-\n"), false);
}

bool CTFTPRConsoleHandler::sendReply(const CTextCommand& record) {
    return reply(record, true);
}
