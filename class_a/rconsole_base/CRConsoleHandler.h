#pragma once

#include "ace_ext/CGeneralReactor.h"
#include "extended/CCommandQueueTask.h"
#include "extended/CTextCommand.h"
#include "rconsole_base/CRConsoleInput.h"
#include "security/CBlowfish.h"
#include "standard/CEndpoint.h"
#include "standard/CHexStore.h"
#include "standard/CSockStream.h"
#include "standard/CStringMap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CIRConsoleMaster;

// One accepted connection of the remote console, served on a task thread of its own ("rconsole-handler")
// for the whole life of the connection: the login (a 1024-byte challenge answered under the password's
// key), the enciphered stream, requests of lines up to an empty line, the command table and the
// replies, each ended by exactly one empty line.
//
// The creator hands over the socket, the key-file cipher it keyed (keyFileCipher) and whether sessions
// are enciphered (secure, read once with the endpoints, so that a session never runs in another mode
// than the one the console announced when it started), and run() returns as soon as the settings are
// read: the login, the reactor registration and the host check run
// on the handler's thread before the banner. Whenever the session ends (the peer leaves, "exit", a
// failed login, a broken connection) the handler asks its master to deactivate it; the master then
// stops the task and destroys the handler, in that order: a handler is destroyed only after stop()
// has returned.
//
// Everything but reply(), replyHeld() and send() runs on the handler's thread; another thread may use those
// only while the handler's thread waits for it (a database command streaming its records).
class CRConsoleHandler : public CCommandQueueTask<hlx::CSTGeneralReactor> {
public:
    // A command handler: sends its own reply, normally one final record. Failures it throws are
    // answered with a nak.
    using command_t = std::function<void(CRConsoleHandler& handler, const hlx::CStringMap& arguments)>;

    static constexpr size_t kChallengeSize = 1024;
    // Challenge bytes 0 to 255 are zero; a user's response carries its name there.
    static constexpr size_t kNameSize = 256;
    static constexpr size_t kReadSize = 16384;
    static constexpr size_t kHeldReplySize = 32768;
    // The whole login response must arrive within this time, however it is cut.
    static constexpr int64_t kLoginMicroseconds = 15 * 1000000LL;

    CRConsoleHandler(CMasterController* controller, ACE_HANDLE handle, CIRConsoleMaster* master,
                     const hlx::CBlowfish& keyFileCipher, bool secure);
    ~CRConsoleHandler() override;

    // For the creator: keys the cipher from the console's key file (rconsole.private_key_file, else
    // the default name, in the storage folder), creating the file with random bytes when it is
    // missing. A failure is reported through the controller and gives false; handlers given the
    // unkeyed cipher then close every connection with nothing sent.
    static bool loadKeyFileCipher(CMasterController& controller, const std::string& defaultFileName,
                                  hlx::CBlowfish& cipher);

    // Frames and sends a reply (final: ended by exactly "\n\n"; otherwise only whole 8-byte blocks go
    // out and the rest waits for the next reply). Always true; a failed send throws.
    bool reply(const std::string& text, bool endOfTransmission);
    bool reply(const CTextCommand& record, bool endOfTransmission);
    // Part of a reply that may wait for more: it goes out with the next reply, or, in whole blocks, as
    // soon as kHeldReplySize bytes are waiting. A listing sends its page in a few writes, not one per record.
    bool replyHeld(const std::string& text);
    // Enciphered in secure mode (zero-padded to whole blocks, at least one), and sent whole; -1 when
    // a send makes no progress.
    int64_t send(const char* bytes, size_t length);

    hlx::CEndpoint peerEndpoint() const;
    // Any thread: shuts the connection down both ways, which wakes the handler's thread from a send, a
    // receive or its login; the handler then ends its session.
    void shutdownConnection();
    // Everything after the current reply travels in clear, both ways.
    void disableEncryption();
    bool secure() const { return m_secure; }
    CMasterController* controller() const { return m_controller; }

    // The lines of the request that the command being run was dispatched for, as the session received
    // them: the arguments are the map that the lines give, and a command that reads them otherwise
    // reads them here.
    const std::vector<std::string>& requestLines() const { return m_lastRequest; }

    // Every registered name, as keys with empty values.
    hlx::CStringMap commandNames() const;
    // Registers or replaces the command of the name (byte by byte, case-sensitive).
    virtual void addCommand(const std::string& name, command_t function);

