#pragma once

#include "rconsole_base/CIDirectReplyProxy.h"
#include "rconsole_base/CRConsoleHandler.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

#include <memory>
#include <string>

class CConnectorProxyTask;
class CITFTPController;

// The session's connector task could not start: the text of what failed first goes with it, since
// the message only says that the start failed.
class CProxyTaskStartFailure : public hlx::CException {
public:
    hlx::CException* clone() const override { return new CProxyTaskStartFailure(*this); }

    const std::string& cause() const { return m_cause; }
    void setCause(const std::string& cause) { m_cause = cause; }

private:
    std::string m_cause;
};

// The console session of the TFTP service: the administrator login of the base and the login of the
// database's users, the session's rights, its banner, the TFTP command table (service and database commands) and the channel through which the
// session's connector task streams records to the client.
class CTFTPRConsoleHandler : public CRConsoleHandler, public CIDirectReplyProxy {
public:
    // A command of the TFTP table: sends its own reply; what it throws is answered with a nak.
    using handler_function_t = void (*)(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments);

    static constexpr const char* kDefaultKeyFileName = "private_key.bin";

    CTFTPRConsoleHandler(CMasterController* controller, ACE_HANDLE handle, CIRConsoleMaster* master,
                         const hlx::CBlowfish& keyFileCipher, bool secure);
    ~CTFTPRConsoleHandler() override;

    // A copy of the session's rights.
    CUserAccessToken sessionToken() const { return m_sessionToken; }
    // The session's connector task, started on first use; throws CProxyTaskStartFailure when it cannot
    // be started, and the next use tries again.
    CConnectorProxyTask& proxyTask();
    // The host as the TFTP service it is (hostCheck makes sure of it before any command runs).
    CITFTPController* tftpController() const;

    bool sendText(const std::string& text, bool endOfTransmission) override;
    bool sendRecord(const hlx::CObject& record) override;
    bool sendReply(const CTextCommand& record) override;

    // Registers a command of the TFTP table.
    void addTFTPCommand(const std::string& name, handler_function_t function);

protected:
    bool _authorize(hlx::CHexStore& challenge, hlx::CHexStore& response) override;
    bool hostCheck() override;
    bool onClose() override;
    std::string banner() override;
    // User sessions need their rights for the service commands (CTFTPCommandRights).
    void checkRights(const std::string& command, const hlx::CStringMap& arguments) override;

private:
    void _registerCommands();
    // A database user's login: the account's stored password keys the session.
    bool _authorizeUser(const hlx::CHexStore& challenge, hlx::CHexStore& response);
    // The password from the account's stored text; false when it holds none that can be deciphered.
    bool _storedPassword(const std::string& stored, std::string& password) const;
    void _endProxyTask();
    // After every command: a task whose database file was moved away goes, so that the next command
    // starts one on the file at the path then. The connection stays.
    void _afterCommand();

    CUserAccessToken m_sessionToken;
    std::unique_ptr<CConnectorProxyTask> m_proxyTask;
};