    int32_t threadInit() override;
    int32_t threadMain() override;
    int handle_input(ACE_HANDLE handle) override;

protected:
    // The login; the stores receive the challenge and the response as they were sent. In clear mode it
    // returns true at once. Returns false for a wrong response, and for the blank administrator
    // password from a peer that is not this host; failures to exchange throw.
    virtual bool _authorize(hlx::CHexStore& challenge, hlx::CHexStore& response);
    // Whether the handler works with this host; false ends the connection before the banner.
    virtual bool hostCheck() = 0;
    // The session is over (or never started): release what it holds.
    virtual bool onClose() = 0;
    virtual std::string banner();
    // Called for a command name that is not in the table; true when it handled the request.
    virtual bool unknownCommand(const std::vector<std::string>& lines);
    // Asked before a command runs; refuses by throwing (a CSecurityException), which is answered
    // as a nak. The base refuses nothing.
    virtual void checkRights(const std::string& command, const hlx::CStringMap& arguments);

    // Re-keyed by a user login (hlx::keySessionCipher); enciphers the rest of the session.
    hlx::CBlowfish& sessionCipher() { return m_sessionCipher; }
    const hlx::CBlowfish& keyFileCipher() const { return m_keyFileCipher; }
    // Deciphers a copy of response bytes 256 to 1023 (one chain) with the session cipher and compares
    // the bytes from `from` on with the challenge's, in constant time.
    bool _responseAnswers(const hlx::CHexStore& challenge, const hlx::CHexStore& response, size_t from) const;
    // Reports an exception through the host: its thread's stack, written to the log.
    void _report(hlx::CException& e);
    void _log(hlx::CException::severity_t severity, const hlx::CMessage& message, uint32_t errorCode = 0);
    // The peer's endpoint text of the log lines.
    const std::string& peerText() const { return m_peer; }
    // Tests shorten the login's time.
    void setLoginTime(int64_t microseconds) { m_loginMicroseconds = microseconds; }

private:
    // Login, registration and host check; false when the session does not start (already logged).
    bool _startSession();
    void _endSession();
    void _requestDeactivation();
    void _leaveReactor();
    void _closeConnection();
    bool _dispatch(const std::vector<std::string>& request);
    void _nak(const std::string& message);
    std::string _requestText(const std::vector<std::string>& lines) const;
    void _readResponse(unsigned char* response);
    int64_t _sendPlain(const char* bytes, size_t length);
    int64_t _sendSecure(const char* bytes, size_t length);
    std::string _adminPassword();
    bool _setAdminPassword(const std::string& password, uint32_t& error);
    // Sleeps the seconds, or less when the task is told to stop.
    void _waitSeconds(int32_t seconds);
    std::string _taskName(uint32_t threadId);

    static void _info(CRConsoleHandler& handler, const hlx::CStringMap& arguments);
    static void _changeAdminPassword(CRConsoleHandler& handler, const hlx::CStringMap& arguments);
    static void _setMemtrack(CRConsoleHandler& handler, const hlx::CStringMap& arguments);
    static void _getMemtrack(CRConsoleHandler& handler, const hlx::CStringMap& arguments);
    static void _getUntracked(CRConsoleHandler& handler, const hlx::CStringMap& arguments);
    static void _countMemtrack(CRConsoleHandler& handler, const hlx::CStringMap& arguments);
    static void _totalMemtrack(CRConsoleHandler& handler, const hlx::CStringMap& arguments);
    // The ack that fill writes, or a nak with the failure's text; the failure passes the thread's
    // exception stack, which is emptied without being logged.
    void _memtrackReply(const std::function<void(CTextCommand& record)>& fill);

    std::string m_pendingReply;
    CRConsoleInput m_input;
    hlx::CBlowfish m_keyFileCipher;
    hlx::CBlowfish m_sessionCipher;
    bool m_secure = false;
    CMasterController* m_controller;
    hlx::CSockStream m_connection;
    // Held while the connection is closed or shut down from another thread, so that a shutdown never
    // meets a descriptor number that was closed and reused.
    std::mutex m_connectionLock;
    CIRConsoleMaster* m_master;
    std::map<std::string, command_t> m_commands;
    std::vector<std::string> m_lastRequest;
    bool m_disconnecting = false;
    bool m_registered = false;
    std::string m_peer;
    bool m_localPeer = false;
    bool m_blankAdminPassword = false;
    // The response was right, but for the blank password from afar.
    bool m_blankRefused = false;
    int64_t m_loginMicroseconds = kLoginMicroseconds;
    std::vector<char> m_readBuffer;
};
